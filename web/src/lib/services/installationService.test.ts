import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { generateInstallationId, getInstallationId, resetInstallationIdForTests } from './installationService';

// A fake shell: the native identifier file and the settings store file.
function fakeShell(file: string | null, stored: string | undefined, fail: Set<string> = new Set()) {
  const state = { file };
  const shell = installFakeShell({
    files: { 'settings.json': stored === undefined ? {} : { 'metering.installationId': stored } },
    fail: Object.fromEntries([...fail].map((command) => [command, 'refused'])),
    commands: {
      get_persistent_id: () => state.file,
      set_persistent_id: (args: Record<string, unknown>) => {
        state.file = args.id as string;
        return null;
      },
    },
  });
  return { state, stored: shell.file('settings.json'), shell };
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
    const { stored, shell } = fakeShell('file-id', 'store-id');
    await expect(getInstallationId()).resolves.toBe('file-id');
    expect(stored['metering.installationId']).toBe('file-id');
    expect(shell.saved).toHaveLength(1);
  });

  it('writes the store identifier into the file when only the store has one', async () => {
    const { state } = fakeShell(null, 'store-id');
    await expect(getInstallationId()).resolves.toBe('store-id');
    expect(state.file).toBe('store-id');
  });

  it('creates one identifier for overlapping first calls and stores it in both places', async () => {
    const { state, stored } = fakeShell(null, undefined);
    const [a, b] = await Promise.all([getInstallationId(), getInstallationId()]);
    expect(a).toBe(b);
    expect(state.file).toBe(a);
    expect(stored['metering.installationId']).toBe(a);
  });

  it('never fails: a broken store gives an identifier for this run only', async () => {
    const { state } = fakeShell(null, undefined, new Set(['plugin:store|load']));
    const id = await getInstallationId();
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(state.file).toBeNull();
    await expect(getInstallationId()).resolves.toBe(id);
  });
});
