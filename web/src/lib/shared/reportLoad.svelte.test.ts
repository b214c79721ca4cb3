// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { executeWithState } from '$lib/services/astrologService';
import { ReportLoad, type ReportLoadOptions } from './reportLoad.svelte';

const TIMED_OUT = 'Calculation timed out. Please try again.';
const UNEXPECTED = 'An unexpected error occurred. Please try again.';

/** A failure as a page receives it: a native command's text through the router's wrapper. */
const native = (text: string) => () => executeWithState(() => Promise.reject(text), 'getReport');

type Answer = (key: string, call: number) => Promise<string>;

let stops: (() => void)[] = [];

/** A loader over a key the test moves; `calls` lists the key of every request sent. */
function harness(answer: Answer, options: Partial<ReportLoadOptions<string>> = {}) {
  let key = $state<string | null>('2024-03-10');
  const calls: string[] = [];
  let load!: ReportLoad<string>;
  stops.push(
    $effect.root(() => {
      load = new ReportLoad<string>({
        key: () => key,
        request: () => {
          const asked = key!;
          calls.push(asked);
          return answer(asked, calls.length);
        },
        fallback: 'Failed to load the report',
        ...options,
      });
    }),
  );
  flushSync();
  return {
    get load() {
      return load;
    },
    calls,
    setKey(next: string | null) {
      key = next;
      flushSync();
    },
  };
}

/** Lets every pending answer arrive and every reaction to it run. */
async function settle() {
  for (let i = 0; i < 8; i++) {
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
  }
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  stops.forEach((stop) => stop());
  stops = [];
  vi.restoreAllMocks();
});

