import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('$lib/services/installationService', async (importOriginal) => ({
  ...(await importOriginal<typeof import('$lib/services/installationService')>()),
  getInstallationId: vi.fn(async () => 'install-1'),
}));

import { getInstallationId } from '$lib/services/installationService';
import {
  enqueue,
  flush,
  initAnalytics,
  isNewSession,
  queuedEvents,
  resetAnalyticsForTests,
  type AnalyticsEvent,
} from './analyticsTransport';

const KEY = 'analytics.pendingEvents';
type Reply = { status: number } | Promise<{ status: number }>;

interface Sent {
  url: string;
  headers: Record<string, string>;
  events: AnalyticsEvent[];
  /** What "analytics.json" held on disk when the request left. */
  diskAtSend: AnalyticsEvent[] | undefined;
}

// A fake window shell: the store plugin over one file (memory and disk apart,
// so an unsaved change does not count) and the HTTP plugin answering from `reply`.
function fakeShell(saved?: AnalyticsEvent[]) {
  const disk = new Map<string, unknown>(saved ? [[KEY, saved]] : []);
  const mem = new Map(disk);
  const sent: Sent[] = [];
  const shell = {
    reply: (_events: AnalyticsEvent[]): Reply => ({ status: 200 }),
    // What `get_platform` answers; a function may throw, as a failed command rejects.
    platform: (): unknown => 'linux',
    disk,
    sent,
  };
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    switch (command) {
      case 'get_platform':
        return shell.platform();
      case 'plugin:store|load':
        expect(args.path).toBe('analytics.json');
        return 'rid-analytics';
      case 'plugin:store|get':
        return mem.has(args.key as string) ? mem.get(args.key as string) : null;
      case 'plugin:store|set':
        mem.set(args.key as string, structuredClone(args.value));
        return null;
      case 'plugin:store|delete':
        return mem.delete(args.key as string);
      case 'plugin:store|save':
        disk.clear();
        for (const [k, v] of mem) disk.set(k, structuredClone(v));
        return null;
      case 'plugin:http|fetch': {
        const events = JSON.parse(args.body as string).events as AnalyticsEvent[];
        sent.push({
          url: args.url as string,
          headers: args.headers as Record<string, string>,
          events,
          diskAtSend: disk.get(KEY) as AnalyticsEvent[] | undefined,
        });
        return shell.reply(events);
      }
    }
    throw `unexpected ${command}`;
  });
  (globalThis as unknown as { window: unknown }).window = { __NIMBREL__: { invoke, listen: vi.fn(), unlisten: vi.fn() } };
  return shell;
}

/** Lets every pending promise chain run (flushes are started, not awaited). */
async function settle(): Promise<void> {
  for (let i = 0; i < 2000; i++) await Promise.resolve();
}

function types(events: readonly { event_type: string }[] | undefined): string[] {
  return (events ?? []).map((e) => e.event_type);
}

function savedEvents(n: number, from = 0): AnalyticsEvent[] {
  return Array.from({ length: n }, (_, i) => ({
    client_event_id: `old-${from + i}`,
    installation_id: 'install-1',
    session_id: 'old-session',
    event_type: `e${from + i}`,
    event_data: {},
    timestamp: '2024-04-30T08:00:00.000Z',
    platform: 'macos',
    app_version: '0.9.1',
    account_id: null,
  }));
}

function queueMany(n: number, from = 0): void {
  for (let i = from; i < from + n; i++) enqueue(`e${i}`);
}

