// The behaviour the quarterly and the travel planner pages share, run by each
// page's own test file with what tells the two apart: command, words,
// prompt texts and the month stepping.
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
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import type { PlannerRequest } from './monthPlanner';

export interface PlannerPageCase {
  page: Component;
  request: PlannerRequest;
  command: string;
  /** The planner's word in its texts. */
  noun: string;
  description: string;
  prompt: string;
  /** Month bar walks: the month the page opens on, the buttons pressed, and the months then asked for. */
  walks: { opensOn: [year: number, month: number]; press: string[]; asked: [month: number, year: number][] }[];
}

const NOTE = 'Birth time unknown - house positions not considered.';
const UNEXPECTED = 'An unexpected error occurred. Please try again.';

const person = (id: string, date: string, extra: Record<string, unknown> = {}) => ({
  id, name: 'Ann', sex: 'female', date, time: '09:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Europe/London',
  utc_date: date, utc_time: '08:30', created_at: 'c', updated_at: 'u', ...extra,
});

// Column-aligned like the native report, so a collapsed run of spaces shows;
// it names what it was asked for.
const report = ({ birthData, startMonth, startYear, displayTimezone }: Args) =>
  `PLANNER ${startMonth}/${startYear}   FOR ${(birthData as { date: string }).date}\n` +
  `Zone: ${displayTimezone}\nT.Jup Sqr N.Sun    .89.   9`;

type Run = { birthData: Record<string, unknown>; startMonth: number; startYear: number; displayTimezone: unknown };

/** A command whose answers the test hands out one by one. */
function heldAnswers() {
  const pending: { args: Args; resolve: (text: string) => void }[] = [];
  const handler = (args: Args) => new Promise<string>((resolve) => pending.push({ args, resolve }));
  return { handler, pending };
}

const settle = () => new Promise((r) => setTimeout(r, 30));
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const monthMenu = () => screen.getByRole('combobox', { name: 'Month' }) as HTMLSelectElement;
const yearField = () => screen.getByRole('spinbutton', { name: 'Year' }) as HTMLInputElement;

