// Date arithmetic of the week selector, done on the date's own numbers so the
// machine's zone (and its daylight-saving jumps) never moves a date.
import { formatYMD, parseYMD } from '$lib/features/moon-voc/monthStep';

export { parseYMD } from '$lib/features/moon-voc/monthStep';

/** Today's date on the local calendar. */
export { localDateText as todayLocal } from '$lib/shared/utils/dateInput';

/**
 * The date `days` calendar days after `date` ("YYYY-MM-DD"; negative steps
 * back). The count runs on the UTC calendar, which has no daylight-saving
 * days, so a week is always seven dates. An unreadable date is returned
 * unchanged.
 */
export function stepDays(date: string, days: number): string {
  const parsed = parseYMD(date);
  if (!parsed) return date;
  // setUTCFullYear takes every year as written (Date.UTC would read 0..99 as 19xx).
  const moved = new Date(0);
  moved.setUTCFullYear(parsed.year, parsed.month - 1, parsed.day + days);
  return formatYMD(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
}

/** The week before (-1) or after (+1) the one starting on `date`. */
export function stepWeek(date: string, delta: -1 | 1): string {
  return stepDays(date, 7 * delta);
}
