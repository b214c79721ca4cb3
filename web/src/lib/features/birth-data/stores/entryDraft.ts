// The birth form's unsaved entry, kept while the user visits other pages and
// across a closed window: a half-typed person comes back as it was left,
// until it is saved or cleared. It is held in memory and written to its own
// store file at every change (a window can close at any moment, and the page
// is not told), one save at a time; a save that fails says so on the form.
import { writable } from 'svelte/store';
import { Store } from '$lib/platform/store';
import type { AcceptedPlace, FieldKey, ResolvedFor } from '../entryValidation';

export const ENTRY_DRAFT_FILE = 'entry_draft.json';
const KEY = 'entry';

export interface EntryDraft {
  name: string;
  sex: string;
  date: string;
  dateTyped: { year: string; month: string; day: string };
  time: string;
  timeHour: string;
  timeMinute: string;
  timeAmPm: 'AM' | 'PM';
  timeUnknown: boolean;
  city: string;
  countryCode: string;
  latitude: string;
  longitude: string;
  timezone: string;
  favorite: boolean;
  touched: Partial<Record<FieldKey, boolean>>;
  // The place found, and what it was found for.
  place: AcceptedPlace | null;
  lookedUpFor: ResolvedFor | null;
}

/** Why the entry could not be kept on disk, or empty; the form shows it. */
export const entryDraftProblem = writable('');

let kept: EntryDraft | null = null;
let loading: Promise<void> | null = null;
let store: Promise<Store> | null = null;
let writing: Promise<void> | null = null;
let writeAgain = false;

export function entryDraft(): EntryDraft | null {
  return kept === null ? null : structuredClone(kept);
}

/**
 * The entry kept by an earlier window, read from its file on first use;
 * null when there is none. An entry kept in this page's life comes first.
 */
export function loadEntryDraft(): Promise<EntryDraft | null> {
  loading ??= (async () => {
    try {
      const stored = await (await openStore()).get<unknown>(KEY);
      if (kept === null && isDraft(stored)) kept = stored;
    } catch (err) {
      console.error('Failed to read the unsaved entry:', err);
      entryDraftProblem.set(`The entry typed before could not be read: ${String(err)}`);
    }
  })();
  return loading.then(entryDraft);
}

/** Keeps the entry; one that holds nothing typed is no draft. Resolves once it is saved. */
export function keepEntryDraft(draft: EntryDraft): Promise<void> {
  const next = isBlankDraft(draft) ? null : structuredClone(draft);
  if (next === null && kept === null) return writing ?? Promise.resolve();
  kept = next;
  return persist();
}

/** Forgets the entry, in memory and in its file; resolves once the file is saved. */
export function clearEntryDraft(): Promise<void> {
  kept = null;
  return persist();
}

/**
 * Forgets the entry held in memory, as a new window starts: the next use
 * reads the file again. The file is left as it is.
 */
export function forgetEntryDraftMemory(): void {
  kept = null;
  loading = null;
  store = null;
  writeAgain = false;
}

export function isBlankDraft(d: EntryDraft): boolean {
  const typed = [
    d.name, d.sex, d.date, d.dateTyped.year, d.dateTyped.month, d.dateTyped.day, d.timeHour, d.timeMinute, d.city,
    d.countryCode,
  ];
  return typed.every((v) => v === '') && !d.timeUnknown && !d.favorite;
}

function openStore(): Promise<Store> {
  const opening = (store ??= Store.load(ENTRY_DRAFT_FILE));
  // A failed open is tried again at the next use.
  opening.catch(() => {
    if (store === opening) store = null;
  });
  return opening;
}

// One save runs at a time; changes made meanwhile go out in one more save
// of the entry as it then is. The loop always awaits at least once, so the
// save in flight is cleared in the same step as its last look for more.
function persist(): Promise<void> {
  writeAgain = true;
  writing ??= (async () => {
    try {
      while (writeAgain) {
        writeAgain = false;
        try {
          // The file's own entry is read before it is written over.
          if (loading !== null) await loading;
          const s = await openStore();
          const value = kept;
          if (value === null) await s.delete(KEY);
          else await s.set(KEY, value);
          await s.save();
          entryDraftProblem.set('');
        } catch (err) {
          console.error('Failed to keep the unsaved entry:', err);
          entryDraftProblem.set(`The entry typed could not be kept for the next start: ${String(err)}`);
        }
      }
    } finally {
      writing = null;
    }
  })();
  return writing;
}

function isDraft(v: unknown): v is EntryDraft {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const d = v as Record<string, unknown>;
  const texts = ['name', 'sex', 'date', 'time', 'timeHour', 'timeMinute', 'city', 'countryCode', 'latitude', 'longitude', 'timezone'];
  const typed = d.dateTyped as Record<string, unknown> | null;
  return (
    texts.every((k) => typeof d[k] === 'string') &&
    (d.timeAmPm === 'AM' || d.timeAmPm === 'PM') &&
    typeof d.timeUnknown === 'boolean' &&
    typeof d.favorite === 'boolean' &&
    typeof typed === 'object' &&
    typed !== null &&
    ['year', 'month', 'day'].every((k) => typeof typed[k] === 'string') &&
    typeof d.touched === 'object' &&
    d.touched !== null &&
    (d.place === null || typeof d.place === 'object') &&
    (d.lookedUpFor === null || typeof d.lookedUpFor === 'object')
  );
}
