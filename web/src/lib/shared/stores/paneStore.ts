// Which of the three panes (data, AI chat, discussion) are open. The states
// live in "settings.json" under "pane-states" so the layout survives a
// restart; the file is shared key by key with the application settings.
import { writable, type Readable } from 'svelte/store';
import { Store } from '../../platform/store';

const STORE_FILE = 'settings.json';
const KEY = 'pane-states';

export type PaneId = 'raw-data' | 'chat' | 'discussion';

export interface PaneStates {
  'raw-data': boolean;
  chat: boolean;
  discussion: boolean;
  /** Keys written by other versions travel along untouched. */
  [key: string]: unknown;
}

const PANE_IDS: readonly PaneId[] = ['raw-data', 'chat', 'discussion'];

function defaults(): PaneStates {
  return { 'raw-data': true, chat: true, discussion: false };
}

const states = writable<PaneStates>(defaults());
const ready = writable(false);

export const paneStates: Readable<PaneStates> = { subscribe: states.subscribe };
export const paneStoreReady: Readable<boolean> = { subscribe: ready.subscribe };

let current: PaneStates = defaults();
let loading: Promise<void> | null = null;
let store: Promise<Store> | null = null;
// Set when the file could not be opened: writing to a file we could not read
// might overwrite states this page never saw.
let saveDisabled = false;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function overlay(saved: Record<string, unknown>): PaneStates {
  const next: PaneStates = { ...defaults(), ...saved };
  // A pane whose saved entry is not a boolean keeps its default, so a stray
  // text such as "false" cannot open a pane.
  for (const id of PANE_IDS) {
    if (typeof saved[id] !== 'boolean') next[id] = defaults()[id];
  }
  return next;
}

function publish(next: PaneStates): void {
  current = next;
  states.set(next);
}

async function load(): Promise<void> {
  try {
    const opening = Store.load(STORE_FILE);
    store = opening;
    let file: Store;
    try {
      file = await opening;
    } catch (e) {
      saveDisabled = true;
      throw e;
    }
    const saved = await file.get<unknown>(KEY);
    publish(isRecord(saved) ? overlay(saved) : defaults());
  } catch (e) {
    console.warn('Failed to load pane states, using defaults:', e);
    publish(defaults());
  }
  ready.set(true);
}

/** Loads the saved states once per page life; later calls share the first load. */
export function initPaneStore(): Promise<void> {
  if (!loading) loading = load();
  return loading;
}

async function persist(record: PaneStates): Promise<void> {
  if (saveDisabled) return;
  try {
    const file = await (store ?? (store = Store.load(STORE_FILE)));
    if (saveDisabled) return;
    await file.set(KEY, record);
    await file.save();
  } catch (e) {
    console.warn('Failed to persist pane states:', e);
  }
}

function setPane(id: string, open: boolean): void {
  const next = { ...current, [id]: open } as PaneStates;
  publish(next);
  // The panes change at once; the write happens in the background.
  void persist(next);
}

export function minimizePane(id: string): void {
  setPane(id, false);
}

export function expandPane(id: string): void {
  setPane(id, true);
}

/** Back to the state of a fresh page, for tests. */
export function resetPaneStore(): void {
  loading = null;
  store = null;
  saveDisabled = false;
  publish(defaults());
  ready.set(false);
}
