// The user's people and events, kept in the shell's store file "nimbrel.dat"
// and mirrored here as reactive values every page reads. Records are kept as
// plain JSON objects: keys this module does not know (written by other pages
// or by newer versions) travel through every read and write untouched.
import { derived, get, writable } from 'svelte/store';
import { invoke } from '../../../platform/bridge';
import { Store } from '../../../platform/store';
import { getLocalTimezone, validateTimezone } from '../../../shared/utils/timezone';
import { failureText } from '../../../shared/utils/failure';

export const STORE_FILE = 'nimbrel.dat';
/**
 * The sort order and the selection, in a small file of their own: a pick in
 * the chooser then writes a few bytes, not the whole list of people. Older
 * versions kept them in the people file, where they are still read from
 * until this file holds them.
 */
export const PREFERENCES_FILE = 'people_settings.json';
const RECORDS_KEY = 'birth_data_records';
const SETTINGS_KEY = 'birth_data_settings';

export type SortOrder = 'age_desc' | 'age_asc' | 'name_asc' | 'name_desc';

/** The sort orders as the pages offer them, in their order. */
export const SORT_OPTIONS: readonly (readonly [SortOrder, string])[] = [
  ['age_desc', 'Age (Oldest First)'],
  ['age_asc', 'Age (Youngest First)'],
  ['name_asc', 'Name (A-Z)'],
  ['name_desc', 'Name (Z-A)'],
];

export interface MigrationNote {
  type: string;
  timestamp: string;
  from?: string;
  to?: string;
  note?: string;
  original?: string;
  error?: string;
  [key: string]: unknown;
}

interface BirthDataFields {
  id: string;
  name: string;
  sex: string;
  date: string;
  time: string;
  timeUnknown?: boolean;
  city: string;
  country: string;
  latitude: number;
  longitude: number;
  timezone: string;
  display_timezone?: string;
  favorite?: boolean;
  utc_date?: string;
  utc_time?: string;
  created_at: string;
  updated_at: string;
  _migration_notes?: MigrationNote[];
  _needs_timezone_update?: boolean;
}

export interface BirthDataRecord extends BirthDataFields {
  [key: string]: unknown;
}

export type NewBirthData = Omit<BirthDataFields, 'id' | 'created_at' | 'updated_at' | 'timezone'> & {
  timezone?: string;
  [key: string]: unknown;
};

interface StoredSettings {
  sortPreference?: string;
  selectedBirthDataId?: string | null;
  lastUpdated?: string;
}

interface DisplayZoneMigration {
  migrated_count: number;
  records: Record<string, unknown>[];
  local_timezone: string;
}

// ---- reactive values ----

const records = writable<BirthDataRecord[]>([]);
export const selectedBirthDataId = writable<string | null>(null);
const loadingCount = writable(0);
export const isLoading = derived(loadingCount, (n) => n > 0);
export const isInitialized = writable(false);
/** Why the last start could not read the people list, or null; an empty list is then not the truth. */
export const birthDataLoadError = writable<string | null>(null);
// The copy the shell kept of an unreadable people file, and the one the user
// has already been told about in this run.
const keptAsideName = writable<string | null>(null);
const dismissedKeptAside = writable<string | null>(null);
const keptRecordsList = writable<KeptRecord[]>([]);
/** The kept copy of an unreadable people file the user has not dismissed yet, or null. */
export const peopleFileKeptAside = derived([keptAsideName, dismissedKeptAside, keptRecordsList], ([name, dismissed, kept]) =>
  name !== null && name !== dismissed && kept.length === 0 ? name : null,
);

/** A record of a readable people file that could not be read and was kept aside. */
export interface KeptRecord {
  /** Its place in the stored list, from 1. */
  position: number;
  id: string;
  name: string;
  /** What could not be read: "a number out of range", ... */
  why: string;
}
/**
 * The records of a readable people file kept aside (every other person was
 * loaded) and the copy of the file that holds them, until the user dismisses
 * the notice; null when there are none.
 */
