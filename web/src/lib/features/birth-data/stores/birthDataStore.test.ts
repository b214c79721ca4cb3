import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';

type Mod = typeof import('./birthDataStore');
type Handler = (args: Record<string, unknown>) => unknown;

// A fake window shell: the key-value store file in memory plus the native commands.
function fakeShell(opts: { file?: Record<string, unknown>; openError?: string; keptAside?: Record<string, string>; fail?: Record<string, string>; commands?: Record<string, Handler> } = {}) {
  const shell = installFakeShell({ files: { 'nimbrel.dat': opts.file ?? {} }, openError: opts.openError, keptAside: opts.keptAside, fail: opts.fail, commands: opts.commands });
  return { ...shell, file: shell.file('nimbrel.dat') };
}

const legacyCommands: Record<string, Handler> = {
  is_legacy_timezone_format: ({ timezone }) => !String(timezone).includes('/') && timezone !== 'UTC',
  convert_legacy_timezone: ({ legacyTimezone }) =>
    ({ '5W': 'America/New_York', '0': 'UTC' } as Record<string, string>)[legacyTimezone as string] ?? null,
};

function rec(over: Record<string, unknown> = {}) {
  return {
    id: 'a', name: 'Ann', sex: 'female', date: '1980-01-01', time: '12:00', timeUnknown: false,
    city: 'X', country: 'US', latitude: 1, longitude: 2, timezone: 'Europe/Paris',
    display_timezone: 'Europe/Paris', favorite: false, created_at: 'c', updated_at: 'u', ...over,
  };
}

let m: Mod;
beforeEach(async () => {
  vi.resetModules();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  m = await import('./birthDataStore');
});
afterEach(() => vi.restoreAllMocks());

