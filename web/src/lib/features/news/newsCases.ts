// The behaviour the World News and the Bitcoin News views share, run by each
// view's own test files with what tells the two apart: command, name,
// sections and the reply that leaves the view without content.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import type { Component } from 'svelte';
import { get } from 'svelte/store';
import { installFakeShell, type Args, type FakeShellOptions } from '$lib/platform/testing/fakeShell';
import {
  getAllBirthData,
  isInitialized,
  selectedBirthDataId,
  updateDisplayTimezone,
} from '$lib/features/birth-data/stores/birthDataStore';
import { clearError, lastError } from '$lib/services/astrologService';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import type { NewsRequest } from './newsRequest';
import { showTypedDate } from '$lib/shared/utils/typedDate';

export interface NewsCase {
  page: Component;
  request: NewsRequest<string>;
  command: string;
  /** The view's name in its texts: "World News". */
  noun: string;
  fields: readonly string[];
  /** Sections emptied in a reply that leaves the view without content. */
  withoutContent: string[];
}

export const EXHAUSTED = 'Retries exhausted. Check your network connection or try again later.';
export const UNEXPECTED = 'An unexpected error occurred. Please try again.';
export const TODAY = '2025-01-15';

const person = (id: string, zone: string) => ({
  id, name: 'Ann', sex: 'female', date: '1990-07-04', time: '09:30', timeUnknown: false, city: 'London',
  country: 'GB', latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: zone,
  utc_date: '1990-07-04', utc_time: '08:30', created_at: 'c', updated_at: 'u',
});
const PEOPLE = [person('ann', 'Europe/London'), person('bob', 'Asia/Tokyo'), person('cat', 'Asia/Tokyo')];

/** A reply naming what it was asked for in every section, column-aligned like the engine's. */
export function replyFor(fields: readonly string[]) {
  return ({ date, displayTimezone }: Args): Record<string, string> =>
    Object.fromEntries(fields.map((f) => [f, `${f.toUpperCase()} ${date} ${displayTimezone}\nSun     Cap  24°`]));
}

type Run = { date: string; displayTimezone: string | null };

const settle = () => new Promise((r) => setTimeout(r, 30));
export const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
export const dateField = () => screen.getByLabelText('Date') as HTMLInputElement;

/** A command whose replies the test hands out one by one. */
function heldAnswers(reply: (args: Args) => unknown) {
  const pending: { args: Args; release: () => void }[] = [];
  const handler = (args: Args) =>
    new Promise((resolve) => pending.push({ args, release: () => resolve(reply(args)) }));
  return { handler, pending };
}

/** Renders a news page over the fake shell with `selected` chosen in the navigation bar. */
export async function setupNewsPage(
  c: Pick<NewsCase, 'page' | 'command' | 'fields'>,
  selected: string | null,
  commands: FakeShellOptions['commands'] = { [c.command]: replyFor(c.fields) },
  /** Whether the people store has started; pass false to start it by hand. */
  initialized = true,
) {
  const fake = installFakeShell({
    files: { 'nimbrel.dat': { birth_data_records: PEOPLE }, 'settings.json': {} },
    commands,
  });
  await getAllBirthData();
  selectedBirthDataId.set(selected);
  isInitialized.set(initialized);
  const { container } = render(c.page);
  return {
    fake,
    container,
    runs: () => fake.calls(c.command) as Run[],
    /** The date heading of the reply shown, or null when none is shown. */
    title: () => container.querySelector('.title')?.textContent ?? null,
  };
}

export function newsTestHooks(): void {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 0, 15, 12, 0));
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    selectedBirthDataId.set(null);
    isInitialized.set(false);
    clearError();
    copyableContent.set('');
    viewDataContent.set('');
    fullReportPrompt.set('');
    vi.useRealTimers();
    vi.unstubAllEnvs();
    vi.restoreAllMocks();
  });
}