export const peopleRecordsKeptAside = derived(
  [keptAsideName, dismissedKeptAside, keptRecordsList],
  ([name, dismissed, kept]) => (name !== null && name !== dismissed && kept.length > 0 ? { file: name, records: kept } : null),
);
export const sortPreference = writable<string>('age_desc');
export const birthDataRecords = derived([records, sortPreference], ([list, order]) =>
  sortBirthDataByAge(list, order),
);
export const selectedBirthData = derived(
  [birthDataRecords, selectedBirthDataId],
  ([list, id]) => (id === null ? null : (list.find((r) => r.id === id) ?? null)),
);

// Preferences are not written until the stored ones have been restored, so
// the initial values never overwrite what the user chose last time.
let suppressPreferenceSaves = true;
let preferenceSubscriptions = false;

// ---- helpers ----

/** Raised when the stored list is not a list of records; the file is left alone. */
export class CorruptStoreError extends Error {
  constructor(detail: string) {
    super(`The people list in ${STORE_FILE} is unreadable (${detail}); it was left unchanged`);
    this.name = 'CorruptStoreError';
  }
}


function now(): string {
  return new Date().toISOString();
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

async function withLoading<T>(run: () => Promise<T>): Promise<T> {
  loadingCount.update((n) => n + 1);
  try {
    return await run();
  } finally {
    loadingCount.update((n) => n - 1);
  }
}

const handles = new Map<string, Promise<Store>>();

// Opened once; a failed open is not remembered, so a later call can succeed
// once the user has dealt with the file. The shell refuses to open a file it
// cannot parse, which is what keeps a damaged file from being overwritten.
function openFile(name: string): Promise<Store> {
  let handle = handles.get(name);
  if (!handle) {
    handle = Store.load(name);
    handles.set(name, handle);
    handle.catch(() => {
      handles.delete(name);
    });
  }
  return handle;
}

function openStore(): Promise<Store> {
  return openFile(STORE_FILE);
}

/**
 * Which of the records sharing its id `record` is in the list in memory (0
 * for the first): two records with one id are told apart by their place
 * among themselves. Taken when the user acts, before anything is read
 * again; a record of a list since read again is found by its content.
 */
function occurrence(record: BirthDataRecord | undefined): number {
  if (!record) return 0;
  const twins = get(records).filter((r) => r.id === record.id);
  let nth = twins.indexOf(record);
  if (nth < 0) {
    const text = JSON.stringify(record);
    nth = twins.findIndex((r) => JSON.stringify(r) === text);
  }
  return Math.max(0, nth);
}

/** Where the `nth` record with id `id` stands in `list`, a list read afresh, or -1. */
function storedIndex(list: BirthDataRecord[], id: string, nth = 0): number {
  for (let i = 0; i < list.length; i++) {
    if (list[i].id !== id) continue;
    if (nth === 0) return i;
    nth -= 1;
  }
  return -1;
}

async function readRecords(store: Store): Promise<BirthDataRecord[]> {
  const value = await store.get<unknown>(RECORDS_KEY);
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw new CorruptStoreError(`"${RECORDS_KEY}" is not a list`);
  if (!value.every(isPlainObject)) throw new CorruptStoreError(`"${RECORDS_KEY}" holds a non-record entry`);
  return value as BirthDataRecord[];
}

async function writeRecords(store: Store, list: BirthDataRecord[]): Promise<void> {
  await store.set(RECORDS_KEY, list);
  await store.save();
}

function appendNote(record: BirthDataRecord, note: MigrationNote): void {
  const existing = record._migration_notes as unknown;
  // Existing notes are carried over as the very objects that were stored.
  if (Array.isArray(existing)) record._migration_notes = [...existing, note];
  else if (existing === undefined || existing === null) record._migration_notes = [note];
}

// ---- ages and sorting ----

/** " [Event]" and " [Time Unknown]", as a record's entry in a person list shows them. */
export function recordMarks(record: { sex?: unknown; timeUnknown?: unknown; time_unknown?: unknown }): string {
  let marks = '';
  if (record.sex === 'event') marks += ' [Event]';
  if (record.timeUnknown === true || record.time_unknown === true) marks += ' [Time Unknown]';
  return marks;
}

export function calculateAge(date: string): number {
  const m = typeof date === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim()) : null;
  if (!m) return 0;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const check = new Date(Date.UTC(year, month - 1, day));
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day)
    return 0;
  const today = new Date();
  const tm = today.getMonth() + 1;
  const td = today.getDate();
  let age = today.getFullYear() - year;
  if (tm < month || (tm === month && td < day)) age -= 1;
  return Math.max(0, age);
}

