// The personality view's one calculation: the natal chart report of a person.
import { astrologService, type PersonRecord } from '$lib/services/astrologService';

export interface NatalChartOptions {
  includeMinorObjects: boolean;
}

export function getNatalChart(record: PersonRecord, options: NatalChartOptions): Promise<string> {
  return astrologService.getNatalChartView(record, { includeMinorObjects: options.includeMinorObjects });
}
