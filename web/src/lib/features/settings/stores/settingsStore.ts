// The pages' own preferences (display switches, AI model and instructions,
// the remote-engine switch), kept in the shell's store file "settings.json".
// Other modules keep their own keys in the same file (pane states, the
// installation identifier's mirror); this module only ever touches its own
// keys, one at a time, so theirs survive every save made here.
import { derived, get, writable, type Readable } from 'svelte/store';
import { Store } from '../../../platform/store';
import { setRemoteEngineSettingSource } from '../../../services/astrologService';
import { failureText } from '../../../shared/utils/failure';

export const SETTINGS_FILE = 'settings.json';
const MIGRATION_KEY = 'settings.migrationComplete';

export interface Settings {
  'display.showMinorObjects': boolean;
  'display.showHelpBanners': boolean;
  'display.showAstroTerminology': boolean;
  'ai.selectedModel': string;
  'ai.customInstructions': string;
  'engine.useRemoteEngine': boolean;
}

export type SettingKey = keyof Settings;
export type SettingsMap = Partial<Settings>;

export const SETTINGS_DEFAULTS: Readonly<Settings> = Object.freeze({
  'display.showMinorObjects': false,
  'display.showHelpBanners': true,
  'display.showAstroTerminology': true,
  'ai.selectedModel': 'openai/gpt-5.2',
  'ai.customInstructions': '',
  'engine.useRemoteEngine': false,
});

const SETTING_KEYS = Object.keys(SETTINGS_DEFAULTS) as SettingKey[];

// Preferences the pages once kept in web storage, and where they live now.
const LEGACY_ENTRIES: ReadonlyArray<[string, SettingKey]> = [
  ['minorObjectsEnabled', 'display.showMinorObjects'],
  ['helpBannersEnabled', 'display.showHelpBanners'],
];

// ---- state ----

const map = writable<SettingsMap>({});
let storeHandle: Store | null = null;
let initialized = false;
let initRun: Promise<void> | null = null;
// Why the file could not be used; kept so every later save can say so
// instead of quietly writing over a file the shell could not read.
let loadFailure: unknown = null;

// What the user must hear of the file at start: the copy the shell kept of an
// unreadable one (the settings then start from their defaults), or why the
// file could not be opened at all. Without it the defaults look like theirs.
export type SettingsFileNotice = { keptAside: string } | { failure: string };
const keptAsideName = writable<string | null>(null);
const openFailure = writable<string | null>(null);
const noticeDismissed = writable(false);
export const settingsFileNotice: Readable<SettingsFileNotice | null> = derived(
  [keptAsideName, openFailure, noticeDismissed],
  ([name, failure, dismissed]) =>
    dismissed ? null : name !== null ? { keptAside: name } : failure !== null ? { failure } : null,
);

/** Hides the notice about the settings file for the rest of this run. */
export function dismissSettingsFileNotice(): void {
  noticeDismissed.set(true);
}

async function readKeptAside(store: Store): Promise<void> {
  try {
    keptAsideName.set(await store.keptAside());
  } catch (err) {
    console.warn('Could not ask whether the settings file was kept aside:', err);
  }
}

function valueOf<K extends SettingKey>(settings: SettingsMap, key: K): Settings[K] {
  const v = settings[key];
  return v === undefined ? SETTINGS_DEFAULTS[key] : (v as Settings[K]);
}

function setting<K extends SettingKey>(key: K): Readable<Settings[K]> {
  return derived(map, (settings) => valueOf(settings, key));
}

export const showMinorObjects = setting('display.showMinorObjects');
export const showHelpBanners = setting('display.showHelpBanners');
export const showAstroTerminology = setting('display.showAstroTerminology');
export const selectedModel = setting('ai.selectedModel');
export const useRemoteEngine = setting('engine.useRemoteEngine');

// ---- helpers ----


function legacyEntry(name: string): string | null {
  try {
    const storage = (globalThis as { localStorage?: Storage }).localStorage;
    return storage ? storage.getItem(name) : null;
  } catch {
    // Web storage turned off: there is nothing to import.
    return null;
  }
}

async function importLegacyPreferences(store: Store): Promise<void> {
  if ((await store.get<unknown>(MIGRATION_KEY)) === true) return;
  for (const [entry, key] of LEGACY_ENTRIES) {
    const text = legacyEntry(entry);
    if (text !== null) await store.set(key, text === 'true');
  }
  await store.set(MIGRATION_KEY, true);
  await store.save();
}

// A value of the wrong kind (say the text "false" for a switch) would read as
// its opposite; it is ignored for this run and left in the file as it is.
function accepted(key: SettingKey, value: unknown): boolean {
  return value !== undefined && value !== null && typeof value === typeof SETTINGS_DEFAULTS[key];
}

async function load(): Promise<void> {
  try {
    const store = await Store.load(SETTINGS_FILE);
    await readKeptAside(store);
    await importLegacyPreferences(store);
    const next: SettingsMap = {};
    for (const key of SETTING_KEYS) {
      const stored = await store.get<unknown>(key);
      (next as Record<string, unknown>)[key] = accepted(key, stored) ? stored : SETTINGS_DEFAULTS[key];
    }
    storeHandle = store;
    map.set(next);
  } catch (err) {
    console.error('Failed to initialize settings store:', err);
    storeHandle = null;
    loadFailure = err;
    openFailure.set(failureText(err));
    map.set({ ...SETTINGS_DEFAULTS });
  }
  initialized = true;
}

// ---- operations ----

/** Loads the stored settings once per page life; concurrent callers share the one load. */
function init(): Promise<void> {
  if (initialized) return Promise.resolve();
  initRun ??= load();
  return initRun;
}

/** Changes a setting at once in memory, then writes it through; a failed write is raised. */
async function setSetting<K extends SettingKey>(key: K, value: Settings[K]): Promise<void> {
  await init();
  map.update((settings) => ({ ...settings, [key]: value }));
  try {
    if (!storeHandle)
      throw new Error(
        `${SETTINGS_FILE} could not be read at start-up (${failureText(loadFailure)}); ` +
          'the file was left unchanged and this change lasts only until the application closes',
        { cause: loadFailure },
      );
    await storeHandle.set(key, value);
    await storeHandle.save();
  } catch (err) {
    console.error(`Failed to save setting ${key}:`, err);
    throw err;
  }
}

async function getSetting<K extends SettingKey>(key: K): Promise<Settings[K]> {
  await init();
  return valueOf(get(map), key);
}

export const settingsStore = {
  init,
  setSetting,
  getSetting,
  /** The listener gets the whole settings map now and after every change. */
  subscribe: map.subscribe,
};

// The command router asks this store, rather than the file, whether to use
// the remote engine, so a switch flipped on the settings page applies at once.
setRemoteEngineSettingSource(() => getSetting('engine.useRemoteEngine'));
