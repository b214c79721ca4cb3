import { beforeEach, describe, expect, it, vi } from 'vitest';
import { generateInstallationId, getInstallationId, resetInstallationIdForTests } from './installationService';

// A fake shell: the native identifier file and one store file.
function fakeShell(file: string | null, stored: string | undefined, fail: Set<string> = new Set()) {
  const state = { file, store: new Map<string, unknown>(stored === undefined ? [] : [['metering.installationId', stored]]), saves: 0 };
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    if (fail.has(command)) throw 'refused';
    switch (command) {
      case 'get_persistent_id': return state.file;
      case 'set_persistent_id': state.file = args.id as string; return null;
      case 'plugin:store|load': return 'settings.json';
      case 'plugin:store|get': return state.store.has(args.key as string) ? state.store.get(args.key as string) : null;
      case 'plugin:store|set': state.store.set(args.key as string, args.value); return null;
      case 'plugin:store|save': state.saves++; return null;
    }
    throw `unexpected ${command}`;
  });
  (globalThis as unknown as { window: unknown }).window = { __NIMBREL__: { invoke, listen: vi.fn(), unlisten: vi.fn() } };
  return { state, invoke };
}

describe('installation identifier', () => {
  beforeEach(() => {
    resetInstallationIdForTests();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('generates version 4 UUIDs', () => {
    for (let i = 0; i < 50; i++)
      expect(generateInstallationId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('lets the file win and mirrors it into the store', async () => {
    const { state } = fakeShell('file-id', 'store-id');
    await expect(getInstallationId()).resolves.toBe('file-id');
    expect(state.store.get('metering.installationId')).toBe('file-id');
    expect(state.saves).toBe(1);
  });

  it('writes the store identifier into the file when only the store has one', async () => {
    const { state } = fakeShell(null, 'store-id');
    await expect(getInstallationId()).resolves.toBe('store-id');
    expect(state.file).toBe('store-id');
  });

  it('creates one identifier for overlapping first calls and stores it in both places', async () => {
    const { state } = fakeShell(null, undefined);
    const [a, b] = await Promise.all([getInstallationId(), getInstallationId()]);
    expect(a).toBe(b);
    expect(state.file).toBe(a);
    expect(state.store.get('metering.installationId')).toBe(a);
  });

  it('never fails: a broken store gives an identifier for this run only', async () => {
    const { state } = fakeShell(null, undefined, new Set(['plugin:store|load']));
    const id = await getInstallationId();
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(state.file).toBeNull();
    await expect(getInstallationId()).resolves.toBe(id);
  });
});
