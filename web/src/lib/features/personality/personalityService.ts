// The personality view's one calculation: the natal chart report of a person.
import { astrologService, type PersonRecord } from '$lib/services/astrologService';

export interface NatalChartOptions {
  includeMinorObjects: boolean;
}

export function getNatalChart(record: PersonRecord, options: NatalChartOptions): Promise<string> {
  return astrologService.getNatalChartView(record, { includeMinorObjects: options.includeMinorObjects });
}

/** The report as the copy button offers it: report, data description and full-report prompt in one fence. */
export function copyableReport(report: string, description: string, prompt: string): string {
  return '```\n' + report + '\n\n' + description + '\n\n' + prompt + '\n```';
}

/** The report as the chat receives it: report and data description in one fence. */
export function chatReport(report: string, description: string): string {
  return '```\n' + report + '\n\n' + description + '\n```';
}
