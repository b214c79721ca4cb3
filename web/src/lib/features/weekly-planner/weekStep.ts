// Date arithmetic of the week selector, done on the date's own numbers so the
// machine's zone (and its daylight-saving jumps) never moves a date.
import { addDays } from '$lib/shared/utils/calendar';

export { parseYMD } from '$lib/shared/utils/calendar';

/** Today's date on the local calendar. */
export { localDateText as todayLocal } from '$lib/shared/utils/dateInput';

/**
 * The date `days` calendar days after `date` ("YYYY-MM-DD"; negative steps
 * back), on the UTC calendar, so a week is always seven dates.
 */
export const stepDays = addDays;

/** The week before (-1) or after (+1) the one starting on `date`. */
export function stepWeek(date: string, delta: -1 | 1): string {
  return addDays(date, 7 * delta);
}