describe('ReportLoad', () => {
  it.each([
    { what: 'an answer', answer: async (k: string) => `report ${k}`, calls: 1, value: 'report 2024-03-10', error: null, detail: null, stopped: false },
    // Each try would wait out the engine's whole limit again.
    { what: 'an engine time-out', answer: native(TIMED_OUT), calls: 1, value: null, error: TIMED_OUT, detail: null, stopped: false },
    {
      what: 'an unreachable remote engine',
      answer: () => executeWithState(() => Promise.reject(new Error('Remote engine connection failed. Check your internet connection.')), 'getReport'),
      calls: 1, value: null, error: 'Calculation engine error. Please try again.',
      detail: 'Remote engine connection failed. Check your internet connection.', stopped: true,
    },
    {
      what: 'a failing command',
      answer: native('Critical command failures - cannot generate weekly planner'),
      calls: 3, value: null, error: UNEXPECTED, detail: 'Critical command failures - cannot generate weekly planner', stopped: true,
    },
    // A refusal is said at once, in the words that say what to change.
    {
      what: 'a day the zone skipped',
      answer: native('Invalid input: 2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to 2011-12-31.'),
      calls: 1, value: null,
      error: 'Invalid input: 2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to 2011-12-31.',
      detail: null, stopped: false,
    },
    {
      what: "a service's own check",
      answer: () => executeWithState(async () => { throw new Error('Start date must be in YYYY-MM-DD format'); }, 'getReport'),
      calls: 1, value: null, error: 'Start date must be in YYYY-MM-DD format', detail: null, stopped: false,
    },
  ])('after $what: $calls request(s), then shows error $error', async ({ answer, calls, value, error, detail, stopped }) => {
    const h = harness(answer as Answer);
    expect(h.load.loading).toBe(true);
    await settle();
    expect(h.calls).toHaveLength(calls);
    expect(h.load.loading).toBe(false);
    expect(h.load.value).toBe(value);
    expect(h.load.loadedKey).toBe(value === null ? null : '2024-03-10');
    expect([h.load.error, h.load.detail, h.load.stopped]).toEqual([error, detail, stopped]);
  });

  it.each([
    { words: 'own' as const, fail: 'VOC alert calculation timed out. Please try again.', error: 'VOC alert calculation timed out. Please try again.' },
    { words: 'sentence' as const, fail: 'Critical command failures', error: UNEXPECTED },
    { words: 'sentence' as const, fail: 'Invalid input: Missing required field: name', error: UNEXPECTED },
  ])('with the $words words shows "$error" alone for "$fail"', async ({ words, fail, error }) => {
    const h = harness(native(fail), { words, attempts: 1 });
    await settle();
    expect([h.load.error, h.load.detail]).toEqual([error, null]);
  });

  it.each([
    { what: 'a refusal', fail: native('Invalid input: Missing required field: name'), held: false },
    { what: 'a time-out', fail: native(TIMED_OUT), held: false },
    // Stopped means stopped: new inputs wait for the user's retry as well.
    { what: 'failures that stopped the tries', fail: native('engine exploded'), held: true },
  ])('after $what, new inputs load at once unless stopped, and the same inputs stay put', async ({ fail, held }) => {
    const h = harness((k, call) => (k === '2024-03-10' ? fail() : Promise.resolve(`report ${k} #${call}`)));
    await settle();
    const failed = h.calls.length;
    h.setKey('2024-03-17');
    await settle();
    expect(h.calls).toHaveLength(held ? failed : failed + 1);
    if (held) {
      h.load.retry();
      await settle();
    }
    expect(h.calls.slice(failed)).toEqual(['2024-03-17']);
    expect([h.load.value, h.load.error, h.load.stopped]).toEqual([`report 2024-03-17 #${failed + 1}`, null, false]);
    // Nothing to ask for, then the same inputs again: the answer still stands.
    h.setKey(null);
    h.setKey('2024-03-17');
    await settle();
    expect(h.calls).toHaveLength(failed + 1);
  });

  it('drops an answer or a failure for inputs left during the load, then asks for the new ones', async () => {
    const held = new Map<string, () => void>();
    const h = harness(
      (k) =>
        new Promise<string>((resolve, reject) =>
          held.set(k, () => (k === 'b' ? reject(new Error('Failed to fetch')) : resolve(`report ${k}`))),
        ),
      // Kept answers stay in sight during the next load, so a stale one would show.
      { keep: true },
    );
    h.setKey('a');
    await settle();
    h.setKey('b');
    h.setKey('c');
    // One request at a time: the changes wait for the running one.
    expect(h.calls).toEqual(['2024-03-10']);
    held.get('2024-03-10')!();
    await settle();
    expect([h.load.value, h.load.loadedKey]).toEqual([null, null]);
    expect(h.calls).toEqual(['2024-03-10', 'c']);
    h.setKey('b');
    held.get('c')!();
    await settle();
    expect(h.calls).toEqual(['2024-03-10', 'c', 'b']);
    // A failure that would stop the tries is not theirs either.
    held.get('b')!();
    h.setKey('a');
    await settle();
    expect([h.load.error, h.load.stopped]).toEqual([null, false]);
    held.get('a')!();
    await settle();
    expect([h.load.value, h.load.loadedKey, h.load.error]).toEqual(['report a', 'a', null]);
    expect(h.calls).toEqual(['2024-03-10', 'c', 'b', 'a']);
  });

  it('keeps the last answer during a new load only when asked to', async () => {
    for (const keep of [false, true]) {
      const held: (() => void)[] = [];
      const h = harness((k) => new Promise((resolve) => held.push(() => resolve(`report ${k}`))), { keep });
      held.shift()!();
      await settle();
      h.setKey('2024-03-17');
      expect(h.load.value).toBe(keep ? 'report 2024-03-10' : null);
      held.shift()!();
      await settle();
      expect([h.load.value, h.load.loadedKey]).toEqual(['report 2024-03-17', '2024-03-17']);
    }
  });

  it('Try Again asks once more with a fresh round of tries, also after a time-out; a single-try page never says it stopped', async () => {
    let fail = native('engine exploded');
    const h = harness((k, call) => (call <= 4 ? fail() : Promise.resolve(`report ${k}`)));
    await settle();
    expect([h.calls.length, h.load.stopped]).toEqual([3, true]);
    fail = native(TIMED_OUT);
    h.load.retry();
    expect([h.load.loading, h.load.error, h.load.stopped]).toEqual([true, null, false]);
    await settle();
    expect([h.calls.length, h.load.error, h.load.stopped]).toEqual([4, TIMED_OUT, false]);
    h.load.retry();
    await settle();
    expect([h.calls.length, h.load.value, h.load.error]).toEqual([5, 'report 2024-03-10', null]);

    const single = harness(native('engine exploded'), { attempts: 1 });
    await settle();
    expect([single.calls.length, single.load.error, single.load.stopped]).toEqual([1, UNEXPECTED, false]);
  });

  it('dismiss puts the failure away without asking again', async () => {
    const h = harness(native('Invalid input: Missing required field: name'));
    await settle();
    h.load.dismiss();
    await settle();
    expect([h.load.error, h.load.kind, h.calls.length]).toEqual([null, null, 1]);
  });
});
