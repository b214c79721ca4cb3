// Date arithmetic of the month selector, done on the date's own numbers so the
// machine's zone (and its daylight-saving jumps) never moves a date.

import { daysIn, formatYMD, parseYMD } from '$lib/shared/utils/calendar';

export { formatYMD, parseYMD };

/** Today's date on the local calendar. */
export { localDateText as todayLocal } from '$lib/shared/utils/dateInput';

/**
 * The same day one month earlier (-1) or later (+1); a day the target month
 * lacks becomes its last day, so 31 January steps to the end of February.
 * An unreadable date is returned unchanged.
 */
export function stepMonth(date: string, delta: -1 | 1): string {
  const parsed = parseYMD(date);
  if (!parsed) return date;
  const index = parsed.year * 12 + (parsed.month - 1) + delta;
  const year = Math.floor(index / 12);
  const month = index - year * 12 + 1;
  return formatYMD(year, month, Math.min(parsed.day, daysIn(year, month)));
}
