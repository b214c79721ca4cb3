import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, type FakeShell } from '$lib/platform/testing/fakeShell';
import {
  NO_RELEASE_NOTES,
  checkForUpdatesManually,
  checkForUpdatesSilently,
  dismissUpdateNotification,
  getFormattedReleaseNotes,
  resetUpdateStore,
  shouldShowUpdateBanner,
  updateInfo,
  updateStore,
} from './updateStore';

const offer = (body: string | null = 'Faster charts.') => ({
  rid: 3,
  currentVersion: '0.9.1',
  version: '1.0.0',
  date: null,
  body,
});

/** A feed whose answers the test hands over one check at a time, oldest first. */
function feed() {
  const pending: { resolve: (answer: unknown) => void; reject: (text: string) => void }[] = [];
  const shell: FakeShell = installFakeShell({
    commands: {
      'plugin:updater|check': () => new Promise((resolve, reject) => pending.push({ resolve, reject })),
    },
  });
  return {
    checks: () => shell.calls('plugin:updater|check').length,
    answer: (value: unknown) => pending.shift()!.resolve(value),
    fail: (text: string) => pending.shift()!.reject(text),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  resetUpdateStore();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('checkForUpdatesSilently', () => {
  it('keeps what the check found and shows the banner', async () => {
    const f = feed();
    const checking = checkForUpdatesSilently();
    expect(get(updateStore).isChecking).toBe(true);
    f.answer(offer());
    await checking;
    expect(get(updateStore)).toMatchObject({
      silentCheckComplete: true,
      updateAvailable: true,
      isChecking: false,
      error: null,
      dismissed: false,
    });
    expect(get(updateInfo)?.version).toBe('1.0.0');
    expect(get(shouldShowUpdateBanner)).toBe(true);
  });

  it('records no update at 10 seconds when the feed answers after 12', async () => {
    const f = feed();
    const checking = checkForUpdatesSilently();
    await vi.advanceTimersByTimeAsync(10_000);
    await checking;
    expect(get(updateStore)).toMatchObject({ silentCheckComplete: true, updateAvailable: false, isChecking: false });
    await vi.advanceTimersByTimeAsync(2_000);
    f.answer(offer());
    await vi.advanceTimersByTimeAsync(0);
    expect(get(updateStore).updateAvailable).toBe(false);
    expect(get(shouldShowUpdateBanner)).toBe(false);
  });

  it('starts no second check while one runs', async () => {
    const f = feed();
    const first = checkForUpdatesSilently();
    await checkForUpdatesSilently();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.checks()).toBe(1);
    f.answer(null);
    await first;
    void checkForUpdatesSilently();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.checks()).toBe(2);
  });

  it('leaves a dismissal in place when it finds the update again', async () => {
    const f = feed();
    const first = checkForUpdatesSilently();
    f.answer(offer());
    await first;
    dismissUpdateNotification();
    const again = checkForUpdatesSilently();
    f.answer(offer());
    await again;
    expect(get(updateStore)).toMatchObject({ updateAvailable: true, dismissed: true });
    expect(get(shouldShowUpdateBanner)).toBe(false);
  });
});

describe('checkForUpdatesManually', () => {
  it('clears a dismissal, returns the update and leaves the silent flag as it was', async () => {
    const f = feed();
    dismissUpdateNotification();
    const checking = checkForUpdatesManually();
    expect(get(updateStore)).toMatchObject({ dismissed: false, isChecking: true });
    f.answer(offer());
    await expect(checking).resolves.toMatchObject({ version: '1.0.0' });
    expect(get(updateStore)).toMatchObject({ updateAvailable: true, isChecking: false, silentCheckComplete: false });
    expect(get(shouldShowUpdateBanner)).toBe(true);
  });

  it('keeps a failure in `error`, forgets the earlier update and passes the failure on', async () => {
    const f = feed();
    const found = checkForUpdatesManually();
    f.answer(offer());
    await found;
    const failing = checkForUpdatesManually();
    f.fail('HTTP 500');
    await expect(failing).rejects.toThrow('HTTP 500');
    expect(get(updateStore)).toMatchObject({
      updateAvailable: false,
      updateInfo: null,
      isChecking: false,
      error: 'HTTP 500',
    });
  });

  it('stops checking after 30 seconds when the feed never answers', async () => {
    feed();
    const checking = checkForUpdatesManually();
    const outcome = expect(checking).rejects.toThrow('Update check timed out after 30 seconds');
    await vi.advanceTimersByTimeAsync(30_000);
    await outcome;
    expect(get(updateStore)).toMatchObject({
      isChecking: false,
      error: 'Update check timed out after 30 seconds',
    });
    // The flag is down, so the next silent check runs.
    void checkForUpdatesSilently();
    expect(get(updateStore).isChecking).toBe(true);
  });
});

describe('getFormattedReleaseNotes', () => {
  const hundred = 'n'.repeat(100);
  const withSpaceAtTheCut = 'a'.repeat(98) + '  ' + 'b'.repeat(50);

  it.each([
    ['no update', undefined, undefined, NO_RELEASE_NOTES],
    ['an update without notes', null, undefined, NO_RELEASE_NOTES],
    ['notes of blanks only', '   \n ', undefined, NO_RELEASE_NOTES],
    ['notes of exactly 100 characters', hundred, undefined, hundred],
    ['notes of 150 characters', 'x'.repeat(150), undefined, 'x'.repeat(100) + '...'],
    ['a cut that ends in blanks', withSpaceAtTheCut, undefined, 'a'.repeat(98) + '...'],
    ['surrounding blanks', `  ${hundred}\n`, undefined, hundred],
    ['a shorter limit', 'Faster charts.', 6, 'Faster...'],
  ])('with %s', async (_, body, max, expected) => {
    if (body !== undefined) {
      const f = feed();
      const checking = checkForUpdatesManually();
      f.answer(offer(body));
      await checking;
    }
    expect(getFormattedReleaseNotes(max)).toBe(expected);
  });
});