describe('calculateAge and sorting', () => {
  const today = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  const y = today.getFullYear();

  it.each([
    [`${y - 30}-01-01`, 30],
    [`${y - 30}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`, 30],
    ['not a date', 0],
    ['2001-02-30', 0],
    [`${y + 2}-01-01`, 0],
  ])('calculateAge(%s) = %i', (date, age) => {
    expect(m.calculateAge(date)).toBe(age);
  });

  it('gives one year less when the birthday is still to come this year', () => {
    vi.useFakeTimers({ now: new Date(2026, 5, 15, 12) });
    try {
      expect(m.calculateAge('2000-06-16')).toBe(25);
      expect(m.calculateAge('2000-06-15')).toBe(26);
    } finally {
      vi.useRealTimers();
    }
  });

  const list = [
    { id: '1', name: 'bob', date: '1990-03-01' },
    { id: '2', name: 'Alice', date: '1970-03-01' },
    { id: '3', name: 'BOB', date: '2010-03-01' },
    { id: '4', name: 'carl', date: '1970-03-02' },
  ];
  it.each([
    ['age_desc', ['2', '4', '1', '3']],
    ['age_asc', ['3', '1', '2', '4']],
    ['name_asc', ['2', '1', '3', '4']],
    ['name_desc', ['4', '1', '3', '2']],
    ['other', ['1', '2', '3', '4']],
  ])('sorts by %s, ties in stored order, as a copy', (order, ids) => {
    vi.useFakeTimers({ now: new Date(2026, 5, 15, 12) });
    try {
      const sorted = m.sortBirthDataByAge(list, order);
      expect(sorted.map((r) => r.id)).toEqual(ids);
      expect(sorted).not.toBe(list);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('loading and the legacy zone pass', () => {
  it('yields an empty list from an empty file and skips the display-zone command', async () => {
    const shell = fakeShell({ commands: legacyCommands });
    await m.initializeBirthDataUI();
    expect(get(m.birthDataRecords)).toEqual([]);
    expect(shell.invoke.mock.calls.some(([c]) => c === 'migrate_birth_data_display_timezone')).toBe(false);
    expect(get(m.isInitialized)).toBe(true);
  });

  it('fills favorite and rewrites the list once', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec({ favorite: undefined })] }, commands: legacyCommands });
    const [first] = await m.getAllBirthData();
    expect(first.favorite).toBe(false);
    await m.getAllBirthData();
    expect(shell.saved).toHaveLength(1);
  });

  it('converts a legacy zone with one note, and a missing zone to UTC with no from', async () => {
    const notes = [{ type: 'old', timestamp: 't', extra: { keep: 1 } }];
    const shell = fakeShell({
      file: { birth_data_records: [rec({ timezone: '5W', _migration_notes: notes, custom: 'x' }), rec({ id: 'b', timezone: undefined })] },
      commands: legacyCommands,
    });
    await m.getAllBirthData();
    await m.getAllBirthData();
    const [a, b] = shell.file.birth_data_records as Record<string, any>[];
    expect(a.timezone).toBe('America/New_York');
    expect(a.custom).toBe('x');
    expect(a._migration_notes).toEqual([notes[0], expect.objectContaining({ type: 'timezone_conversion', from: '5W', to: 'America/New_York' })]);
    expect(b.timezone).toBe('UTC');
    expect(b._migration_notes).toHaveLength(1);
    expect('from' in b._migration_notes[0]).toBe(false);
  });

  it('notes an unconvertible zone once, not on every load', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec({ timezone: 'DT Zone 5' })] }, commands: legacyCommands });
    await m.getAllBirthData();
    await m.getAllBirthData();
    await m.getAllBirthData();
    const [a] = shell.file.birth_data_records as Record<string, any>[];
    expect(a._needs_timezone_update).toBe(true);
    expect(a._migration_notes).toEqual([expect.objectContaining({ type: 'timezone_conversion_failed', original: 'DT Zone 5' })]);
    expect(shell.saved).toHaveLength(1);
  });

  it('asks and converts once per distinct zone, the zones together, however many people share one', async () => {
    const zones = ['Europe/Paris', 'America/New_York', '5W', 'Asia/Tokyo'];
    const people = Array.from({ length: 2000 }, (_, i) => rec({ id: `p${i}`, timezone: zones[i % zones.length] }));
    let running = 0;
    let most = 0;
    const shell = fakeShell({
      file: { birth_data_records: people },
      commands: {
        ...legacyCommands,
        is_legacy_timezone_format: async (args) => {
          most = Math.max(most, ++running);
          await new Promise((resolve) => setTimeout(resolve, 5));
          running--;
          return legacyCommands.is_legacy_timezone_format(args);
        },
      },
    });
    const list = await m.getAllBirthData();
    expect(shell.calls('is_legacy_timezone_format').map((a) => a.timezone).sort()).toEqual([...zones].sort());
    expect(most).toBe(zones.length);
    // The answer of each zone reaches every record that has it.
    expect(list.filter((r) => r.timezone === 'America/New_York')).toHaveLength(1000);
    expect(shell.calls('convert_legacy_timezone')).toEqual([{ legacyTimezone: '5W' }]);
  });

  it('decides locally when the legacy check fails, and treats a failed conversion as none', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec({ timezone: '5W' }), rec({ id: 'b', timezone: 'GMT' })] }, commands: {} });
    const list = await m.getAllBirthData();
    expect(list[0]._needs_timezone_update).toBe(true);
    expect(list[0]._migration_notes?.[0].type).toBe('timezone_conversion_failed');
    expect(list[1]._migration_notes).toBeUndefined();
    expect(shell.saved).toHaveLength(1);
  });

  it('reports a store file the shell cannot read, and writes nothing', async () => {
    const shell = fakeShell({ openError: 'the store file nimbrel.dat is unreadable', commands: legacyCommands });
    await expect(m.getAllBirthData()).rejects.toThrow('Failed to load birth data: the store file nimbrel.dat is unreadable');
    await expect(m.initializeBirthDataUI()).rejects.toThrow('unreadable');
    expect(get(m.isInitialized)).toBe(true);
    expect(get(m.isLoading)).toBe(false);
    expect(shell.invoke.mock.calls.some(([c]) => c === 'plugin:store|set')).toBe(false);
  });

  it('keeps a people list that is not a list and refuses to write over it', async () => {
    const shell = fakeShell({ file: { birth_data_records: { broken: true } }, commands: legacyCommands });
    await expect(m.getAllBirthData()).rejects.toThrow(/Failed to load birth data: .*unreadable/);
    await expect(m.saveBirthData(rec() as never)).rejects.toThrow(/Failed to save birth data/);
    await expect(m.deleteBirthData('a')).rejects.toThrow('Failed to read birth data from storage. The storage file may be corrupted.');
    expect(shell.file.birth_data_records).toEqual({ broken: true });
    expect(shell.saved).toHaveLength(0);
  });
});

