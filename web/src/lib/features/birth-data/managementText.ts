// Texts of the people management table, kept apart from the component so the
// wording rules can be checked without rendering anything.

import { looksLegacyZone } from './stores/birthDataStore';

const SHORT_LIMIT = 22;
const SHORT_KEEP = 19;

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** The text whole up to 22 characters; longer, its first 19 and "...". */
export function shortenText(value: unknown): string {
  const text = typeof value === 'string' ? value : value == null ? '' : String(value);
  // Counted in code points so a name with an emoji or a rare letter is never cut in half.
  const chars = Array.from(text);
  return chars.length <= SHORT_LIMIT ? text : `${chars.slice(0, SHORT_KEEP).join('')}...`;
}

/** "{city}, {country}" as stored. */
export function locationText(city: unknown, country: unknown): string {
  return `${city ?? ''}, ${country ?? ''}`;
}

/**
 * "May 15, 1990" for "1990-05-15". Read from the text itself: going through a
 * Date would shift the day for users west of UTC. Anything else is shown as stored.
 */
export function formatShortDate(date: unknown): string {
  if (typeof date !== 'string') return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!m) return date;
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > 31) return date;
  return `${MONTHS[month - 1]} ${day}, ${Number(m[1])}`;
}

/** The alert sentence for n records whose zone can be brought up to date. */
export function legacyAlertText(n: number): string {
  const one = n === 1;
  return [
    String(n),
    one ? 'record' : 'records',
    one ? 'has' : 'have',
    one ? 'legacy timezone format' : 'legacy timezone formats',
    'that can be updated to use the new IANA timezone database for improved accuracy.',
  ].join(' ');
}

/** "Showing n record(s)" below the table. */
export function summaryText(n: number): string {
  return `Showing ${n} record${n === 1 ? '' : 's'}`;
}


/**
 * Whether a record's zone should be offered for an update. `answer` is the
 * native check's reply, or null when that call failed.
 */
export function needsTimezoneUpdate(timezone: unknown, answer: unknown | null): boolean {
  if (typeof timezone !== 'string' || timezone === '') return true;
  if (answer === null) return looksLegacyZone(timezone);
  return answer === true;
}