describe('analytics transport', () => {
  beforeEach(() => {
    resetAnalyticsForTests();
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2024-05-01T09:30:00.000Z'));
    vi.mocked(getInstallationId).mockResolvedValue('install-1');
  });
  afterEach(() => {
    resetAnalyticsForTests();
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it('drops events before start and builds full records after it', async () => {
    fakeShell();
    enqueue('too_early');
    await initAnalytics();
    enqueue('view_loaded', { view: 'home' });
    enqueue('app_launched');

    const [first, second] = queuedEvents();
    expect(queuedEvents()).toHaveLength(2);
    expect(Object.keys(first)).toEqual([
      'client_event_id', 'installation_id', 'session_id', 'event_type', 'event_data',
      'timestamp', 'platform', 'app_version', 'account_id',
    ]);
    expect(first).toMatchObject({
      installation_id: 'install-1',
      event_type: 'view_loaded',
      event_data: { view: 'home' },
      timestamp: '2024-05-01T09:30:00.000Z',
      platform: 'linux',
      app_version: '0.9.1',
      account_id: null,
    });
    expect(second.event_data).toEqual({});
    expect(first.client_event_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(second.client_event_id).not.toBe(first.client_event_id);
  });

  it('stamps "unknown" while the identifier is being fetched and when the fetch fails', async () => {
    fakeShell();
    vi.mocked(getInstallationId).mockRejectedValue(new Error('no shell'));
    const starting = initAnalytics();
    enqueue('during_start');
    await starting;
    enqueue('after_start');
    expect(queuedEvents().map((e) => e.installation_id)).toEqual(['unknown', 'unknown']);
  });

  it.each([
    ['the platform the shell answers', () => 'linux', 'linux'],
    ['another platform', () => 'windows', 'windows'],
    ['"unknown" when the command fails', () => { throw 'no such command'; }, 'unknown'],
    ['"unknown" for an answer that is not a text', () => null, 'unknown'],
  ])('stamps %s', async (_, answer, stamped) => {
    const shell = fakeShell();
    shell.platform = answer;
    await initAnalytics();
    enqueue('app_launched');
    expect(queuedEvents().map((e) => e.platform)).toEqual([stamped]);
  });

  it('posts batches to the ingestion function with the build settings', async () => {
    vi.stubEnv('VITE_BACKEND_ORIGIN', 'http://127.0.0.1:8787/');
    vi.stubEnv('VITE_BACKEND_TOKEN', 'test-token');
    const log = vi.spyOn(console, 'log');
    const warn = vi.spyOn(console, 'warn');
    const error = vi.spyOn(console, 'error');
    const shell = fakeShell();
    await initAnalytics();
    enqueue('app_launched');
    shell.reply = () => ({ status: 503 });
    await flush();

    expect(shell.sent).toHaveLength(1);
    expect(shell.sent[0].url).toBe('http://127.0.0.1:8787/functions/analytics-ingest');
    expect(shell.sent[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer test-token' });
    const printed = JSON.stringify([log.mock.calls, warn.mock.calls, error.mock.calls]);
    expect(printed).not.toContain('test-token');
  });

  it('uses the hosted backend by default', async () => {
    const shell = fakeShell();
    await initAnalytics();
    enqueue('app_launched');
    await flush();
    expect(shell.sent[0].url).toBe('https://api.larkspan.com/functions/analytics-ingest');
  });

  describe('when to flush', () => {
    it('sends at once when the 20th event is queued, not before', async () => {
      const shell = fakeShell();
      await initAnalytics();
      queueMany(19);
      await settle();
      expect(shell.sent).toHaveLength(0);
      queueMany(1, 19);
      await settle();
      expect(shell.sent.map((s) => s.events.length)).toEqual([20]);
      expect(shell.disk.has(KEY)).toBe(false);
    });

    it('sends what is queued every 60 seconds', async () => {
      const shell = fakeShell();
      await initAnalytics();
      enqueue('a');
      await vi.advanceTimersByTimeAsync(59_999);
      expect(shell.sent).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      await settle();
      expect(types(shell.sent[0]?.events)).toEqual(['a']);
      enqueue('b');
      await vi.advanceTimersByTimeAsync(60_000);
      await settle();
      expect(types(shell.sent[1]?.events)).toEqual(['b']);
    });

    it('sends saved events at start in batches of 100, ahead of new ones, then empties the file', async () => {
      const shell = fakeShell(savedEvents(250));
      const starting = initAnalytics();
      enqueue('queued_while_loading');
      await starting;
      enqueue('app_launched');
      await settle();
      expect(shell.sent.map((s) => s.events.length)).toEqual([100, 100, 52]);
      const all = shell.sent.flatMap((s) => types(s.events));
      expect(all).toEqual([...types(savedEvents(250)), 'queued_while_loading', 'app_launched']);
      expect(shell.disk.has(KEY)).toBe(false);
      expect(queuedEvents()).toEqual([]);
    });

    it('runs one flush at a time; events queued meanwhile go out in the running one', async () => {
      const shell = fakeShell();
      await initAnalytics();
      let release!: () => void;
      shell.reply = () => new Promise((r) => (release = () => r({ status: 200 })));
      enqueue('first');
      const running = flush();
      await settle();
      enqueue('second');
      await flush(); // returns at once
      expect(shell.sent).toHaveLength(1);
      shell.reply = () => ({ status: 200 });
      release();
      await running;
      expect(shell.sent.map((s) => types(s.events))).toEqual([['first'], ['second']]);
    });
  });

  describe('failed sends', () => {
    it.each([
      ['a refused request', () => ({ status: 500 })],
      ['a failed request', () => Promise.reject('connection refused')],
    ])('after %s, the batch goes back in front, in order, in memory and in the file', async (_name, fail) => {
      const shell = fakeShell(savedEvents(250));
      let calls = 0;
      // The second batch fails while a new event is queued during its send.
      shell.reply = () => {
        calls++;
        if (calls === 2) {
          enqueue('queued_during_send');
          return fail() as Reply;
        }
        return { status: 200 };
      };
      await initAnalytics();
      await settle();

      expect(shell.sent).toHaveLength(2);
      const expected = [...types(savedEvents(150, 100)), 'queued_during_send'];
      expect(types(queuedEvents())).toEqual(expected);
      expect(types(shell.disk.get(KEY) as AnalyticsEvent[])).toEqual(expected);

      shell.reply = () => ({ status: 200 });
      await flush();
      expect(shell.sent.slice(2).flatMap((s) => types(s.events))).toEqual(expected);
      expect(shell.disk.has(KEY)).toBe(false);
    });

    it('keeps only the newest 1,000 undelivered events, in memory and in the file', async () => {
      const shell = fakeShell();
      shell.reply = () => ({ status: 500 });
      await initAnalytics();
      for (let i = 0; i < 1200; i++) {
        enqueue(`e${i}`);
        if (i % 20 === 19) await settle();
      }
      await flush();
      const newest = Array.from({ length: 1000 }, (_, i) => `e${200 + i}`);
      expect(types(queuedEvents())).toEqual(newest);
      expect(types(shell.disk.get(KEY) as AnalyticsEvent[])).toEqual(newest);
    });
  });

  describe('closing the window mid-flush', () => {
    it('has the batch in flight on disk before the request leaves', async () => {
      const shell = fakeShell();
      await initAnalytics();
      queueMany(150);
      await settle();
      expect(shell.sent.map((s) => s.events.length)).toEqual([100, 50]);
      expect(types(shell.sent[0].diskAtSend)).toEqual(types(savedEvents(150)));
      expect(types(shell.sent[1].diskAtSend)).toEqual(types(savedEvents(50, 100)));
      expect(shell.disk.has(KEY)).toBe(false);
    });

    it('sends the unconfirmed batch at the next start', async () => {
      const shell = fakeShell();
      shell.reply = () => new Promise(() => {}); // the window closes before any answer
      await initAnalytics();
      enqueue('app_launched');
      enqueue('view_loaded', { view: 'home' });
      void flush();
      await settle();

      resetAnalyticsForTests(); // the next start of the application
      shell.reply = () => ({ status: 200 });
      await initAnalytics();
      enqueue('app_launched');
      await settle();
      expect(shell.sent.slice(1).flatMap((s) => types(s.events))).toEqual(['app_launched', 'view_loaded', 'app_launched']);
    });
  });

  describe('sessions', () => {
    it.each([
      ['exactly 30 minutes', 1_800_000, false],
      ['30 minutes and 1 ms', 1_800_001, true],
    ])('a gap of %s opens a new session: %s', async (_name, gap, opens) => {
      fakeShell();
      await initAnalytics();
      expect(isNewSession()).toBe(true);
      enqueue('a');
      expect(isNewSession()).toBe(false);
      vi.advanceTimersByTime(gap);
      expect(isNewSession()).toBe(opens);
      enqueue('b');
      const [a, b] = queuedEvents();
      expect(a.session_id).toMatch(/^[0-9a-f-]{36}$/);
      expect(b.session_id !== a.session_id).toBe(opens);
    });

    it('counts every queued event as activity', async () => {
      fakeShell();
      await initAnalytics();
      enqueue('a');
      for (let i = 0; i < 3; i++) {
        vi.advanceTimersByTime(1_500_000);
        enqueue('keep-alive');
      }
      expect(new Set(queuedEvents().map((e) => e.session_id)).size).toBe(1);
    });
  });
});
