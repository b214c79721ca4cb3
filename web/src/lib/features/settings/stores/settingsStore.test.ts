import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';

type Mod = typeof import('./settingsStore');

// The settings file in memory; `failOn` makes one command reject with "disk full".
function fakeShell(
  opts: { file?: Record<string, unknown>; openError?: string; failOn?: string; keptAside?: string } = {},
) {
  const shell = installFakeShell({
    files: { 'settings.json': opts.file ?? {} },
    openError: opts.openError,
    keptAside: opts.keptAside ? { 'settings.json': opts.keptAside } : {},
    fail: opts.failOn ? { [opts.failOn]: 'disk full' } : {},
  });
  return { ...shell, file: shell.file('settings.json') };
}

function fakeWebStorage(entries: Record<string, string>) {
  vi.stubGlobal('localStorage', { getItem: (k: string) => (k in entries ? entries[k] : null) });
}

const DEFAULTS = {
  'display.showMinorObjects': false,
  'display.showHelpBanners': true,
  'display.showAstroTerminology': true,
  'ai.selectedModel': 'openai/gpt-5.2',
  'ai.customInstructions': '',
  'engine.useRemoteEngine': false,
};

let m: Mod;
let remoteSource: (() => boolean | Promise<boolean>) | undefined;

beforeEach(async () => {
  vi.resetModules();
  remoteSource = undefined;
  vi.doMock('../../../services/astrologService', () => ({
    setRemoteEngineSettingSource: (source: () => boolean | Promise<boolean>) => {
      remoteSource = source;
    },
  }));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  m = await import('./settingsStore');
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.doUnmock('../../../services/astrologService');
});

function reactive() {
  return {
    showMinorObjects: get(m.showMinorObjects),
    showHelpBanners: get(m.showHelpBanners),
    showAstroTerminology: get(m.showAstroTerminology),
    selectedModel: get(m.selectedModel),
    useRemoteEngine: get(m.useRemoteEngine),
  };
}
const DEFAULT_REACTIVE = {
  showMinorObjects: false,
  showHelpBanners: true,
  showAstroTerminology: true,
  selectedModel: 'openai/gpt-5.2',
  useRemoteEngine: false,
};

describe('loading', () => {
  // The shell started an unreadable file empty: the defaults are not the
  // user's settings, and the user hears where theirs went.
  it('tells of a settings file kept aside, or one that could not be opened, until dismissed', async () => {
    fakeShell({ keptAside: 'settings.json.corrupt-20260101T000000Z' });
    await m.settingsStore.init();
    expect(get(m.settingsFileNotice)).toEqual({ keptAside: 'settings.json.corrupt-20260101T000000Z' });
    m.dismissSettingsFileNotice();
    expect(get(m.settingsFileNotice)).toBeNull();

    vi.resetModules();
    m = await import('./settingsStore');
    fakeShell({ openError: 'cannot open the store file settings.json: the data folder holds a folder of that name' });
    expect(get(m.settingsFileNotice)).toBeNull();
    await m.settingsStore.init();
    expect(get(m.settingsFileNotice)).toEqual({
      failure: 'cannot open the store file settings.json: the data folder holds a folder of that name',
    });
  });

  it('gives no notice for a file that was read', async () => {
    fakeShell({ file: { 'ai.customInstructions': 'Be brief' } });
    await m.settingsStore.init();
    expect(get(m.settingsFileNotice)).toBeNull();
  });

  it('gives the defaults before it has loaded, with an empty map', () => {
    fakeShell();
    expect(reactive()).toEqual(DEFAULT_REACTIVE);
    expect(get(m.settingsStore)).toEqual({});
  });

  it('with an empty file takes every default and records the import as done', async () => {
    const shell = fakeShell();
    await m.settingsStore.init();
    expect(reactive()).toEqual(DEFAULT_REACTIVE);
    expect(get(m.settingsStore)).toEqual(DEFAULTS);
    expect(shell.calls('plugin:store|load')[0]).toEqual({ path: 'settings.json' });
    expect(shell.saved).toEqual([{ 'settings.migrationComplete': true }]);
  });

  it('reads stored values; null or a value of the wrong kind falls back without touching the file', async () => {
    const stored = {
      'settings.migrationComplete': true,
      'display.showMinorObjects': true,
      'display.showHelpBanners': 'false',
      'ai.selectedModel': null,
      'ai.customInstructions': 'Be brief.',
      'engine.useRemoteEngine': true,
      'pane-states': { data: true },
    };
    const shell = fakeShell({ file: stored });
    await m.settingsStore.init();
    expect(reactive()).toEqual({ ...DEFAULT_REACTIVE, showMinorObjects: true, useRemoteEngine: true });
    expect(await m.settingsStore.getSetting('ai.customInstructions')).toBe('Be brief.');
    expect(shell.calls('plugin:store|set')).toEqual([]);
    expect(shell.file).toEqual(stored);
  });

  it('loads only once, also when started by several callers at the same time', async () => {
    const shell = fakeShell();
    await Promise.all([m.settingsStore.init(), m.settingsStore.init(), m.settingsStore.getSetting('ai.selectedModel')]);
    await m.settingsStore.init();
    expect(shell.calls('plugin:store|load')).toHaveLength(1);
  });
});

