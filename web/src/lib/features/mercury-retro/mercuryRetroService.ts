// The Mercury retrograde year of the page and the home card. The command runs
// locally through the bridge (the year's stations come from the native event
// cache), inside `executeWithState` so a failure comes out as
// `AstrologServiceError`.
import { invoke } from '$lib/platform/bridge';
import { executeWithState } from '$lib/services/astrologService';
import { yearInRange, yearRangeMessage } from '$lib/shared/dateRange';

/** What the call reads of a person: only the zone the dates are shown in. */
export interface MercuryPersonRecord {
  display_timezone?: string | null;
  [key: string]: unknown;
}

/**
 * Why `year` cannot be asked for, or null when it can: only the years the
 * ephemeris covers have a report. No retry mends this, so the page says it
 * at once instead of sending the request.
 */
export function yearRangeProblem(year: number): string | null {
  return yearInRange(year) ? null : yearRangeMessage(year);
}

/**
 * The report text of `year` with its dates in the person's display zone; a
 * null year asks for the native side's default year.
 */
export function getMercuryRetrogradeYear(
  birthData: MercuryPersonRecord,
  year: number | null = null,
): Promise<string> {
  return executeWithState(async () => {
    if (birthData === null || typeof birthData !== 'object') throw new Error('Birth data is required');
    const zone = birthData.display_timezone;
    const displayTimezone = typeof zone === 'string' && zone !== '' ? zone : null;
    if (year !== null) {
      if (typeof year !== 'number' || Number.isNaN(year)) throw new Error('Year must be a number');
      const problem = yearRangeProblem(year);
      if (problem) throw new Error(problem);
    }
    const result = await invoke<unknown>('get_mercury_retrograde_year', { year, displayTimezone });
    if (typeof result !== 'string') throw new Error('Invalid response from Mercury retrograde service');
    if (result === '') throw new Error('Empty response from Mercury retrograde service');
    return result;
  }, 'getMercuryRetrogradeYear');
}
