// Date arithmetic of the month selector, done on the date's own numbers so the
// machine's zone (and its daylight-saving jumps) never moves a date.

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

export function formatYMD(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** Today's date on the local calendar. */
export { localDateText as todayLocal } from '$lib/shared/utils/dateInput';

/** A complete "YYYY-MM-DD" with a real month and day, or null. */
export function parseYMD(text: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return null;
  return { year, month, day };
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysIn(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 && leap ? 29 : MONTH_DAYS[month - 1];
}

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
