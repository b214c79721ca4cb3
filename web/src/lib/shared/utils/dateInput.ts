/**
 * Keystroke and validation rules of the three-field year/month/day input.
 * Typing keeps what the user typed: a date that does not exist is refused
 * with its reason, never turned into a nearby date the user did not type.
 */
import { FIRST_YEAR } from '$lib/shared/dateRange';

const MONTH_ABBREVIATIONS = [
  'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec',
];
const MONTH_NAMES = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

function digitsOnly(raw: string, max: number): string {
  return raw.replace(/\D/g, '').slice(0, max);
}

/**
 * Days in a Gregorian month. A missing or out-of-range month allows 31 days,
 * and a missing or too-early year counts as 2000 so February can still be judged.
 */
export function daysInMonth(year: number, month: number): number {
  if (!Number.isInteger(month) || month < 1 || month > 12) return 31;
  const y = Number.isInteger(year) && year >= FIRST_YEAR ? year : 2000;
  // Day 0 of the next month is the last day of this one; UTC avoids DST jumps.
  return new Date(Date.UTC(y, month, 0)).getUTCDate();
}

export interface DateValidation {
  complete: boolean;
  valid: boolean;
  yearError: boolean;
  monthError: boolean;
  dayError: boolean;
}

export function validateDate(
  year: string,
  month: string,
  day: string,
  minYear: number,
  maxYear: number,
): DateValidation {
  const complete = year.length === 4 && month.length >= 1 && day.length >= 1;
  if (!complete) {
    return { complete, valid: false, yearError: false, monthError: false, dayError: false };
  }
  const y = Number(year);
  const m = Number(month);
  const d = Number(day);
  const yearError = !(y >= minYear && y <= maxYear);
  const monthError = !(m >= 1 && m <= 12);
  const dayError = !(d >= 1 && d <= daysInMonth(y, m));
  return { complete, valid: !yearError && !monthError && !dayError, yearError, monthError, dayError };
}

/**
 * Why the complete date `year`-`month`-`day` (the fields as typed) is not
 * accepted, in words for the user ("February 1990 has 28 days"); null while
 * it is valid or not complete yet. The year is judged first, since the
 * length of February depends on it, then the month, then the day.
 */
export function dateProblem(
  year: string,
  month: string,
  day: string,
  minYear: number,
  maxYear: number,
): string | null {
  const check = validateDate(year, month, day, minYear, maxYear);
  if (!check.complete || check.valid) return null;
  if (check.yearError) return `Year must be between ${minYear} and ${maxYear}`;
  if (check.monthError) return 'Month must be between 1 and 12';
  const [y, m] = [Number(year), Number(month)];
  const days = daysInMonth(y, m);
  if (Number(day) < 1) return `Day must be between 1 and ${days}`;
  return `${MONTH_NAMES[m - 1]} ${y} has ${days} days`;
}

export interface TypedField {
  /** The text the field keeps. */
  text: string;
  /** Whether the field is finished and the focus should leave it. */
  advance: boolean;
}

export function typeYear(raw: string): TypedField {
  const text = digitsOnly(raw, 4);
  return { text, advance: text.length === 4 };
}

/** A month digit from 2 to 9 is a whole month; "0" and "1" wait for a second digit. */
export function typeMonth(raw: string): TypedField {
  const text = digitsOnly(raw, 2);
  if (text.length === 1) return { text, advance: text >= '2' };
  return { text, advance: text.length === 2 };
}

/** A day digit from 4 to 9 is a whole day; "0" to "3" wait for a second digit. */
export function typeDay(raw: string): TypedField {
  const text = digitsOnly(raw, 2);
  return { text, advance: text.length === 1 && text >= '4' };
}

/** Month or day field left with one digit: pad it, but leave a lone "0" to fail validation. */
export function padOnLeave(text: string): string {
  return text.length === 1 && text !== '0' ? `0${text}` : text;
}

/** Year field left with two digits: read them as a 1900s year. */
export function expandYearOnLeave(text: string): string {
  return text.length === 2 ? `19${text}` : text;
}

export function formatIsoDate(year: string, month: string, day: string): string {
  return `${year}-${month.padStart(2, '0')}-${day.padStart(2, '0')}`;
}

/** "Mar 5, 1990" for the confirmation row. */
export function formatFriendlyDate(year: string, month: string, day: string): string {
  return `${MONTH_ABBREVIATIONS[Number(month) - 1]} ${Number(day)}, ${Number(year)}`;
}

/**
 * Fields to show for a value set from outside: the three parts of a dashed
 * value, empty fields for an empty value, null to keep the fields as they are.
 */
export function fieldsFromValue(value: string): [string, string, string] | null {
  if (value === '') return ['', '', ''];
  if (value.includes('-')) {
    const parts = value.split('-');
    if (parts.length === 3) return [parts[0], parts[1], parts[2]];
  }
  return null;
}

/** `now` as "YYYY-MM-DD" on the machine's own calendar; UTC would move the day near midnight. */
export function localDateText(now: Date = new Date()): string {
  return formatIsoDate(String(now.getFullYear()), String(now.getMonth() + 1), String(now.getDate()));
}