export function newsServiceCases(c: NewsCase): void {
  const reply = replyFor(c.fields);

  it.each([
    [undefined, 'Date must be a non-empty string'],
    [20250115, 'Date must be a non-empty string'],
    ['', 'Date must be a non-empty string'],
    ['   ', 'Invalid date format. Expected YYYY-MM-DD'],
    ['2025-1-15', 'Invalid date format. Expected YYYY-MM-DD'],
    ['2025/01/15', 'Invalid date format. Expected YYYY-MM-DD'],
    ['2025-01-15T00:00', 'Invalid date format. Expected YYYY-MM-DD'],
    ['1799-12-31', 'Date must be between 1800 and 2399, got 1799'],
    ['2400-01-01', 'Date must be between 1800 and 2399, got 2400'],
    ['2025-00-10', 'Invalid month. Must be between 1 and 12'],
    ['2025-13-01', 'Invalid month. Must be between 1 and 12'],
    ['2025-02-00', 'Invalid day. Must be between 1 and 31'],
    ['2025-02-32', 'Invalid day. Must be between 1 and 31'],
  ])('refuses the date %j with "%s" before calling the command', async (date, message) => {
    const fake = installFakeShell({ commands: { [c.command]: reply } });
    const failure = await c.request({}, date as string).catch((e: unknown) => e);
    expect(failure).toMatchObject({ message });
    expect(get(lastError)).toBe(failure);
    expect(fake.calls(c.command)).toEqual([]);
  });

  it.each([
    [' 2025-03-10 ', { display_timezone: 'Asia/Tokyo' }, { date: '2025-03-10', displayTimezone: 'Asia/Tokyo' }],
    ['1800-01-01', {}, { date: '1800-01-01', displayTimezone: null }],
    ['2399-12-31', { display_timezone: '' }, { date: '2399-12-31', displayTimezone: null }],
  ])('asks for %j with %j as %j and returns the reply', async (date, birthData, args) => {
    const fake = installFakeShell({ commands: { [c.command]: reply } });
    await expect(c.request(birthData, date)).resolves.toEqual(reply(args));
    expect(fake.calls(c.command)).toEqual([args]);
  });

  const full = reply({ date: TODAY, displayTimezone: null });
  const without = (field: string) => Object.fromEntries(Object.entries(full).filter(([k]) => k !== field));
  const shapes: [what: string, answer: unknown, message: string][] = [
    ...[null, 'text', 42, []].map((answer): [string, unknown, string] => [
      JSON.stringify(answer),
      answer,
      `Invalid response from ${c.noun} service`,
    ]),
    ...c.fields.flatMap((f): [string, unknown, string][] => [
      [`without ${f}`, without(f), `Missing required field: ${f}`],
      [`with a number as ${f}`, { ...full, [f]: 7 }, `Invalid type for field ${f}: expected string`],
      [`with null as ${f}`, { ...full, [f]: null }, `Invalid type for field ${f}: expected string`],
    ]),
  ];
  it.each(shapes)('refuses a reply %s', async (_what, answer, message) => {
    installFakeShell({ commands: { [c.command]: answer } });
    await expect(c.request({}, TODAY)).rejects.toMatchObject({ message });
  });

  it("keeps the native side's own sentence with the failure", async () => {
    installFakeShell({ fail: { [c.command]: 'The sky for this date could not be calculated.' } });
    await expect(c.request({}, TODAY)).rejects.toMatchObject({
      userMessage: UNEXPECTED,
      originalError: 'The sky for this date could not be calculated.',
    });
  });
}