describe('a people file that could not be read', () => {
  const KEPT = 'nimbrel.dat.corrupt-20261216T040000Z';

  it('names the copy the shell kept until the notice is dismissed, for the rest of the run', async () => {
    const shell = fakeShell({ keptAside: { 'nimbrel.dat': KEPT }, commands: legacyCommands });
    await m.initializeBirthDataUI();
    expect(shell.calls('plugin:store|kept_aside')).toEqual([{ path: 'nimbrel.dat' }]);
    expect(get(m.birthDataRecords)).toEqual([]);
    expect(get(m.peopleFileKeptAside)).toBe(KEPT);
    m.dismissKeptAsideNotice();
    expect(get(m.peopleFileKeptAside)).toBeNull();
    await m.initializeBirthDataUI();
    expect(get(m.peopleFileKeptAside)).toBeNull();
  });

  it.each([
    ['the file was read', {}, undefined],
    ['the shell cannot say', {}, { 'plugin:store|kept_aside': 'Command plugin:store|kept_aside not allowed' }],
  ])('tells of nothing when %s, and starts as usual', async (_, keptAside, fail) => {
    fakeShell({ file: { birth_data_records: [rec()] }, keptAside, fail, commands: legacyCommands });
    await expect(m.initializeBirthDataUI()).resolves.toBe(true);
    expect(get(m.peopleFileKeptAside)).toBeNull();
    expect(get(m.birthDataRecords)).toHaveLength(1);
  });

  it('joins a start asked for while one runs, and restores the saved selection once', async () => {
    // The page starts the store before its first screen; the person chooser
    // asks again when it mounts. One start must serve both.
    const shell = fakeShell({
      file: { birth_data_records: [rec(), rec({ id: 'b' })], birth_data_settings: { selectedBirthDataId: 'b', sortPreference: 'name_asc' } },
      commands: legacyCommands,
    });
    const first = m.initializeBirthDataUI();
    const second = m.initializeBirthDataUI();
    expect(second).toBe(first);
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
    expect(shell.calls('plugin:store|kept_aside')).toHaveLength(1);
    expect(get(m.selectedBirthDataId)).toBe('b');
    expect(get(m.sortPreference)).toBe('name_asc');
    expect(shell.saved).toHaveLength(0);
    // Once it has ended, a new start reads the file again.
    await m.initializeBirthDataUI();
    expect(shell.calls('plugin:store|kept_aside')).toHaveLength(2);
  });

  it('keeps why a start failed, so an empty list is not taken for no people', async () => {
    fakeShell({ openError: 'the store file nimbrel.dat is unreadable', commands: legacyCommands });
    await expect(m.initializeBirthDataUI()).rejects.toThrow();
    expect(get(m.birthDataLoadError)).toBe('Failed to load birth data: the store file nimbrel.dat is unreadable');
    fakeShell({ commands: legacyCommands });
    await m.initializeBirthDataUI();
    expect(get(m.birthDataLoadError)).toBeNull();
  });
});