export function sortBirthDataByAge<T extends { date?: unknown; name?: unknown }>(
  list: T[],
  order: string = 'age_desc',
): T[] {
  const copy = [...list];
  // Each key is worked out once per record, not once per comparison: with
  // thousands of people the comparisons number ten times the records.
  const keyed = (key: (r: T) => number | string) => copy.map((r, i) => ({ r, k: key(r), i }));
  const unwrap = (entries: { r: T }[]) => entries.map((e) => e.r);
  const age = (r: T) => calculateAge(typeof r.date === 'string' ? r.date : '');
  const name = (r: T) => (typeof r.name === 'string' ? r.name : '').toLowerCase();
  const collator = new Intl.Collator();
  switch (order) {
    case 'age_desc':
      return unwrap(keyed(age).sort((a, b) => (b.k as number) - (a.k as number) || a.i - b.i));
    case 'age_asc':
      return unwrap(keyed(age).sort((a, b) => (a.k as number) - (b.k as number) || a.i - b.i));
    case 'name_asc':
      return unwrap(keyed(name).sort((a, b) => collator.compare(a.k as string, b.k as string) || a.i - b.i));
    case 'name_desc':
      return unwrap(keyed(name).sort((a, b) => collator.compare(b.k as string, a.k as string) || a.i - b.i));
    default:
      return copy;
  }
}

// ---- legacy zone pass ----

/** The local rule for an engine-style zone: not region/city and not plain UTC/GMT. */
export function looksLegacyZone(zone: string): boolean {
  return zone !== '' && !zone.includes('/') && zone !== 'UTC' && zone !== 'GMT';
}

/**
 * The native answer of `is_legacy_timezone_format` for each distinct zone
 * text of `zones` (null where the call failed). People share few zones, so
 * thousands of records make a handful of calls, and the calls go out
 * together rather than one after another.
 */
export async function legacyZoneAnswers(zones: Iterable<unknown>): Promise<Map<string, boolean | null>> {
  const distinct = [...new Set([...zones].filter((z): z is string => typeof z === 'string' && z !== ''))];
  const answers = await Promise.all(
    distinct.map(async (zone) => {
      try {
        return (await invoke<boolean>('is_legacy_timezone_format', { timezone: zone })) === true;
      } catch {
        return null;
      }
    }),
  );
  return new Map(distinct.map((zone, i) => [zone, answers[i]]));
}

// True when an earlier load already recorded that this very zone text could
// not be converted; repeating the note on every load only buries the history.
function alreadyReportedFailure(record: BirthDataRecord, original: unknown): boolean {
  const notes = record._migration_notes as unknown;
  if (!Array.isArray(notes)) return false;
  return notes.some(
    (n) =>
      isPlainObject(n) &&
      (n.type === 'timezone_conversion_failed' || n.type === 'timezone_conversion_error') &&
      n.original === original,
  );
}

