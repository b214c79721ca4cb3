// The focus items' file: "focus_items.json", one key "byPerson" holding each
// person's list under their identifier. A file whose content is not of that
// shape is never written over: reading it fails with `FocusItemsFileError`,
// and so does every save that would replace it, so the user's items in it
// stay on disk until someone looks at them.
import { Store } from '$lib/platform/store';

export const FOCUS_ITEMS_FILE = 'focus_items.json';
const BY_PERSON = 'byPerson';
const ENTRY_VERSION = 1;

export interface FocusItem {
  /** A random UUID made when the item is added. */
  id: string;
  /** The item, trimmed, 1 to 500 characters. */
  text: string;
  /** ISO 8601 instant in UTC with milliseconds. */
  createdAt: string;
  /** Same form; changed on every edit. */
  updatedAt: string;
}

interface PersonEntry {
  personId: string;
  items: FocusItem[];
  version: number;
  updatedAt: string;
}

/** What a person identifier is made from: a stored person record. */
export interface FocusPerson {
  id?: unknown;
  name?: unknown;
  date?: unknown;
  time?: unknown;
  [key: string]: unknown;
}

/** The file holds something other than focus items where they belong; it was left unchanged. */
export class FocusItemsFileError extends Error {
  constructor(detail: string) {
    super(`The focus items in ${FOCUS_ITEMS_FILE} are unreadable (${detail}); the file was left unchanged`);
    this.name = 'FocusItemsFileError';
  }
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function isFocusItem(v: unknown): v is FocusItem {
  return (
    isPlainObject(v) &&
    typeof v.id === 'string' &&
    typeof v.text === 'string' &&
    typeof v.createdAt === 'string' &&
    typeof v.updatedAt === 'string'
  );
}

let storeHandle: Promise<Store> | null = null;

// Opened once for the page's life; a failed open is not remembered, so a
// later operation can try again.
function openStore(): Promise<Store> {
  if (!storeHandle) {
    storeHandle = Store.load(FOCUS_ITEMS_FILE);
    storeHandle.catch(() => {
      storeHandle = null;
    });
  }
  return storeHandle;
}

async function readByPerson(store: Store): Promise<Record<string, unknown>> {
  const value = await store.get<unknown>(BY_PERSON);
  if (value === undefined) return {};
  if (!isPlainObject(value)) throw new FocusItemsFileError(`"${BY_PERSON}" is not an object`);
  return value;
}

// A person's stored list; an entry of another shape is an error rather than
// an empty list, so that the next save does not replace it.
function entryItems(byPerson: Record<string, unknown>, personId: string): FocusItem[] {
  if (!Object.hasOwn(byPerson, personId)) return [];
  const entry = byPerson[personId];
  if (!isPlainObject(entry)) throw new FocusItemsFileError(`the entry of "${personId}" is not an object`);
  if (entry.items === undefined) return [];
  if (!Array.isArray(entry.items) || !entry.items.every(isFocusItem)) {
    throw new FocusItemsFileError(`the items of "${personId}" are not a list of focus items`);
  }
  return entry.items;
}

/**
 * The stored list of `personId`, in display order; empty when the person has
 * none (or no identifier is given). Rejects with `FocusItemsFileError` when
 * the file holds something else there, and with the shell's text when the
 * file cannot be opened.
 */
export async function loadItemsForPerson(personId: string | null): Promise<FocusItem[]> {
  if (!personId) {
    console.warn('[focusItemsService] No person identifier; no focus items to load');
    return [];
  }
  const store = await openStore();
  return entryItems(await readByPerson(store), personId);
}

/**
 * Stores `items` as the whole list of `personId` and writes the file. Other
 * people's entries are kept as they are. Rejects, writing nothing, when the
 * file or the person's entry is not of the expected shape.
 */
export async function saveItemsForPerson(personId: string | null, items: readonly FocusItem[]): Promise<void> {
  if (!personId) {
    console.error('[focusItemsService] No person identifier; the focus items were not saved');
    return;
  }
  const store = await openStore();
  const byPerson = await readByPerson(store);
  entryItems(byPerson, personId);
  const entry: PersonEntry = { personId, items: [...items], version: ENTRY_VERSION, updatedAt: new Date().toISOString() };
  await store.set(BY_PERSON, { ...byPerson, [personId]: entry });
  await store.save();
}

/** Removes the entry of `personId` from the file; a file of another shape is left alone (rejects). */
export async function clearItemsForPerson(personId: string | null): Promise<void> {
  if (!personId) return;
  const store = await openStore();
  const byPerson = { ...(await readByPerson(store)) };
  delete byPerson[personId];
  await store.set(BY_PERSON, byPerson);
  await store.save();
}

/**
 * The name of the copy the shell kept of a "focus_items.json" it could not
 * parse (it then started the file empty), or null when the file was read.
 */
export async function keptAsideCopy(): Promise<string | null> {
  return (await openStore()).keptAside();
}

/** A new random identifier (UUID version 4) for an item. */
export function generateId(): string {
  return crypto.randomUUID();
}

/**
 * The key a person's items are stored under: the record's `id`, else
 * "{name}-{date}-{time}" (so a record without an id that is renamed starts
 * an empty list). Null for no person.
 */
export function getPersonId(person: FocusPerson | null | undefined): string | null {
  if (!person) return null;
  if (typeof person.id === 'string' && person.id !== '') return person.id;
  if (person.name === undefined && person.date === undefined && person.time === undefined) return null;
  return `${person.name ?? ''}-${person.date ?? ''}-${person.time ?? ''}`;
}

export const focusItemsService = {
  loadItemsForPerson,
  saveItemsForPerson,
  clearItemsForPerson,
  generateId,
  getPersonId,
};
