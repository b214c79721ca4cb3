// Calendar arithmetic on a date's own numbers ("YYYY-MM-DD", month and
// year), so that the machine's zone (and its daylight-saving jumps) never
// moves a date. Shared by the date bars of every dated view.

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

export function formatYMD(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** A complete "YYYY-MM-DD" with a real month and day, or null. */
export function parseYMD(text: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return null;
  return { year, month, day };
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** The days in `month` (1 to 12) of `year`, leap years counted. */
export function daysIn(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 && leap ? 29 : MONTH_DAYS[month - 1];
}

/** The month `delta` months from `month` of `year` (month 1 to 12); the year follows. */
export function stepMonths(month: number, year: number, delta: number): { month: number; year: number } {
  const index = year * 12 + (month - 1) + delta;
  const newYear = Math.floor(index / 12);
  return { month: index - newYear * 12 + 1, year: newYear };
}

/**
 * The day `days` calendar days after `date` ("YYYY-MM-DD"; negative steps
 * back), counted on the UTC calendar, which has no daylight-saving days. An
 * unreadable date is returned unchanged.
 */
export function addDays(date: string, days: number): string {
  const parsed = parseYMD(date);
  if (!parsed) return date;
  // setUTCFullYear takes every year as written (Date.UTC would read 0..99 as 19xx).
  const moved = new Date(0);
  moved.setUTCFullYear(parsed.year, parsed.month - 1, parsed.day + days);
  return formatYMD(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
}