export async function migrateLegacyTimezones(list: BirthDataRecord[]): Promise<BirthDataRecord[]> {
  let anyChanged = false;
  const result: BirthDataRecord[] = [];
  const answers = await legacyZoneAnswers(
    list.map((r) => (typeof r.timezone === 'string' && r.timezone !== '' ? r.timezone : '0')),
  );
  const isLegacyZone = (zone: string) => answers.get(zone) ?? looksLegacyZone(zone);
  // One conversion per distinct legacy zone text, however many records have it.
  const conversions = new Map<string, Promise<unknown>>();
  const convert = (zone: string): Promise<unknown> => {
    let pending = conversions.get(zone);
    if (!pending) {
      pending = invoke<string | null>('convert_legacy_timezone', { legacyTimezone: zone });
      conversions.set(zone, pending);
    }
    return pending;
  };
  for (const stored of list) {
    const record: BirthDataRecord = { ...stored };
    const original = stored.timezone as unknown;
    let changed = false;
    if (typeof record.timezone !== 'string' || record.timezone === '') {
      record.timezone = '0';
      changed = true;
    }
    if (record.favorite === undefined || record.favorite === null) {
      record.favorite = false;
      changed = true;
    }
    if (isLegacyZone(record.timezone)) {
      let converted: unknown = null;
      try {
        converted = await convert(record.timezone);
      } catch {
        converted = null;
      }
      const stamp = now();
      let failure: MigrationNote | null = null;
      try {
        if (typeof converted === 'string' && converted !== '') {
          const note: MigrationNote = { type: 'timezone_conversion', to: converted, timestamp: stamp };
          if (original !== undefined) note.from = original as string;
          record.timezone = converted;
          record.updated_at = stamp;
          // The flag described a zone that no longer is the record's.
          delete record._needs_timezone_update;
          appendNote(record, note);
          changed = true;
        } else if (converted === null || converted === undefined || converted === '') {
          failure = { type: 'timezone_conversion_failed', original: original as string, timestamp: stamp };
        } else {
          throw new Error(`unexpected conversion result ${JSON.stringify(converted)}`);
        }
      } catch (err) {
        failure = {
          type: 'timezone_conversion_error',
          original: original as string,
          error: failureText(err),
          timestamp: stamp,
        };
      }
      if (failure) {
        if (record._needs_timezone_update !== true) {
          record._needs_timezone_update = true;
          changed = true;
        }
        if (!alreadyReportedFailure(record, original)) {
          appendNote(record, failure);
          changed = true;
        }
      }
    }
    if (changed) anyChanged = true;
    result.push(changed ? record : stored);
  }
  if (anyChanged) {
    try {
      const store = await openStore();
      await writeRecords(store, result);
    } catch (err) {
      console.error('Failed to save migrated birth data:', err);
    }
  }
  return result;
}

// ---- operations ----

export async function getAllBirthData(): Promise<BirthDataRecord[]> {
  return withLoading(async () => {
    try {
      const store = await openStore();
      const list = await migrateLegacyTimezones(await readRecords(store));
      records.set(list);
      return list;
    } catch (err) {
      console.error('Failed to load birth data:', err);
      throw new Error(`Failed to load birth data: ${failureText(err)}`);
    }
  });
}

export async function saveBirthData(fields: NewBirthData): Promise<BirthDataRecord> {
  return withLoading(async () => {
    try {
      const store = await openStore();
      const stamp = now();
      // The id is always fresh: a caller handing over a copied record must
      // not end up with two records sharing one id.
      const record: BirthDataRecord = {
        ...fields,
        id: crypto.randomUUID(),
        timezone: fields.timezone || '0',
        display_timezone: fields.display_timezone || getLocalTimezone(),
        created_at: stamp,
        updated_at: stamp,
      };
      const list = [...(await readRecords(store)), record];
      await writeRecords(store, list);
      records.set(list);
      selectedBirthDataId.set(record.id);
      return record;
    } catch (err) {
      console.error('Failed to save birth data:', err);
      throw new Error(`Failed to save birth data: ${failureText(err)}`);
    }
  });
}

