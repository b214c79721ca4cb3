import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type Args, type FakeShell } from '$lib/platform/testing/fakeShell';
import {
  INVALID_UPDATE_MESSAGE,
  checkForUpdatesSilent,
  checkForUpdatesVerbose,
  createProgressHandler,
  downloadAndInstallUpdate,
  errorKind,
  type DownloadEvent,
} from './updateService';

const OFFER = { rid: 7, currentVersion: '0.9.1', version: '1.0.0', date: '2025-03-01', body: 'Faster charts.' };

/** A feed that answers `answer` after `ms` on the fake clock. */
function after(ms: number, answer: unknown) {
  return () => new Promise((resolve) => setTimeout(() => resolve(answer), ms));
}

function shell(check: unknown, extra: Record<string, unknown> = {}): FakeShell {
  return installFakeShell({ commands: { 'plugin:updater|check': check, ...extra } });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('checkForUpdatesSilent', () => {
  it('gives the offered update with its notes, or null when none is offered', async () => {
    shell(OFFER);
    const found = await checkForUpdatesSilent();
    expect(found).toMatchObject({ version: '1.0.0', body: 'Faster charts.', currentVersion: '0.9.1' });
    expect(typeof found?.downloadAndInstall).toBe('function');

    shell(null);
    await expect(checkForUpdatesSilent()).resolves.toBeNull();
  });

  it('gives null with a console warning when the feed fails', async () => {
    shell(async () => Promise.reject('HTTP error 503 from the update server'));
    await expect(checkForUpdatesSilent()).resolves.toBeNull();
    expect(console.warn).toHaveBeenCalledWith(
      expect.any(String),
      expect.objectContaining({ message: 'HTTP error 503 from the update server', type: 'server' }),
    );
  });

  it('gives null at 10 seconds when the feed answers after 12, and ignores the late answer', async () => {
    shell(after(12_000, OFFER));
    let result: unknown = 'pending';
    void checkForUpdatesSilent().then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(result).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBeNull();
    expect(console.warn).toHaveBeenCalledWith(
      expect.any(String),
      expect.objectContaining({ message: 'Update check timeout', type: 'network' }),
    );
    await vi.advanceTimersByTimeAsync(5_000);
    expect(result).toBeNull();
  });
});

describe('checkForUpdatesVerbose', () => {
  it('waits past the quiet limit for a slow feed', async () => {
    shell(after(12_000, OFFER));
    const checking = checkForUpdatesVerbose();
    await vi.advanceTimersByTimeAsync(12_000);
    await expect(checking).resolves.toMatchObject({ version: '1.0.0' });
  });

  it('fails with the shell text as an Error and logs it', async () => {
    shell(async () => Promise.reject('no signing key configured'));
    await expect(checkForUpdatesVerbose()).rejects.toThrow(new Error('no signing key configured'));
    expect(console.error).toHaveBeenCalledWith(
      expect.any(String),
      expect.objectContaining({ message: 'no signing key configured', type: 'application' }),
    );
  });

  it('gives up after 30 seconds on a feed that never answers', async () => {
    shell(() => new Promise(() => {}));
    let outcome: unknown = 'pending';
    checkForUpdatesVerbose().then(
      () => (outcome = 'resolved'),
      (e: Error) => (outcome = e.message),
    );
    await vi.advanceTimersByTimeAsync(29_999);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe('Update check timed out after 30 seconds');
  });
});

describe('errorKind', () => {
  it.each([
    ['Update check timeout', 'network'],
    ['Network unreachable', 'network'],
    ['Internal Server Error', 'server'],
    ['HTTP 404', 'server'],
    ['signature verification failed', 'application'],
  ])('%s is %s', (message, kind) => {
    expect(errorKind(message)).toBe(kind);
  });
});

describe('downloadAndInstallUpdate', () => {
  it.each([
    ['no record', null],
    ['a record without the install operation', { version: '1.0.0' }],
  ])('refuses %s', async (_, info) => {
    await expect(downloadAndInstallUpdate(info as never)).rejects.toThrow(INVALID_UPDATE_MESSAGE);
  });

  it('installs over a channel of its own, reports its progress, then restarts', async () => {
    const fake: FakeShell = shell(OFFER, {
      'plugin:updater|download_and_install': async ({ onEvent }: Args) => {
        const channel = `updater:progress:${onEvent as string}`;
        fake.emit(channel, { event: 'Started', data: { contentLength: 200 } });
        fake.emit(channel, { event: 'Progress', data: { chunkLength: 200 } });
        fake.emit(channel, { event: 'Finished' });
        return null;
      },
      'plugin:process|restart': null,
    });
    const update = await checkForUpdatesVerbose();
    const seen: DownloadEvent[] = [];
    await downloadAndInstallUpdate(update, (e) => seen.push(e));

    expect(seen.map((e) => e.event)).toEqual(['Started', 'Progress', 'Finished']);
    const [args] = fake.calls('plugin:updater|download_and_install');
    expect(args.rid).toBe(7);
    expect(args.onEvent).toMatch(/^[A-Za-z0-9_-]+$/);
    const order = fake.invoke.mock.calls.map(([c]) => c).filter((c) => c !== 'plugin:updater|check');
    expect(order).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
  });

  it.each([
    ['the install', { 'plugin:updater|download_and_install': async () => Promise.reject('signature mismatch'), 'plugin:process|restart': null }, 'signature mismatch', 0],
    ['the restart', { 'plugin:updater|download_and_install': null, 'plugin:process|restart': async () => Promise.reject('restart refused') }, 'restart refused', 1],
  ])('passes on a failure of %s', async (_, commands, message, restarts) => {
    const fake = shell(OFFER, commands);
    const update = await checkForUpdatesVerbose();
    await expect(downloadAndInstallUpdate(update, () => {})).rejects.toThrow(message);
    expect(fake.calls('plugin:process|restart')).toHaveLength(restarts);
    expect(console.error).toHaveBeenCalledWith(expect.any(String), expect.objectContaining({ message, version: '1.0.0' }));
  });
});

describe('createProgressHandler', () => {
  const started = (contentLength?: number): DownloadEvent => ({
    event: 'Started',
    data: contentLength === undefined ? {} : { contentLength },
  });
  const piece = (chunkLength?: number): DownloadEvent => ({
    event: 'Progress',
    data: chunkLength === undefined ? {} : { chunkLength },
  });
  const finished: DownloadEvent = { event: 'Finished' };

  it.each([
    ['a known size', [started(1000), piece(250), piece(500), piece(250), finished], [0, 25, 75, 100, 100]],
    ['rounding to whole percent', [started(3), piece(1), piece(1)], [0, 33, 67]],
    ['a missing size', [started(), piece(400), piece(400), finished], [0, 0, 0, 100]],
    ['a missing piece length', [started(100), piece(), piece(10)], [0, 0, 10]],
    ['more bytes than announced', [started(100), piece(60), piece(60), finished], [0, 60, 100, 100]],
    ['a restarted download', [started(100), piece(80), started(200), piece(50)], [0, 80, 0, 25]],
  ])('reports whole percentages with %s', (_, events, percentages) => {
    const reports: [number, DownloadEvent][] = [];
    const handle = createProgressHandler((p, e) => reports.push([p, e]));
    for (const e of events) handle(e);
    expect(reports.map(([p]) => p)).toEqual(percentages);
    expect(reports.map(([, e]) => e)).toEqual(events);
  });
});