describe('writing records', () => {
  it('saves a new record with defaults, appends and selects it', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec()] } });
    const { id: _id, created_at: _c, updated_at: _u, ...fields } = rec();
    const created = await m.saveBirthData({ ...fields, id: 'a', timezone: '', display_timezone: undefined } as never);
    expect(created.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(created.timezone).toBe('0');
    expect(created.display_timezone).toBeTruthy();
    expect(created.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect((shell.file.birth_data_records as unknown[]).length).toBe(2);
    expect(get(m.selectedBirthData)?.id).toBe(created.id);
  });

  it('updates in place, keeping id, created_at, zone and keys the edit does not carry', async () => {
    const notes = [{ type: 'x', timestamp: 't', to: 'y', note: 'n', mine: 1 }];
    const shell = fakeShell({ file: { birth_data_records: [rec({ id: 'z' }), rec({ timezone: 'Asia/Tokyo', _migration_notes: notes, _needs_timezone_update: true })] } });
    const updated = await m.updateBirthData({ id: 'a', name: 'Anna', created_at: 'other' });
    expect(updated).toMatchObject({ id: 'a', name: 'Anna', created_at: 'c', timezone: 'Asia/Tokyo', display_timezone: 'Europe/Paris', _migration_notes: notes, _needs_timezone_update: true });
    expect((shell.file.birth_data_records as Record<string, unknown>[])[1]).toEqual(updated);
    expect(get(m.selectedBirthDataId)).toBe('a');
    expect((await m.updateBirthData({ id: 'a', timezone: 'Europe/Rome' })).timezone).toBe('Europe/Rome');
  });

  it.each([
    [{ name: 'x' }, 'Birth data record must have an ID for updates'],
    [{ id: 'nope' }, 'Birth data record with ID nope not found'],
  ])('refuses the update %o', async (changes, message) => {
    fakeShell({ file: { birth_data_records: [rec()] } });
    await expect(m.updateBirthData(changes as never)).rejects.toThrow(message);
  });

  it('deletes a record and clears the selection when it was selected', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec(), rec({ id: 'b' })] } });
    await m.getAllBirthData().catch(() => {});
    m.selectedBirthDataId.set('a');
    expect(await m.deleteBirthData('a')).toBe(true);
    expect(get(m.selectedBirthDataId)).toBeNull();
    expect((shell.file.birth_data_records as { id: string }[]).map((r) => r.id)).toEqual(['b']);
  });

  it.each([
    ['', {}, 'Birth data ID is required for deletion'],
    ['x', {}, 'Birth data record not found. It may have already been deleted.'],
    ['a', { openError: 'boom' }, 'Failed to initialize store. Please check your application settings.'],
  ])('refuses to delete %j', async (id, opts, message) => {
    fakeShell({ file: { birth_data_records: [rec()] }, ...opts });
    await expect(m.deleteBirthData(id)).rejects.toThrow(message);
  });

  it('changes only the display zone and updated_at', async () => {
    const shell = fakeShell({ file: { birth_data_records: [rec({ extra: [1] })] } });
    await m.updateDisplayTimezone('a', 'Asia/Tokyo');
    const [a] = shell.file.birth_data_records as Record<string, unknown>[];
    expect(a).toEqual({ ...rec({ extra: [1] }), display_timezone: 'Asia/Tokyo', updated_at: expect.stringMatching(/Z$/) });
  });

  it.each([
    ['', 'UTC', 'Invalid person ID provided'],
    ['a', '', 'Invalid timezone provided'],
    ['a', 'Mars/Base', 'Invalid IANA timezone identifier: Mars/Base'],
    ['q', 'UTC', 'Birth data record with ID q not found'],
  ])('refuses a display zone change (%j, %j)', async (id, zone, message) => {
    fakeShell({ file: { birth_data_records: [rec()] } });
    await expect(m.updateDisplayTimezone(id, zone)).rejects.toThrow(message);
  });
});