export function plannerPageCases(c: PlannerPageCase): void {
  const loading = `Loading ${c.noun} planner data...`;
  const withTexts = (text: string) => text + '\n\n' + c.description + '\n\n' + c.prompt;

  async function setup(
    selected: string | null,
    answer: FakeShellOptions['commands'] = { [c.command]: report },
    people = [person('ann', '1990-07-04'), person('ann-2', '1971-11-02'), person('ann-3', '1985-03-09')],
  ) {
    const fake = installFakeShell({
      files: { 'nimbrel.dat': { birth_data_records: people }, 'settings.json': {} },
      commands: answer,
    });
    await getAllBirthData();
    selectedBirthDataId.set(selected);
    isInitialized.set(true);
    const { container } = render(c.page);
    return {
      fake,
      runs: () => fake.calls(c.command) as Run[],
      shown: () => container.querySelector('.report')?.textContent ?? null,
    };
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 1, 15, 12, 0));
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    selectedBirthDataId.set(null);
    isInitialized.set(false);
    copyableContent.set('');
    viewDataContent.set('');
    fullReportPrompt.set('');
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('with no person shows "No Data" and asks for nothing', async () => {
    const { runs } = await setup(null);
    await screen.findByText('No Data');
    screen.getByText('Please select from the dropdown menus above for astrological calculations.');
    await settle();
    expect(runs()).toEqual([]);
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual(['', '', '']);
  });

  it('shows the report with its spacing, description and prompt, and hands them to Copy and the chat', async () => {
    const { shown } = await setup('ann');
    const text = 'PLANNER 2/2026   FOR 1990-07-04\nZone: Europe/London\nT.Jup Sqr N.Sun    .89.   9';
    await waitFor(() => expect(shown()).toBe(withTexts(text)));
    expect(get(copyableContent)).toBe('```\n' + withTexts(text) + '\n```');
    expect(get(viewDataContent)).toBe('```\n' + text + '\n\n' + c.description + '\n```');
    expect(get(fullReportPrompt)).toBe(c.prompt);
  });

  it.each([
    {
      what: 'a full record; hours and minutes get seconds',
      record: {},
      birthData: {
        name: 'Ann', date: '1990-07-04', time: '09:30:00',
        location: { name: 'London, GB', latitude: 51.5, longitude: -0.1167, elevation: null },
        time_unknown: false, timezone: 'Europe/London', utc_date: '1990-07-04', utc_time: '08:30',
      },
      displayTimezone: 'Europe/London',
    },
    {
      what: 'a record missing its time, zones, place names and UTC moment',
      record: { name: '', time: '', timezone: '', display_timezone: '', city: '', country: '', utc_date: '', utc_time: '' },
      birthData: {
        name: 'Unknown', date: '1990-07-04', time: '12:00:00',
        location: { name: 'Unknown, Unknown', latitude: 51.5, longitude: -0.1167, elevation: null },
        time_unknown: false, timezone: '0', utc_date: null, utc_time: null,
      },
      displayTimezone: null,
    },
  ])('sends $what to the command with the month shown', async ({ record, birthData, displayTimezone }) => {
    const { runs, shown } = await setup('ann', undefined, [person('ann', '1990-07-04', record)]);
    await waitFor(() => expect(shown()).not.toBeNull());
    expect(runs()).toEqual([{ birthData, startMonth: 2, startYear: 2026, displayTimezone }]);
  });

  // The grid row without a peak digit goes; the note goes under the first
  // line that is not a grid row, and only for a time-unknown person, read
  // the same way as the flag the command is sent.
  const unordered = 'T.Sat Opp N.Moo  .77.\n\n  HEADER  LINE\nT.Jup Sqr N.Sun  .89.\nSECOND';
  it.each([
    { who: 'flagged timeUnknown', flags: { timeUnknown: true }, unknown: true },
    { who: 'flagged only in the older time_unknown', flags: { timeUnknown: undefined, time_unknown: true }, unknown: true },
    { who: 'whose timeUnknown false outranks time_unknown', flags: { timeUnknown: false, time_unknown: true }, unknown: false },
    { who: 'with a known time', flags: { timeUnknown: false }, unknown: false },
  ])('for a person $who the time-unknown note shows: $unknown', async ({ flags, unknown }) => {
    const { runs, shown } = await setup('ann', { [c.command]: unordered }, [person('ann', '1990-07-04', flags)]);
    const lines = ['', '  HEADER  LINE', ...(unknown ? [NOTE] : []), 'T.Jup Sqr N.Sun  .89.', 'SECOND'];
    await waitFor(() => expect(shown()).toBe(withTexts(lines.join('\n'))));
    expect(runs()[0].birthData.time_unknown).toBe(unknown);
  });

  describe('month bar', () => {
    it.each(c.walks)('opening on $opensOn, $press asks for $asked', async ({ opensOn, press, asked }) => {
      vi.setSystemTime(new Date(opensOn[0], opensOn[1] - 1, 10, 12, 0));
      const { runs } = await setup('ann');
      await waitFor(() => expect(runs()).toHaveLength(1));
      expect(button('Current').disabled).toBe(true);
      for (const label of press) {
        await waitFor(() => expect(button(label).disabled).toBe(false));
        await fireEvent.click(button(label));
      }
      await waitFor(() => expect(runs()).toHaveLength(asked.length));
      expect(runs().map((r) => [r.startMonth, r.startYear])).toEqual(asked);
      const [month, year] = asked[asked.length - 1];
      expect([Number(monthMenu().value), Number(yearField().value)]).toEqual([month, year]);
      await waitFor(() => expect(button('Current').disabled).toBe(month === opensOn[1] && year === opensOn[0]));
    });

    it('loads the month chosen in the menu and the year typed', async () => {
      const { runs, shown } = await setup('ann');
      await waitFor(() => expect(shown()).not.toBeNull());
      await fireEvent.change(monthMenu(), { target: { value: '11' } });
      await waitFor(() => expect(shown()).toMatch(/^PLANNER 11\/2026 /));
      await fireEvent.change(yearField(), { target: { value: '2031' } });
      await waitFor(() => expect(shown()).toMatch(/^PLANNER 11\/2031 /));
      await fireEvent.click(button('Current'));
      await waitFor(() => expect(shown()).toMatch(/^PLANNER 2\/2026 /));
      expect(runs().map((r) => [r.startMonth, r.startYear])).toEqual([[2, 2026], [11, 2026], [11, 2031], [2, 2026]]);
    });

    it("refuses the year 1799 with the command layer's message and never asks the command", async () => {
      const { runs, shown } = await setup('ann');
      await waitFor(() => expect(shown()).not.toBeNull());
      await fireEvent.change(yearField(), { target: { value: '1799' } });
      await screen.findByText('Error Loading Data');
      screen.getByText(UNEXPECTED);
      expect(screen.queryByText(/Date must be between/)).toBeNull();
      expect(runs()).toHaveLength(1);
    });
  });

  // The shell rejects with plain text, which the command layer keeps behind
  // its generic message; the page shows only that message.
  it.each([
    { what: 'a rejection', answer: () => Promise.reject('engine process exited with status 3') },
    { what: 'an empty report', answer: () => '' },
    { what: 'an answer that is not text', answer: () => ({ report: 'x' }) },
  ])('after $what shows the error, empties Copy and the chat, and Try Again loads afresh', async ({ answer }) => {
    let failing = false;
    const { runs, shown } = await setup('ann', {
      [c.command]: (args: Args) => (failing ? answer() : report(args)),
    });
    await waitFor(() => expect(shown()).not.toBeNull());
    expect(get(copyableContent)).not.toBe('');
    failing = true;
    await fireEvent.click(button('Next'));
    await screen.findByText('Error Loading Data');
    screen.getByText(UNEXPECTED);
    expect(screen.queryByText(/engine process|response from/)).toBeNull();
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual(['', '', '']);
    // A failure is not retried by itself.
    await settle();
    expect(runs()).toHaveLength(2);

    failing = false;
    await fireEvent.click(button('Try Again'));
    await waitFor(() => expect(shown()).not.toBeNull());
    expect(runs()).toHaveLength(3);
    expect(runs()[2].startMonth).toBe(runs()[1].startMonth);
    expect(get(fullReportPrompt)).toBe(c.prompt);
  });

  // After a report has been shown the month is already loaded, so only the
  // change of person can call for the next load.
  it.each([
    { during: 'the first load', first: [] as string[] },
    { during: 'a later load', first: ['REPORT OF ANN OF 1990'] },
  ])('gives a person chosen during $during their own report, never the stale one', async ({ first }) => {
    const held = heldAnswers();
    const published: string[] = [];
    const stop = [copyableContent, viewDataContent].map((s) => s.subscribe((t) => published.push(t)));
    const { runs, shown } = await setup('ann', { [c.command]: held.handler });
    await screen.findByText(loading);
    for (const text of first) {
      held.pending[0].resolve(text);
      await waitFor(() => expect(shown()).toBe(withTexts(text)));
      selectedBirthDataId.set('ann-2');
      await screen.findByText(loading);
    }
    const stale = held.pending.length - 1;
    selectedBirthDataId.set('ann-3');
    await settle();
    held.pending[stale].resolve('REPORT OF THE STALE ANN');
    await waitFor(() => expect(runs()).toHaveLength(stale + 2));
    expect(runs()[stale + 1].birthData.date).toBe('1985-03-09');
    screen.getByText(loading);
    expect(shown()).toBeNull();

    held.pending[stale + 1].resolve('REPORT OF THE LAST ANN');
    await waitFor(() => expect(shown()).toBe(withTexts('REPORT OF THE LAST ANN')));
    await settle();
    expect(runs()).toHaveLength(stale + 2);
    stop.forEach((unsubscribe) => unsubscribe());
    expect(published.filter((t) => t.includes('STALE ANN'))).toEqual([]);
  });

  it('reloads in a zone chosen for the person, also when chosen while a load runs', async () => {
    const held = heldAnswers();
    const { runs, shown } = await setup('ann', { [c.command]: held.handler });
    await screen.findByText(loading);
    await updateDisplayTimezone('ann', 'Asia/Tokyo');
    held.pending[0].resolve('IN LONDON');
    await waitFor(() => expect(runs()).toHaveLength(2));
    expect(runs().map((r) => r.displayTimezone)).toEqual(['Europe/London', 'Asia/Tokyo']);
    held.pending[1].resolve('IN TOKYO');
    await waitFor(() => expect(shown()).toBe(withTexts('IN TOKYO')));

    await updateDisplayTimezone('ann', 'America/New_York');
    await waitFor(() => expect(runs()).toHaveLength(3));
    expect(runs()[2].displayTimezone).toBe('America/New_York');
    held.pending[2].resolve('IN NEW YORK');
    await waitFor(() => expect(shown()).toBe(withTexts('IN NEW YORK')));
  });

  const ann = person('ann', '1990-07-04');
  it.each([
    { what: 'no person', record: null, month: 2, year: 2026, message: 'Birth data is required' },
    { what: 'month 0', record: ann, month: 0, year: 2026, message: 'Invalid month. Must be between 1 and 12' },
    { what: 'month 13', record: ann, month: 13, year: 2026, message: 'Invalid month. Must be between 1 and 12' },
    { what: 'year 1799', record: ann, month: 12, year: 1799, message: 'Date must be between 1800 and 2399, got 1799' },
    { what: 'year 2400', record: ann, month: 1, year: 2400, message: 'Date must be between 1800 and 2399, got 2400' },
    { what: 'year NaN', record: ann, month: 1, year: NaN, message: 'Date must be between 1800 and 2399, got NaN' },
  ])('the request refuses $what before calling the command', async ({ record, month, year, message }) => {
    const fake = installFakeShell({ commands: { [c.command]: 'never' } });
    const failure = await c.request(record, month, year).catch((e: unknown) => e);
    expect(failure).toMatchObject({ message, userMessage: UNEXPECTED });
    expect(fake.calls(c.command)).toEqual([]);
  });
}
