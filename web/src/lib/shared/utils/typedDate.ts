// A date typed into a date bar, read in the order the bar shows it: month,
// day, year. The digits may come with separators ("3/20/2027", "03-20-2027")
// or without ("03202027"), as the birth form's fields take them one after
// the other. A date already written "YYYY-MM-DD" (pasted from a report, or
// set by a script) is read too: its four-digit first part cannot be a month.
import { FIRST_YEAR, LAST_YEAR } from '$lib/shared/dateRange';
import { formatYMD, parseYMD } from './calendar';
import { dateProblem } from './dateInput';

/** How the bar shows a date, and the order it reads one. */
export const TYPED_DATE_FORMAT = 'MM/DD/YYYY';

/** The refusal of text that is not a whole date. */
export const WHOLE_DATE_MESSAGE = `Type the whole date as ${TYPED_DATE_FORMAT}, for example 03/20/2027`;

export type TypedDate = { date: string; problem?: undefined } | { date?: undefined; problem: string };

const SEPARATED = /^(\d{1,2})[/.\-\s]+(\d{1,2})[/.\-\s]+(\d{4})$/;
const DIGITS = /^(\d{2})(\d{2})(\d{4})$/;
const ISO = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;

/**
 * The day ("YYYY-MM-DD") that `text` names, or why it names none: not a
 * whole date, or a date that does not exist or lies outside the years the
 * reports accept. Never a nearby date the user did not type.
 */
export function readTypedDate(text: string): TypedDate {
  const typed = text.trim();
  let parts: [string, string, string] | null = null;
  const iso = ISO.exec(typed);
  if (iso) parts = [iso[1], iso[2], iso[3]];
  const mdy = SEPARATED.exec(typed) ?? DIGITS.exec(typed);
  if (mdy) parts = [mdy[3], mdy[1], mdy[2]];
  if (!parts) return { problem: WHOLE_DATE_MESSAGE };
  const [year, month, day] = parts;
  const problem = dateProblem(year, month, day, FIRST_YEAR, LAST_YEAR);
  if (problem) return { problem };
  return { date: formatYMD(Number(year), Number(month), Number(day)) };
}

/** `date` ("YYYY-MM-DD") as the bar shows it; an unreadable one as it is. */
export function showTypedDate(date: string): string {
  const parsed = parseYMD(date);
  if (!parsed) return date;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(parsed.month)}/${pad(parsed.day)}/${String(parsed.year).padStart(4, '0')}`;
}