describe('start-up, preferences and the display-zone pass', () => {
  // Reads records as the native side does: strict note shape, unknown keys dropped.
  const recordKeys = ['id', 'name', 'sex', 'date', 'time', 'city', 'country', 'latitude', 'longitude', 'timezone', 'display_timezone', 'utc_date', 'utc_time', 'created_at', 'updated_at'];
  const pick = (o: Record<string, any>, keys: string[]) => Object.fromEntries(keys.filter((k) => k in o).map((k) => [k, o[k]]));
  const migrateCommand: Handler = ({ records }) => {
    const list = (records as Record<string, any>[]).map((r) => {
      const out: Record<string, any> = pick(r, recordKeys);
      if (r._migration_notes) {
        for (const n of r._migration_notes) if (typeof n.to !== 'string' || typeof n.note !== 'string') throw 'missing field to';
        out._migration_notes = r._migration_notes.map((n: Record<string, any>) => pick(n, ['type', 'timestamp', 'from', 'to', 'note']));
      }
      return out;
    });
    for (const r of list) {
      if (r.display_timezone === undefined) {
        r.display_timezone = 'Europe/Berlin';
        r.updated_at = '2026-01-01T00:00:00+00:00';
        (r._migration_notes ??= []).push({ type: 'display_timezone_added', timestamp: 't', to: 'Europe/Berlin', note: 'n' });
      }
    }
    return { migrated_count: list.filter((r) => r.display_timezone === 'Europe/Berlin').length, records: list, local_timezone: 'Europe/Berlin' };
  };

  it('adds the display zone, keeping every other stored key and note', async () => {
    const oldNote = { type: 'timezone_conversion_failed', original: 'DT Zone 5', timestamp: 't0' };
    const shell = fakeShell({
      file: { birth_data_records: [rec({ display_timezone: undefined, timeUnknown: true, _migration_notes: [oldNote], _needs_timezone_update: true, custom: 1 }), rec({ id: 'b' })] },
      commands: { ...legacyCommands, is_legacy_timezone_format: () => false, migrate_birth_data_display_timezone: migrateCommand },
    });
    await m.initializeBirthDataUI();
    // Only the record without a display zone is handed to the command.
    const sent = shell.invoke.mock.calls.filter(([c]) => c === 'migrate_birth_data_display_timezone');
    expect(sent.map(([, args]) => (args as { records: { id: string }[] }).records.map((r) => r.id))).toEqual([['a']]);
    // And the list is read from the file once for both passes.
    const reads = shell.invoke.mock.calls.filter(([c, args]) => c === 'plugin:store|get' && (args as { key?: string })?.key === 'birth_data_records');
    expect(reads).toHaveLength(1);
    const [a, b] = shell.file.birth_data_records as Record<string, any>[];
    expect(a).toMatchObject({ display_timezone: 'Europe/Berlin', timeUnknown: true, _needs_timezone_update: true, custom: 1, updated_at: '2026-01-01T00:00:00+00:00' });
    expect(a._migration_notes).toEqual([oldNote, expect.objectContaining({ type: 'display_timezone_added' })]);
    expect(b).toEqual(rec({ id: 'b' }));
  });

  it('carries on when the command fails', async () => {
    fakeShell({ file: { birth_data_records: [rec({ display_timezone: undefined })] }, commands: { ...legacyCommands, migrate_birth_data_display_timezone: () => { throw 'rejected'; } } });
    await expect(m.initializeBirthDataUI()).resolves.toBe(true);
    expect(console.error).toHaveBeenCalledWith('Error during display_timezone migration:', 'rejected');
  });

  it('restores preferences, drops a stale selection, and saves later changes only, in their own file', async () => {
    const shell = fakeShell({
      file: { birth_data_records: [rec()], birth_data_settings: { sortPreference: 'name_desc', selectedBirthDataId: 'gone', lastUpdated: 'x' } },
      commands: { ...legacyCommands, migrate_birth_data_display_timezone: migrateCommand },
    });
    await m.initializeBirthDataUI();
    expect(get(m.sortPreference)).toBe('name_desc');
    expect(get(m.selectedBirthDataId)).toBeNull();
    const peopleFile = shell.onDisk('nimbrel.dat');
    m.selectedBirthDataId.set('a');
    // A pick writes the small file, never the list of people.
    await vi.waitFor(() =>
      expect(shell.onDisk(m.PREFERENCES_FILE).birth_data_settings).toMatchObject({ sortPreference: 'name_desc', selectedBirthDataId: 'a' }),
    );
    expect(shell.onDisk('nimbrel.dat')).toEqual(peopleFile);
    expect(get(m.selectedBirthData)?.name).toBe('Ann');
  });

  it('takes the preferences of their own file over those an older version left in the people file', async () => {
    installFakeShell({
      files: {
        'nimbrel.dat': { birth_data_records: [rec(), rec({ id: 'b' })], birth_data_settings: { selectedBirthDataId: 'a', sortPreference: 'age_asc' } },
        'people_settings.json': { birth_data_settings: { selectedBirthDataId: 'b', sortPreference: 'name_asc' } },
      },
      commands: legacyCommands,
    });
    await m.initializeBirthDataUI();
    expect(get(m.selectedBirthDataId)).toBe('b');
    expect(get(m.sortPreference)).toBe('name_asc');
  });

  it('restores a selection whose record exists', async () => {
    fakeShell({ file: { birth_data_records: [rec()], birth_data_settings: { selectedBirthDataId: 'a' } }, commands: legacyCommands });
    await m.initializeBirthDataUI();
    expect(get(m.selectedBirthDataId)).toBe('a');
  });
});

