// Texts of the people management table, kept apart from the component so the
// wording rules can be checked without rendering anything.

import { looksLegacyZone } from './stores/birthDataStore';
import { isolateText } from '$lib/shared/utils/bidi';

const SHORT_LIMIT = 22;
const SHORT_KEEP = 19;

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/**
 * The text whole up to 22 characters; longer, its first 19 and "...".
 * Isolated (`isolateText`) after the cut, so that a name or place cannot
 * reorder what the table shows beside it.
 */
export function shortenText(value: unknown): string {
  const text = typeof value === 'string' ? value : value == null ? '' : String(value);
  // Counted in code points so a name with an emoji or a rare letter is never cut in half.
  const chars = Array.from(text);
  return isolateText(chars.length <= SHORT_LIMIT ? text : `${chars.slice(0, SHORT_KEEP).join('')}...`);
}

/** "{city}, {country}" as stored, the city isolated (`isolateText`) so that it cannot reorder the country. */
export function locationText(city: unknown, country: unknown): string {
  return `${isolateText(String(city ?? ''))}, ${country ?? ''}`;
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

/** Rows the people table draws at once: the rest are a page turn away. */
export const PAGE_SIZE = 50;

// Letters that are not a base letter with marks, so taking the marks off
// leaves them as they are: what a user types for them on a plain keyboard.
const PLAIN_LETTERS: Record<string, string> = {
  ł: 'l', ø: 'o', đ: 'd', ð: 'd', ħ: 'h', ı: 'i', ŀ: 'l', ŧ: 't', þ: 'th', ß: 'ss', æ: 'ae', œ: 'oe', ĸ: 'k',
  ŋ: 'n', ſ: 's',
};

/**
 * `text` as the search compares it: marks taken off ("Żółć" is "zolc"),
 * letters without a base letter written plainly, and case folded the same
 * way whatever the user's locale ("İlkay" is "ilkay", "Isabel" is "isabel"
 * in a Turkish locale too). The marks go before the case is folded, so the
 * dot of "İ" goes with them.
 */
export function searchFold(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[łøđðħıŀŧþßæœĸŋſ]/g, (c) => PLAIN_LETTERS[c]);
}

/**
 * Whether a record answers the search text: every word typed is found in
 * its name or its place, with case and marks folded (`searchFold`). An
 * empty search finds everyone.
 */
export function matchesSearch(record: { name?: unknown; city?: unknown; country?: unknown }, search: string): boolean {
  const words = searchFold(search).split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return true;
  const text = searchFold(
    [record.name, record.city, record.country].map((v) => (typeof v === 'string' ? v : '')).join(' '),
  );
  return words.every((w) => text.includes(w));
}

export interface TablePage<T> {
  /** The rows to draw. */
  rows: T[];
  /** The page shown, from 0, kept inside the pages there are. */
  page: number;
  /** How many pages the found rows fill (1 when nothing is found). */
  pages: number;
  /** How many rows were found in all. */
  found: number;
  /** The first and last row shown, counted from 1 (0 and 0 when none). */
  first: number;
  last: number;
}

/** One page of the rows that answer the search. */
export function tablePage<T extends { name?: unknown; city?: unknown; country?: unknown }>(
  list: readonly T[],
  search: string,
  page: number,
  size = PAGE_SIZE,
): TablePage<T> {
  const found = search.trim() === '' ? list : list.filter((r) => matchesSearch(r, search));
  const pages = Math.max(1, Math.ceil(found.length / size));
  const shown = Math.min(Math.max(0, Math.floor(page)), pages - 1);
  const rows = found.slice(shown * size, (shown + 1) * size);
  const first = rows.length === 0 ? 0 : shown * size + 1;
  return { rows, page: shown, pages, found: found.length, first, last: first === 0 ? 0 : first + rows.length - 1 };
}

/** "Rows 51–100 of 10000" under a paged table; "No one matches" a search that finds nobody. */
export function pageText(p: { found: number; first: number; last: number }, search: string): string {
  if (p.found === 0) return `No one matches "${search.trim()}"`;
  return `Rows ${p.first}–${p.last} of ${p.found}`;
}
