import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { expandPane, initPaneStore, minimizePane, paneStates, paneStoreReady, resetPaneStore } from './paneStore';

// The settings file in memory; `failOn` makes one command reject with "disk full".
function fakeShell(opts: { file?: Record<string, unknown>; openError?: string; failOn?: string } = {}) {
  const shell = installFakeShell({
    files: { 'settings.json': opts.file ?? {} },
    openError: opts.openError,
    fail: opts.failOn ? { [opts.failOn]: 'disk full' } : {},
  });
  return { ...shell, file: shell.file('settings.json') };
}

const DEFAULTS = { 'raw-data': true, chat: true, discussion: false };
const settle = () => new Promise((r) => setTimeout(r, 0));

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  resetPaneStore();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('loading', () => {
  it('is not ready before loading, then ready with the defaults from an empty file', async () => {
    const shell = fakeShell();
    expect(get(paneStoreReady)).toBe(false);
    await initPaneStore();
    expect(get(paneStoreReady)).toBe(true);
    expect(get(paneStates)).toEqual(DEFAULTS);
    expect(shell.calls('plugin:store|load')[0]).toEqual({ path: 'settings.json' });
    expect(shell.calls('plugin:store|get')[0]).toMatchObject({ key: 'pane-states' });
    expect(shell.calls('plugin:store|set')).toEqual([]);
  });

  it.each([
    ['a partial record', { chat: false }, { ...DEFAULTS, chat: false }],
    ['all three saved', { 'raw-data': false, chat: false, discussion: true }, { 'raw-data': false, chat: false, discussion: true }],
    ['unknown keys', { discussion: true, future: 'x' }, { ...DEFAULTS, discussion: true, future: 'x' }],
    ['a non-boolean pane entry', { chat: 'false', 'raw-data': false }, { ...DEFAULTS, 'raw-data': false }],
    ['a number', 42, DEFAULTS],
    ['a text', 'open', DEFAULTS],
    ['a list', [false, false], DEFAULTS],
  ])('overlays %s on the defaults', async (_name, stored, expected) => {
    fakeShell({ file: { 'pane-states': stored } });
    await initPaneStore();
    expect(get(paneStates)).toEqual(expected);
    expect(warn).not.toHaveBeenCalled();
  });

  it('loads once, also for overlapping callers', async () => {
    const shell = fakeShell({ file: { 'pane-states': { chat: false } } });
    await Promise.all([initPaneStore(), initPaneStore()]);
    await initPaneStore();
    expect(shell.calls('plugin:store|load')).toHaveLength(1);
    expect(shell.calls('plugin:store|get')).toHaveLength(1);
  });

  it('takes the defaults and becomes ready when the file cannot be opened, and never saves', async () => {
    const shell = fakeShell({ file: { 'pane-states': { chat: false } }, openError: 'no such store' });
    await initPaneStore();
    expect(get(paneStoreReady)).toBe(true);
    expect(get(paneStates)).toEqual(DEFAULTS);
    expect(warn).toHaveBeenCalledWith('Failed to load pane states, using defaults:', 'no such store');

    minimizePane('chat');
    await settle();
    expect(get(paneStates).chat).toBe(false);
    expect(shell.calls('plugin:store|set')).toEqual([]);
    expect(shell.calls('plugin:store|save')).toEqual([]);
  });

  it('still saves when only reading the key failed', async () => {
    const shell = fakeShell({ failOn: 'plugin:store|get' });
    await initPaneStore();
    expect(warn).toHaveBeenCalledWith('Failed to load pane states, using defaults:', 'disk full');
    expandPane('discussion');
    await settle();
    expect(shell.saved).toEqual([{ 'pane-states': { ...DEFAULTS, discussion: true } }]);
  });
});

describe('saving', () => {
  it('changes the pane at once and writes the whole record, keeping carried keys', async () => {
    const shell = fakeShell({ file: { 'pane-states': { future: 1 }, other: 'kept' } });
    await initPaneStore();
    minimizePane('raw-data');
    expect(get(paneStates)['raw-data']).toBe(false);
    expandPane('discussion');
    await settle();
    const last = { 'raw-data': false, chat: true, discussion: true, future: 1 };
    expect(shell.saved.at(-1)).toEqual({ 'pane-states': last, other: 'kept' });
    expect(shell.calls('plugin:store|save')).toHaveLength(2);
    expect(get(paneStates)).toEqual(last);
  });

  it.each(['plugin:store|set', 'plugin:store|save'])('keeps the new state and warns when %s fails', async (failOn) => {
    fakeShell({ failOn });
    await initPaneStore();
    minimizePane('chat');
    await settle();
    expect(get(paneStates).chat).toBe(false);
    expect(warn).toHaveBeenCalledWith('Failed to persist pane states:', 'disk full');
  });
});