/** `record`: the listed record the change is for, when two records may share its id. */
export async function updateBirthData(
  changes: Partial<BirthDataRecord> & { id: string },
  record?: BirthDataRecord,
): Promise<BirthDataRecord> {
  const nth = occurrence(record);
  return withLoading(async () => {
    if (!changes || !changes.id) throw new Error('Birth data record must have an ID for updates');
    let list: BirthDataRecord[];
    let store: Store;
    try {
      store = await openStore();
      list = await readRecords(store);
    } catch (err) {
      console.error('Failed to update birth data:', err);
      throw new Error(`Failed to update birth data: ${failureText(err)}`);
    }
    const index = storedIndex(list, changes.id, nth);
    if (index < 0) throw new Error(`Birth data record with ID ${changes.id} not found`);
    const stored = list[index];
    // An edit that does not carry a zone keeps the record's own.
    const timezone =
      (typeof changes.timezone === 'string' && changes.timezone !== '' ? changes.timezone : undefined) ??
      (typeof stored.timezone === 'string' && stored.timezone !== '' ? stored.timezone : '0');
    const updated: BirthDataRecord = {
      ...stored,
      ...changes,
      id: stored.id,
      created_at: stored.created_at,
      timezone,
      updated_at: now(),
    };
    const next = [...list];
    next[index] = updated;
    try {
      await writeRecords(store, next);
    } catch (err) {
      console.error('Failed to update birth data:', err);
      throw new Error(`Failed to update birth data: ${failureText(err)}`);
    }
    records.set(next);
    selectedBirthDataId.set(updated.id);
    return updated;
  });
}

/** `record`: the listed record to delete, when two records may share its id; only it goes. */
export async function deleteBirthData(id: string, record?: BirthDataRecord): Promise<true> {
  const nth = occurrence(record);
  return withLoading(async () => {
    if (!id) throw new Error('Birth data ID is required for deletion');
    let store: Store;
    try {
      store = await openStore();
    } catch (err) {
      console.error('Failed to open the store for deletion:', err);
      throw new Error('Failed to initialize store. Please check your application settings.');
    }
    let list: BirthDataRecord[];
    try {
      list = await readRecords(store);
    } catch (err) {
      console.error('Failed to read birth data for deletion:', err);
      throw new Error('Failed to read birth data from storage. The storage file may be corrupted.');
    }
    const index = storedIndex(list, id, nth);
    if (index < 0) throw new Error('Birth data record not found. It may have already been deleted.');
    const next = list.filter((_, i) => i !== index);
    try {
      await writeRecords(store, next);
    } catch (err) {
      console.error('Failed to save after deletion:', err);
      throw new Error('Failed to save changes to storage. Please check file permissions.');
    }
    records.set(next);
    if (get(selectedBirthDataId) === id && !next.some((r) => r.id === id)) selectedBirthDataId.set(null);
    return true as const;
  });
}

/**
 * Gives `record`, one of several records sharing one id, an id of its own,
 * keeping everything else it holds; the others keep the shared id.
 */
export async function giveNewId(record: BirthDataRecord): Promise<BirthDataRecord> {
  const nth = occurrence(record);
  return withLoading(async () => {
    try {
      const store = await openStore();
      const list = await readRecords(store);
      const index = storedIndex(list, record.id, nth);
      if (index < 0) throw new Error(`Birth data record with ID ${record.id} not found`);
      const renewed: BirthDataRecord = { ...list[index], id: crypto.randomUUID(), updated_at: now() };
      const next = [...list];
      next[index] = renewed;
      await writeRecords(store, next);
      records.set(next);
      return renewed;
    } catch (err) {
      console.error('Failed to give the record a new id:', err);
      throw new Error(`Failed to update birth data: ${failureText(err)}`);
    }
  });
}

/** The ids that more than one record of `list` holds. */
export function sharedIds(list: readonly { id?: unknown }[]): ReadonlySet<string> {
  const seen = new Set<string>();
  const shared = new Set<string>();
  for (const r of list) {
    if (typeof r.id !== 'string') continue;
    if (seen.has(r.id)) shared.add(r.id);
    seen.add(r.id);
  }
  return shared;
}

export async function updateDisplayTimezone(id: string, zone: string): Promise<void> {
  return withLoading(async () => {
    try {
      if (typeof id !== 'string' || id === '') throw new Error('Invalid person ID provided');
      if (typeof zone !== 'string' || zone === '') throw new Error('Invalid timezone provided');
      if (!validateTimezone(zone)) throw new Error(`Invalid IANA timezone identifier: ${zone}`);
      let store: Store;
      try {
        store = await openStore();
      } catch (err) {
        console.error('Failed to open the store:', err);
        throw new Error('Failed to initialize store');
      }
      const list = await readRecords(store);
      const index = list.findIndex((r) => r.id === id);
      if (index < 0) throw new Error(`Birth data record with ID ${id} not found`);
      const next = [...list];
      next[index] = { ...list[index], display_timezone: zone, updated_at: now() };
      await writeRecords(store, next);
      records.set(next);
    } catch (err) {
      console.error('Failed to update display timezone:', err);
      throw err;
    }
  });
}

