// The relationship view's one calculation: the synastry report of two people.
import { astrologService, type PersonRecord } from '$lib/services/astrologService';

export const SECOND_PERSON_KEY = 'relationshipChartSecondaryPersonId';

export function getRelationshipChart(
  first: PersonRecord,
  second: PersonRecord,
  options: { includeMinorObjects: boolean },
): Promise<string> {
  return astrologService.getRelationshipChartView(first, second, { includeMinorObjects: options.includeMinorObjects });
}

/** The second person remembered from an earlier visit, or ''. */
export function readSecondPerson(): string {
  try {
    return window.localStorage.getItem(SECOND_PERSON_KEY) ?? '';
  } catch {
    return '';
  }
}

export function rememberSecondPerson(id: string): void {
  try {
    window.localStorage.setItem(SECOND_PERSON_KEY, id);
  } catch {
    // Without web storage the choice lasts for this visit only.
  }
}