export function newsPageCases(c: NewsCase): void {
  const loading = `Loading ${c.noun} data...`;
  const heading = (date: string) => `=== ${c.noun.toUpperCase()}: ${date} ===`;
  const setup = (selected: string | null, commands?: FakeShellOptions['commands'], initialized?: boolean) =>
    setupNewsPage(c, selected, commands, initialized);

  it.each([
    ['ann', 'Europe/London'],
    [null, null],
  ])("with %s selected opens on today and asks for it once, in the person's zone (%s)", async (who, zone) => {
    const { runs, title } = await setup(who);
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    await settle();
    expect(runs()).toEqual([{ date: TODAY, displayTimezone: zone }]);
    expect(dateField().value).toBe(showTypedDate(TODAY));
  });

  it('waits for the people store, then asks for today once in the selected zone', async () => {
    // As at start-up: the page is shown before the people store has read its file.
    const { runs, title } = await setup(null, undefined, false);
    await settle();
    expect(runs()).toEqual([]);
    selectedBirthDataId.set('bob');
    isInitialized.set(true);
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    await settle();
    expect(runs()).toEqual([{ date: TODAY, displayTimezone: 'Asia/Tokyo' }]);
  });

  // Late in the evening west of UTC and just after midnight east of it, the
  // UTC date is another day than the local one.
  describe.each([
    ['America/Los_Angeles', 23],
    ['Pacific/Auckland', 0],
  ])('date bar in %s', (zone, hour) => {
    it.each([
      ['2024-03-09', 'Next', '2024-03-10'], // the day before the US spring-forward day
      ['2025-04-05', 'Next', '2025-04-06'], // the day before New Zealand's fall-back day
      ['2025-12-31', 'Next', '2026-01-01'],
      ['2024-03-01', 'Previous', '2024-02-29'],
    ])('from %s, %s gives %s, and Today comes back', async (today, label, target) => {
      vi.stubEnv('TZ', zone);
      const [y, m, d] = today.split('-').map(Number);
      vi.setSystemTime(new Date(y, m - 1, d, hour, 30));
      const { runs, title } = await setup('ann');
      await waitFor(() => expect(title()).toBe(heading(today)));
      await fireEvent.click(button(label));
      await waitFor(() => expect(title()).toBe(heading(target)));
      expect(dateField().value).toBe(showTypedDate(target));
      await fireEvent.click(button('Today'));
      await waitFor(() => expect(title()).toBe(heading(today)));
      expect(runs().map((r) => r.date)).toEqual([today, target, today]);
    });
  });

  it("tries a failing load three times, shows the command's own text, and Try Again starts afresh", async () => {
    let failing = true;
    const native = 'The engine could not calculate the sky for this date.';
    const { runs, title } = await setup('ann', {
      [c.command]: (args: Args) => (failing ? Promise.reject(native) : replyFor(c.fields)(args)),
    });
    await screen.findByText(EXHAUSTED);
    screen.getByText('Error Loading Data');
    screen.getByText(native);
    expect(screen.queryByText(UNEXPECTED)).toBeNull();
    await settle();
    expect(runs()).toHaveLength(3);

    // Stopped means stopped: another day does not start a new round.
    await fireEvent.click(button('Next'));
    await settle();
    expect(runs()).toHaveLength(3);

    await fireEvent.click(button('Try Again'));
    await screen.findByText(EXHAUSTED);
    await settle();
    expect(runs().map((r) => r.date)).toEqual([...Array(3).fill(TODAY), ...Array(3).fill('2025-01-16')]);

    failing = false;
    await fireEvent.click(button('Try Again'));
    await waitFor(() => expect(title()).toBe(heading('2025-01-16')));
    expect(screen.queryByText(EXHAUSTED)).toBeNull();
    expect(runs()).toHaveLength(7);
  });

  it('asks nothing for an emptied date field and shows the date again when the field is left', async () => {
    const { runs, title } = await setup('ann');
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    const failures: unknown[] = [];
    const stop = lastError.subscribe((e) => e && failures.push(e));
    await fireEvent.input(dateField(), { target: { value: '' } });
    await settle();
    await fireEvent.blur(dateField());
    await settle();
    stop();
    expect(dateField().value).toBe(showTypedDate(TODAY));
    expect(title()).toBe(heading(TODAY));
    expect(screen.queryByText(EXHAUSTED)).toBeNull();
    expect(failures).toEqual([]);
    expect(runs()).toHaveLength(1);
  });

  it('stops at the first failure that points at the network', async () => {
    const { runs } = await setup('ann', { [c.command]: () => Promise.reject('Network is unreachable') });
    await screen.findByText(EXHAUSTED);
    screen.getByText('Network is unreachable');
    await settle();
    expect(runs()).toHaveLength(1);
  });

  it('reloads for a new display zone, not for another person with the same zone', async () => {
    const { runs, title } = await setup('ann');
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    await updateDisplayTimezone('ann', 'Asia/Tokyo');
    await waitFor(() => expect(runs()).toHaveLength(2));
    selectedBirthDataId.set('bob');
    await settle();
    selectedBirthDataId.set(null);
    await waitFor(() => expect(runs()).toHaveLength(3));
    await settle();
    expect(runs().map((r) => r.displayTimezone)).toEqual(['Europe/London', 'Asia/Tokyo', null]);
  });

  it('loads the zone chosen during a load next, and never shows or publishes the stale reply', async () => {
    const held = heldAnswers(replyFor(c.fields));
    const published: string[] = [];
    const stop = [copyableContent, viewDataContent].map((s) => s.subscribe((t) => published.push(t)));
    const { runs, container, title } = await setup('ann', { [c.command]: held.handler });
    await screen.findByText(loading);
    selectedBirthDataId.set('bob');
    await settle();
    held.pending[0].release();
    await waitFor(() => expect(runs()).toHaveLength(2));
    expect(runs()[1]).toEqual({ date: TODAY, displayTimezone: 'Asia/Tokyo' });
    screen.getByText(loading);
    expect(title()).toBeNull();

    held.pending[1].release();
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    expect(container.textContent).toContain(`${TODAY} Asia/Tokyo`);
    await settle();
    expect(runs()).toHaveLength(2);
    stop.forEach((unsubscribe) => unsubscribe());
    expect(published.filter((t) => t.includes('Europe/London'))).toEqual([]);
  });

  it('keeps the shown reply, under its own date, while the next day loads', async () => {
    const held = heldAnswers(replyFor(c.fields));
    const { title, container } = await setup('ann', { [c.command]: held.handler });
    await screen.findByText(loading);
    held.pending[0].release();
    await waitFor(() => expect(title()).toBe(heading(TODAY)));
    await fireEvent.click(button('Next'));
    await screen.findByText(loading);
    expect(title()).toBe(heading(TODAY));
    expect(container.textContent).not.toContain('2025-01-16');
    // The date bar stays usable: a day chosen meanwhile is loaded once this load ends.
    for (const name of ['Previous', 'Today', 'Next']) expect(button(name).disabled).toBe(false);
    expect(dateField().disabled).toBe(false);
    await fireEvent.click(button('Next'));
    expect(dateField().value).toBe(showTypedDate('2025-01-17'));
    // The reply for the day left behind is not shown.
    held.pending[1].release();
    await waitFor(() => expect(held.pending).toHaveLength(3));
    expect(title()).toBe(heading(TODAY));
    expect(held.pending[2].args).toMatchObject({ date: '2025-01-17' });
    held.pending[2].release();
    await waitFor(() => expect(title()).toBe(heading('2025-01-17')));
    expect(screen.queryByText(loading)).toBeNull();
  });

  it('without its main sections shows the empty state, whose Load Data asks again', async () => {
    const empty = (args: Args) => ({
      ...replyFor(c.fields)(args),
      ...Object.fromEntries(c.withoutContent.map((f) => [f, ''])),
    });
    const { runs, title } = await setup('ann', { [c.command]: empty });
    await screen.findByText('No Data Available');
    screen.getByText(`Click refresh to load ${c.noun} data.`);
    expect(title()).toBeNull();
    await fireEvent.click(button('Load Data'));
    await waitFor(() => expect(runs()).toHaveLength(2));
  });
}