// ---- display-zone pass ----

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

function optionalText(v: unknown): string | undefined {
  return typeof v === 'string' ? v : undefined;
}

// The native command reads records strictly: every note needs `to` and
// `note`, and unknown keys are dropped. It is handed a copy in its own shape;
// only what it adds is taken back, so the stored record loses nothing.
function toCommandRecord(r: BirthDataRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {
    id: text(r.id),
    name: text(r.name),
    sex: text(r.sex),
    date: text(r.date),
    time: text(r.time),
    city: text(r.city),
    country: text(r.country),
    latitude: typeof r.latitude === 'number' ? r.latitude : Number(r.latitude) || 0,
    longitude: typeof r.longitude === 'number' ? r.longitude : Number(r.longitude) || 0,
    timezone: text(r.timezone),
    created_at: text(r.created_at),
    updated_at: text(r.updated_at),
  };
  for (const key of ['display_timezone', 'utc_date', 'utc_time'] as const) {
    const v = optionalText(r[key]);
    if (v !== undefined) out[key] = v;
  }
  const notes = r._migration_notes as unknown;
  if (Array.isArray(notes)) {
    out._migration_notes = notes.map((n) => {
      const note = isPlainObject(n) ? n : {};
      const shaped: Record<string, unknown> = {
        type: text(note.type),
        timestamp: text(note.timestamp),
        to: text(note.to),
        note: text(note.note),
      };
      if (typeof note.from === 'string') shaped.from = note.from;
      return shaped;
    });
  }
  return out;
}

/**
 * `loaded`: the list just read and brought up to date by the legacy pass,
 * which is what the file holds; without it the list is read from the file.
 */
export async function migrateDisplayTimezone(loaded?: BirthDataRecord[]): Promise<void> {
  let store: Store;
  try {
    store = await openStore();
  } catch {
    console.warn('Failed to initialize store for display_timezone migration');
    return;
  }
  try {
    // Read once at start-up, not twice: the list crosses from the shell whole.
    const stored = loaded ?? (await readRecords(store));
    if (stored.length === 0) {
      console.log('No birth data records to migrate');
      return;
    }
    // Only the records without a display zone can change, and the list
    // crosses to the shell and back: with thousands of people the whole list
    // held the window for a second; those already migrated stay here.
    const result = await invoke<DisplayZoneMigration>('migrate_birth_data_display_timezone', {
      records: stored.filter((r) => typeof r.display_timezone !== 'string').map(toCommandRecord),
    });
    console.log(`✅ Display timezone migration complete: ${result.migrated_count} records migrated`);
    console.log(`   Local timezone: ${result.local_timezone}`);
    if (!(result.migrated_count > 0)) return;
    const returned = new Map<unknown, Record<string, unknown>>();
    for (const r of result.records ?? []) if (isPlainObject(r)) returned.set(r.id, r);
    const next = stored.map((record) => {
      if (typeof record.display_timezone === 'string') return record;
      const migrated = returned.get(record.id);
      if (!migrated || typeof migrated.display_timezone !== 'string') return record;
      const merged: BirthDataRecord = {
        ...record,
        display_timezone: migrated.display_timezone,
        updated_at: text(migrated.updated_at) || record.updated_at,
      };
      // The command echoes the notes it was given, then appends its own.
      const storedNotes = record._migration_notes as unknown;
      const returnedNotes = Array.isArray(migrated._migration_notes) ? migrated._migration_notes : [];
      if (Array.isArray(storedNotes))
        merged._migration_notes = [...storedNotes, ...returnedNotes.slice(storedNotes.length)];
      else if (storedNotes === undefined || storedNotes === null) merged._migration_notes = returnedNotes;
      return merged;
    });
    await writeRecords(store, next);
    records.set(next);
    console.log(`   Persisted ${result.migrated_count} migrated records to store`);
  } catch (err) {
    console.error('Error during display_timezone migration:', err);
  }
}