describe('importing the older web-storage preferences', () => {
  it.each([
    [{ helpBannersEnabled: 'false' }, { showHelpBanners: false }],
    [{ minorObjectsEnabled: 'true', helpBannersEnabled: 'true' }, { showMinorObjects: true }],
    [{ minorObjectsEnabled: 'yes' }, {}],
  ])('imports %j', async (entries, changed) => {
    fakeWebStorage(entries);
    const shell = fakeShell();
    await m.settingsStore.init();
    expect(reactive()).toEqual({ ...DEFAULT_REACTIVE, ...changed });
    expect(shell.file['settings.migrationComplete']).toBe(true);
    expect(shell.saved).toHaveLength(1);
  });

  it('ignores the entries once the import has run', async () => {
    fakeWebStorage({ helpBannersEnabled: 'false' });
    const shell = fakeShell({ file: { 'settings.migrationComplete': true, 'display.showHelpBanners': true } });
    await m.settingsStore.init();
    expect(get(m.showHelpBanners)).toBe(true);
    expect(shell.calls('plugin:store|set')).toEqual([]);
    expect(shell.saved).toEqual([]);
  });
});

describe('setSetting and getSetting', () => {
  it('loads first if needed, publishes at once and writes the key through', async () => {
    const shell = fakeShell({ file: { 'settings.migrationComplete': true, 'pane-states': { chat: false } } });
    const seen: unknown[] = [];
    m.settingsStore.subscribe((s) => seen.push(s['display.showMinorObjects']));
    await m.settingsStore.setSetting('display.showMinorObjects', true);
    expect(seen).toEqual([undefined, false, true]);
    expect(get(m.showMinorObjects)).toBe(true);
    expect(shell.saved.at(-1)).toEqual({
      'settings.migrationComplete': true,
      'pane-states': { chat: false },
      'display.showMinorObjects': true,
    });
  });

  it.each([
    ['display.showHelpBanners', false, 'showHelpBanners'],
    ['display.showAstroTerminology', false, 'showAstroTerminology'],
    ['ai.selectedModel', 'anthropic/claude', 'selectedModel'],
    ['engine.useRemoteEngine', true, 'useRemoteEngine'],
  ] as const)('%s drives its reactive value', async (key, value, name) => {
    const shell = fakeShell();
    await m.settingsStore.setSetting(key, value as never);
    expect(reactive()[name]).toBe(value);
    expect(await m.settingsStore.getSetting(key)).toBe(value);
    expect(shell.file[key]).toBe(value);
  });

  it('stores a value equal to the current one all the same', async () => {
    const shell = fakeShell();
    await m.settingsStore.init();
    await m.settingsStore.setSetting('ai.selectedModel', 'openai/gpt-5.2');
    expect(shell.calls('plugin:store|set').at(-1)).toMatchObject({ key: 'ai.selectedModel', value: 'openai/gpt-5.2' });
    expect(shell.saved).toHaveLength(2);
  });

  it('raises a failed save and keeps the value in memory', async () => {
    fakeShell({ file: { 'settings.migrationComplete': true }, failOn: 'plugin:store|save' });
    await expect(m.settingsStore.setSetting('ai.customInstructions', 'Short answers.')).rejects.toBe('disk full');
    expect(console.error).toHaveBeenCalledWith('Failed to save setting ai.customInstructions:', 'disk full');
    expect(await m.settingsStore.getSetting('ai.customInstructions')).toBe('Short answers.');
  });
});

describe('a settings file that cannot be read', () => {
  it.each([
    ['cannot be opened', { openError: 'expected value at line 1 column 1' }, 'expected value at line 1 column 1'],
    ['fails while being read', { failOn: 'plugin:store|get' }, 'disk full'],
  ])('%s: defaults for the run, and no later save writes over it', async (_label, opts, reported) => {
    const shell = fakeShell({ file: { 'display.showHelpBanners': false }, ...opts });
    await m.settingsStore.init();
    expect(reactive()).toEqual(DEFAULT_REACTIVE);
    expect(console.error).toHaveBeenCalledWith('Failed to initialize settings store:', expect.anything());

    const saving = m.settingsStore.setSetting('display.showMinorObjects', true);
    await expect(saving).rejects.toThrow(/settings\.json could not be read at start-up .*left unchanged/);
    await expect(saving).rejects.toHaveProperty('cause', reported);
    expect(get(m.showMinorObjects)).toBe(true);
    expect(shell.calls('plugin:store|set')).toEqual([]);
    expect(shell.calls('plugin:store|save')).toEqual([]);
    expect(shell.calls('plugin:store|load')).toHaveLength(1);
  });
});

describe('the command router', () => {
  it('reads the remote-engine switch from this store', async () => {
    fakeShell({ file: { 'settings.migrationComplete': true, 'engine.useRemoteEngine': true } });
    expect(remoteSource).toBeTypeOf('function');
    expect(await remoteSource!()).toBe(true);
    await m.settingsStore.setSetting('engine.useRemoteEngine', false);
    expect(await remoteSource!()).toBe(false);
  });
});
