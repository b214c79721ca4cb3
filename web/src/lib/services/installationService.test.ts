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

const FILE_ID = '7d9f0c5e-1a2b-4c3d-8e9f-0a1b2c3d4e5f';
const STORE_ID = '00c0ffee-0000-4000-a000-00000000beef';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('installation identifier', () => {
  beforeEach(() => {
    resetInstallationIdForTests();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('generates version 4 UUIDs', () => {
    for (let i = 0; i < 50; i++) expect(generateInstallationId()).toMatch(UUID_V4);
  });

  // A store value that is not an identifier is replaced in both places by a new one.
  it.each([
    ['a truncated identifier', STORE_ID.slice(0, 30)],
    ['a huge text', STORE_ID + 'x'.repeat(100_000)],
    ['upper case', STORE_ID.toUpperCase()],
    ['a number', 42],
  ])('accepts no other form: %s', async (_, bad) => {
    const { state, stored } = fakeShell(null, bad as string);
    const id = await getInstallationId();
    expect(id).toMatch(UUID_V4);
    expect(id).not.toBe(bad);
    expect(state.file).toBe(id);
    expect(stored['metering.installationId']).toBe(id);
  });

  it('does not believe a file that holds no identifier', async () => {
    const { stored } = fakeShell('x'.repeat(1000), STORE_ID);
    await expect(getInstallationId()).resolves.toBe(STORE_ID);
    expect(stored['metering.installationId']).toBe(STORE_ID);
  });

  it('lets the file win and mirrors it into the store', async () => {
    const { stored, shell } = fakeShell(FILE_ID, STORE_ID);
    await expect(getInstallationId()).resolves.toBe(FILE_ID);
    expect(stored['metering.installationId']).toBe(FILE_ID);
    expect(shell.saved).toHaveLength(1);
  });

  it('writes the store identifier into the file when only the store has one', async () => {
    const { state } = fakeShell(null, STORE_ID);
    await expect(getInstallationId()).resolves.toBe(STORE_ID);
    expect(state.file).toBe(STORE_ID);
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