// ---- start-up and preferences ----

/** Hides the notice about the kept copy for the rest of this run. */
export function dismissKeptAsideNotice(): void {
  dismissedKeptAside.set(get(keptAsideName));
}

// The shell starts an unreadable file empty and keeps the old one under
// another name; the user must hear of it, or the empty list looks like theirs.
async function readKeptAside(store: Store): Promise<void> {
  try {
    // A shell that cannot name kept values still names the copy.
    const [name, values] = await Promise.all([
      store.keptAside(),
      store.keptValues().catch((err) => {
        console.warn('Could not ask which people were kept aside:', err);
        return [];
      }),
    ]);
    keptRecordsList.set(
      values
        .filter((v) => v.key === RECORDS_KEY && v.index !== null)
        .map((v) => ({ position: (v.index ?? 0) + 1, id: v.id, name: v.name, why: v.why })),
    );
    keptAsideName.set(name);
  } catch (err) {
    console.warn('Could not ask whether the people file was kept aside:', err);
  }
}

// A start asked for while one runs joins it: the page starts the store before
// its first screen and the person chooser asks again when it mounts.
let starting: Promise<true> | null = null;

export function initializeBirthDataUI(): Promise<true> {
  starting ??= startBirthDataUI().finally(() => {
    starting = null;
  });
  return starting;
}

// The preferences' own file, or the people file of an older version.
async function readPreferences(people: Promise<Store>): Promise<unknown> {
  try {
    const own = await (await openFile(PREFERENCES_FILE)).get<unknown>(SETTINGS_KEY);
    if (own !== undefined) return own;
  } catch (err) {
    console.warn(`Could not read ${PREFERENCES_FILE}:`, err);
  }
  return (await people).get<unknown>(SETTINGS_KEY);
}

async function startBirthDataUI(): Promise<true> {
  suppressPreferenceSaves = true;
  isInitialized.set(false);
  try {
    // Each read crosses to the shell and back, and the first screen waits
    // for all of them: the kept-aside question and the saved preferences
    // do not depend on the records, so they are asked alongside them.
    const opened = openStore();
    // A store that does not open fails the records' read below, with its reason.
    const keptAside = opened.then(readKeptAside, () => {});
    const preferences = readPreferences(opened);
    preferences.catch(() => {}); // awaited below unless the records fail first
    const loaded = await getAllBirthData();
    birthDataLoadError.set(null);
    await migrateDisplayTimezone(loaded);
    await keptAside;
    const raw = await preferences;
    const settings: StoredSettings = isPlainObject(raw) ? (raw as StoredSettings) : {};
    if (typeof settings.sortPreference === 'string' && settings.sortPreference !== '')
      sortPreference.set(settings.sortPreference);
    const wanted = settings.selectedBirthDataId;
    const exists = typeof wanted === 'string' && get(records).some((r) => r.id === wanted);
    selectedBirthDataId.set(exists ? wanted : null);
    isInitialized.set(true);
    if (!preferenceSubscriptions) {
      preferenceSubscriptions = true;
      sortPreference.subscribe(() => void saveUserPreferences());
      selectedBirthDataId.subscribe(() => void saveUserPreferences());
    }
    suppressPreferenceSaves = false;
    return true;
  } catch (err) {
    console.error('Failed to initialize birth data:', err);
    birthDataLoadError.set(failureText(err));
    isInitialized.set(true);
    suppressPreferenceSaves = false;
    throw err;
  }
}

export async function saveUserPreferences(): Promise<void> {
  if (suppressPreferenceSaves) return;
  try {
    const store = await openFile(PREFERENCES_FILE);
    await store.set(SETTINGS_KEY, {
      sortPreference: get(sortPreference),
      selectedBirthDataId: get(selectedBirthDataId),
      lastUpdated: now(),
    });
    await store.save();
  } catch (err) {
    console.error('Failed to save user preferences:', err);
  }
}
