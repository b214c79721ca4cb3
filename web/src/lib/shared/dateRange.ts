// The years every report and every birth record accepts: the years the
// engine's shipped ephemeris files cover. The native side checks the same
// range before any engine run and refuses with the same sentence, so a page
// can say it at once instead of sending a request no retry mends.

export const FIRST_YEAR = 1800;
export const LAST_YEAR = 2399;

/** The first and last days of the range, as the date fields write them. */
export const FIRST_DAY = '1800-01-01';
export const LAST_DAY = '2399-12-31';

/** Whether `year` is a whole year of the range. */
export function yearInRange(year: number): boolean {
  return Number.isInteger(year) && year >= FIRST_YEAR && year <= LAST_YEAR;
}

/** The refusal of a year outside the range, word for word the native one. */
export function yearRangeMessage(year: number): string {
  return `Date must be between ${FIRST_YEAR} and ${LAST_YEAR}, got ${year}`;
}

/** Why the day or month `date` ("YYYY-MM-DD", only its year read) cannot be asked for; null when it can or its year does not read. */
export function dateRangeProblem(date: string): string | null {
  const year = /^(\d+)-/.exec(date);
  if (!year) return null;
  const y = Number(year[1]);
  return yearInRange(y) ? null : yearRangeMessage(y);
}