describe('two records with one id', () => {
  const twins = () => [rec({ name: 'First' }), rec({ id: 'b', name: 'Other' }), rec({ name: 'Second', favorite: false })];

  it('are both listed and told apart: a change, a new id and a delete reach only the one meant', async () => {
    const shell = fakeShell({ file: { birth_data_records: twins() }, commands: legacyCommands });
    await m.getAllBirthData();
    expect([...m.sharedIds(get(m.birthDataRecords))]).toEqual(['a']);
    const second = () => get(m.birthDataRecords).find((r) => r.name === 'Second')!;
    const names = () => (shell.file.birth_data_records as Record<string, unknown>[]).map((r) => `${r.id}:${r.name}:${r.favorite}`);

    await m.updateBirthData({ id: 'a', favorite: true }, second());
    expect(names()).toEqual(['a:First:false', 'b:Other:false', 'a:Second:true']);

    // The row the user acted on may show a list since read again.
    const listed = second();
    await m.getAllBirthData();
    const renewed = await m.giveNewId(listed);
    expect(renewed.id).not.toBe('a');
    expect(names()).toEqual(['a:First:false', 'b:Other:false', `${renewed.id}:Second:true`]);
    expect(m.sharedIds(get(m.birthDataRecords)).size).toBe(0);
  });

  it('lose only the one deleted, and the selection stays with the one left', async () => {
    const shell = fakeShell({ file: { birth_data_records: twins() }, commands: legacyCommands });
    await m.getAllBirthData();
    m.selectedBirthDataId.set('a');
    await m.deleteBirthData('a', get(m.birthDataRecords).find((r) => r.name === 'First'));
    expect((shell.file.birth_data_records as Record<string, unknown>[]).map((r) => r.name)).toEqual(['Other', 'Second']);
    expect(get(m.selectedBirthData)?.name).toBe('Second');
  });
});

describe('a readable people file with records the shell could not hold', () => {
  it('lists every other person and names each record kept aside and the copy holding it', async () => {
    installFakeShell({
      files: { 'nimbrel.dat': { birth_data_records: [rec()] } },
      keptAside: { 'nimbrel.dat': 'nimbrel.dat.corrupt-20261217T120000Z' },
      keptValues: {
        'nimbrel.dat': [
          { key: 'birth_data_records', index: 1, id: 'b', name: 'Bob', why: 'a number out of range' },
          { key: 'other', index: null, id: '', name: '', why: 'a number out of range' },
        ],
      },
      commands: legacyCommands,
    });
    await m.initializeBirthDataUI();
    expect(get(m.birthDataRecords).map((r) => r.id)).toEqual(['a']);
    expect(get(m.peopleRecordsKeptAside)).toEqual({
      file: 'nimbrel.dat.corrupt-20261217T120000Z',
      records: [{ position: 2, id: 'b', name: 'Bob', why: 'a number out of range' }],
    });
    // Not the notice of a file set aside whole.
    expect(get(m.peopleFileKeptAside)).toBeNull();
    m.dismissKeptAsideNotice();
    expect(get(m.peopleRecordsKeptAside)).toBeNull();
  });
});
