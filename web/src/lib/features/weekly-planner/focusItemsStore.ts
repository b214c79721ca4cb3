// The focus items of the current person, shared by every component of the
// page for the page's life. Edits change the list in memory at once and are
// then saved one after another, in order; a save that fails is reported in
// `focusItemsProblem` and the list stays usable in memory.
import { derived, get, writable, type Readable } from 'svelte/store';
import {
  clearItemsForPerson,
  generateId,
  getPersonId,
  keptAsideCopy,
  loadItemsForPerson,
  saveItemsForPerson,
  FOCUS_ITEMS_FILE,
  type FocusItem,
  type FocusPerson,
} from './focusItemsService';
import { failureText } from '$lib/shared/utils/failure';
import { isolateText } from '$lib/shared/utils/bidi';

export const MAX_TEXT_LENGTH = 500;

const items = writable<FocusItem[]>([]);
const problem = writable<string | null>(null);
let currentPersonId: string | null = null;
// Counts person changes, so that the answer of a load started for an
// earlier person is dropped rather than shown (and later saved) as the
// current person's list.
let generation = 0;
let loading = false;
let saves: Promise<void> = Promise.resolve();

/** The current person's items in display order. */
export const focusItems: Readable<FocusItem[]> = { subscribe: items.subscribe };

/** Why the stored items could not be read or written, or null. */
export const focusItemsProblem: Readable<string | null> = { subscribe: problem.subscribe };

function report(action: string, err: unknown): void {
  console.error(`[focusItemsStore] Failed to ${action} focus items:`, err);
  problem.set(failureText(err, `Failed to ${action} focus items`));
}

/**
 * Makes `person` the current person and shows their stored items. No person
 * (or one without an identifier) empties the list. A file that cannot be
 * read gives an empty list, reported in `focusItemsProblem`.
 */
export async function loadForPerson(person: FocusPerson | null | undefined): Promise<void> {
  const mine = ++generation;
  const personId = getPersonId(person);
  currentPersonId = personId;
  items.set([]);
  problem.set(null);
  if (!personId) {
    console.warn('[focusItemsStore] No person selected; focus items cleared');
    loading = false;
    return;
  }
  loading = true;
  try {
    // A save still going out for this person must land before the read.
    await saves;
    const stored = await loadItemsForPerson(personId);
    const kept = await keptAsideCopy();
    if (mine !== generation) return;
    items.set(stored);
    // The items in an unparsable file are in that copy, not in the list shown.
    if (kept) problem.set(`${FOCUS_ITEMS_FILE} could not be read; it was kept as ${kept} and a new one started`);
  } catch (err) {
    if (mine === generation) report('load', err);
  } finally {
    if (mine === generation) loading = false;
  }
}

/** The message for an unusable text, or null for a good one. */
function textProblem(text: unknown): string | null {
  if (typeof text !== 'string') return 'Text must be a string';
  const trimmed = text.trim();
  if (trimmed === '') return 'Please enter a focus item';
  if (trimmed.length > MAX_TEXT_LENGTH) return `Focus item must be ${MAX_TEXT_LENGTH} characters or less`;
  return null;
}

// Edits wait for the current person's list: one made before it is read
// would be saved over the stored items.
function editable(text?: unknown): boolean {
  if (text !== undefined) {
    const bad = textProblem(text);
    if (bad) {
      console.warn(`[focusItemsStore] ${bad}`);
      return false;
    }
  }
  if (!currentPersonId) {
    console.warn('[focusItemsStore] No person selected');
    return false;
  }
  if (loading) {
    console.warn('[focusItemsStore] Focus items are still loading');
    return false;
  }
  return true;
}

function commit(next: FocusItem[], save: (personId: string) => Promise<void>): Promise<void> {
  const personId = currentPersonId as string;
  items.set(next);
  saves = saves.then(() => save(personId).catch((err) => report('save', err)));
  return saves;
}

/** Appends an item with `text` (trimmed); false when the text is unusable or no person is current. */
export async function addItem(text: unknown): Promise<boolean> {
  if (!editable(text)) return false;
  const stamp = new Date().toISOString();
  const item: FocusItem = { id: generateId(), text: (text as string).trim(), createdAt: stamp, updatedAt: stamp };
  const next = [...get(items), item];
  await commit(next, (id) => saveItemsForPerson(id, next));
  return true;
}

/** Replaces the text of item `id` in its place; false for an unusable text or an unknown id. */
export async function updateItem(id: string, text: unknown): Promise<boolean> {
  if (!editable(text)) return false;
  const list = get(items);
  const index = list.findIndex((item) => item.id === id);
  if (index < 0) return false;
  const next = [...list];
  next[index] = { ...list[index], text: (text as string).trim(), updatedAt: new Date().toISOString() };
  await commit(next, (personId) => saveItemsForPerson(personId, next));
  return true;
}

/** Removes item `id`. */
export async function deleteItem(id: string): Promise<void> {
  if (!editable()) return;
  const next = get(items).filter((item) => item.id !== id);
  await commit(next, (personId) => saveItemsForPerson(personId, next));
}

/** Empties the list and removes the person's entry from the file. */
export async function clearAll(): Promise<void> {
  if (!editable()) return;
  await commit([], (personId) => clearItemsForPerson(personId));
}

export function getCurrentPersonId(): string | null {
  return currentPersonId;
}

/**
 * `list` as the full-report prompt asks about it, for the person named
 * `personName` ("this person" when empty); empty for an empty list.
 */
export function focusItemsSectionText(list: readonly FocusItem[], personName: string | null | undefined): string {
  if (list.length === 0) return '';
  return [
    '',
    `Here are current concerns, tasks, and goals for ${personName ? isolateText(personName) : 'this person'}. Recommend`,
    'optimal days and times (and advise about sub-optimal times) for these',
    'personal priorities and objectives. Consider how astrological influences',
    'may support or hinder these specific areas of focus.',
    '',
    ...list.map((item, i) => `${i + 1}. ${item.text}`),
  ].join('\n');
}

/** The prompt section of the current list (see `focusItemsSectionText`), following every change. */
export function createFocusItemsOutputSection(personName: string | null | undefined): Readable<string> {
  return derived(items, (list) => focusItemsSectionText(list, personName));
}

export const focusItemsStore = {
  focusItems,
  loadForPerson,
  addItem,
  updateItem,
  deleteItem,
  clearAll,
  getCurrentPersonId,
};
