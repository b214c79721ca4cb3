/** Keystroke and validation rules of the three-field year/month/day input. */

const MONTH_ABBREVIATIONS = [
  'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec',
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
  const y = Number.isInteger(year) && year >= 1800 ? year : 2000;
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

export function typeMonth(raw: string): TypedField {
  const text = digitsOnly(raw, 2);
  if (text.length === 1) return { text, advance: text >= '2' };
  if (text.length === 2) return { text: Number(text) > 12 ? '12' : text, advance: true };
  return { text, advance: false };
}

/** `year` and `month` are the other fields as typed so far. */
export function typeDay(raw: string, year: string, month: string): TypedField {
  const text = digitsOnly(raw, 2);
  if (text.length === 1) return { text, advance: text >= '4' };
  if (text.length === 2) {
    const y = year === '' || Number.isNaN(Number(year)) ? 2000 : Number(year);
    const m = month === '' || Number.isNaN(Number(month)) ? 1 : Number(month);
    const limit = daysInMonth(y, m);
    return { text: Number(text) > limit ? String(limit) : text, advance: false };
  }
  return { text, advance: false };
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
