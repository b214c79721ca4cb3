// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell, type Args, type FakeShellOptions } from '$lib/platform/testing/fakeShell';
import {
  getAllBirthData,
  isInitialized,
  selectedBirthDataId,
  updateBirthData,
} from '$lib/features/birth-data/stores/birthDataStore';
import {
  DAILY_PLANNER_DATA_DESCRIPTION as DESCRIPTION,
  DAILY_PLANNER_FULL_REPORT_PROMPT as PROMPT,
} from '$lib/features/ai-interaction/constants';
import { settingsStore } from '$lib/features/settings/stores/settingsStore';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import DailyPlanningPage from './DailyPlanningPage.svelte';
import { showTypedDate } from '$lib/shared/utils/typedDate';

const COMMAND = 'calculate_daily_planning_view';
const EXHAUSTED = 'Retries exhausted. Check your network connection or try again later.';

// Two records with one name and one zone.
const person = (id: string, date: string) => ({
  id, name: 'Ann', sex: 'female', date, time: '14:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Europe/London',
  utc_date: date, utc_time: '13:30', created_at: 'c', updated_at: 'u',
});

// Column-aligned like the real report, so a collapsed run of spaces shows.
const report = ({ date, birthData, includeMinorObjects }: Args) =>
  `DAY ${date}   FOR ${(birthData as { date: string }).date}\nMINOR    ${includeMinorObjects}`;

type Run = { birthData: Record<string, unknown>; date: string; includeMinorObjects: boolean; displayTimezone: unknown };

async function setup(selected: string | null, answer: FakeShellOptions['commands'] = { [COMMAND]: report }) {
  const fake = installFakeShell({
    files: {
      'nimbrel.dat': { birth_data_records: [person('ann', '1990-07-04'), person('ann-2', '1971-11-02')] },
      'settings.json': {},
    },
    commands: answer,
  });
  await getAllBirthData();
  selectedBirthDataId.set(selected);
  isInitialized.set(true);
  const { container } = render(DailyPlanningPage);
  return {
    fake,
    runs: () => fake.calls(COMMAND) as Run[],
    shown: () => container.querySelector('.report')?.textContent ?? null,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 30));
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const dateField = () => document.getElementById('daily-date') as HTMLInputElement;

/** A command whose answers the test hands out one by one. */
function heldAnswers() {
  const pending: { args: Args; resolve: (text: string) => void }[] = [];
  const handler = (args: Args) => new Promise<string>((resolve) => pending.push({ args, resolve }));
  return { handler, pending };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 0, 15, 12, 0));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  selectedBirthDataId.set(null);
  isInitialized.set(false);
  await settingsStore.setSetting('display.showMinorObjects', false).catch(() => {});
  await settingsStore.setSetting('engine.useRemoteEngine', false).catch(() => {});
  copyableContent.set('');
  viewDataContent.set('');
  fullReportPrompt.set('');
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe('DailyPlanningPage', () => {
  it('with no person shows "No Data", no date bar, and asks for nothing', async () => {
    const { runs } = await setup(null);
    await screen.findByText('No Data');
    screen.getByText('Please select from the dropdown menus above for astrological calculations.');
    await settle();
    expect(runs()).toEqual([]);
    expect(dateField()).toBeNull();
    expect(get(copyableContent)).toBe('');
  });

  it("asks for the person's day and shows and publishes the report with its description and prompt", async () => {
    const { runs, shown } = await setup('ann');
    const text = 'DAY 2025-01-15   FOR 1990-07-04\nMINOR    false';
    await waitFor(() => expect(shown()).toBe(text + '\n\n' + DESCRIPTION + '\n\n' + PROMPT));
    expect(runs()).toEqual([
      {
        birthData: {
          name: 'Ann',
          date: '1990-07-04',
          time: '14:30:00',
          location: { name: 'London, GB', latitude: 51.5, longitude: -0.1167, elevation: null },
          time_unknown: false,
          timezone: 'Europe/London',
          utc_date: '1990-07-04',
          utc_time: '13:30',
        },
        date: '2025-01-15',
        includeMinorObjects: false,
        displayTimezone: 'Europe/London',
      },
    ]);
    expect(get(copyableContent)).toBe('```\n' + text + '\n\n' + DESCRIPTION + '\n\n' + PROMPT + '\n```');
    expect(get(viewDataContent)).toBe('```\n' + text + '\n\n' + DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(PROMPT);
  });

  it('reloads for another record of the same name and for an edited birth field, not for other changes', async () => {
    const { runs, shown } = await setup('ann');
    await waitFor(() => expect(shown()).toMatch(/^DAY 2025-01-15 {3}FOR 1990-07-04/));
    selectedBirthDataId.set('ann-2');
    await waitFor(() => expect(shown()).toMatch(/^DAY 2025-01-15 {3}FOR 1971-11-02/));
    await updateBirthData({ id: 'ann-2', utc_time: '14:30' });
    await waitFor(() => expect(runs()).toHaveLength(3));
    expect(runs()[2].birthData.utc_time).toBe('14:30');
    // A mark that casts no chart does not ask for the day again.
    await updateBirthData({ id: 'ann-2', favorite: true });
    await settle();
    expect(runs()).toHaveLength(3);
  });

  it('gives a person chosen while a report loads their own report, never the stale one', async () => {
    const held = heldAnswers();
    // Every text the chat and the copy button were handed, even for a moment.
    const published: string[] = [];
    const stop = [copyableContent, viewDataContent].map((s) => s.subscribe((t) => published.push(t)));
    const { runs, shown } = await setup('ann', { [COMMAND]: held.handler });
    await screen.findByText('Generating daily planning...');
    selectedBirthDataId.set('ann-2');
    await settle();
    held.pending[0].resolve('REPORT OF THE FIRST ANN');
    // The first Ann's answer is dropped and the second Ann's day is asked for.
    await waitFor(() => expect(runs()).toHaveLength(2));
    expect(runs()[1].birthData.date).toBe('1971-11-02');
    screen.getByText('Generating daily planning...');
    expect(shown()).toBeNull();
    expect(get(copyableContent)).toBe('');
    expect(get(viewDataContent)).toBe('');

    held.pending[1].resolve('REPORT OF THE SECOND ANN');
    await waitFor(() => expect(shown()).toMatch(/^REPORT OF THE SECOND ANN\n\n/));
    expect(get(viewDataContent)).toContain('REPORT OF THE SECOND ANN');
    await settle();
    expect(runs()).toHaveLength(2);
    stop.forEach((unsubscribe) => unsubscribe());
    expect(published.filter((t) => t.includes('FIRST ANN'))).toEqual([]);
  });

  it('drops the report of a load whose person was deselected meanwhile', async () => {
    const held = heldAnswers();
    const { runs } = await setup('ann', { [COMMAND]: held.handler });
    await screen.findByText('Generating daily planning...');
    selectedBirthDataId.set(null);
    held.pending[0].resolve('REPORT OF THE FIRST ANN');
    await screen.findByText('No Data');
    await settle();
    expect([get(copyableContent), get(viewDataContent)]).toEqual(['', '']);
    expect(runs()).toHaveLength(1);
  });

  it('reloads when minor objects are switched on, and again when switched off', async () => {
    const { runs, shown } = await setup('ann');
    await waitFor(() => expect(shown()).toContain('MINOR    false'));
    await settingsStore.setSetting('display.showMinorObjects', true);
    await waitFor(() => expect(shown()).toContain('MINOR    true'));
    await settingsStore.setSetting('display.showMinorObjects', false);
    await waitFor(() => expect(shown()).toContain('MINOR    false'));
    expect(runs().map((r) => r.includeMinorObjects)).toEqual([false, true, false]);
  });

  it('tries a failing calculation three times, keeps the error, and Try Again starts a new round', async () => {
    let failing = true;
    const { runs, shown } = await setup('ann', {
      [COMMAND]: (args: Args) => {
        if (failing) throw 'Critical command failures - cannot generate daily planning';
        return report(args);
      },
    });
    await screen.findByText(EXHAUSTED);
    screen.getByText('Calculation Error');
    screen.getByText('An unexpected error occurred. Please try again.');
    screen.getByText('Critical command failures - cannot generate daily planning');
    await settle();
    expect(runs()).toHaveLength(3);

    // Stopped means stopped: another day does not start a new round.
    await fireEvent.click(button('Next'));
    await settle();
    expect(runs()).toHaveLength(3);

    await fireEvent.click(button('Try Again'));
    await screen.findByText(EXHAUSTED);
    await settle();
    expect(runs()).toHaveLength(6);
    expect(runs()[3].date).toBe('2025-01-16');

    // Dismissed, the error leaves the empty state, whose button loads afresh.
    await fireEvent.click(button('Dismiss Error'));
    screen.getByText('No Data Available');
    failing = false;
    await fireEvent.click(button('Load Data'));
    await waitFor(() => expect(shown()).toMatch(/^DAY 2025-01-16 {3}FOR 1990-07-04/));
    expect(runs()).toHaveLength(7);
  });

  it.each([
    ['an engine time-out', 'Calculation timed out. Please try again.', 'Calculation timed out. Please try again.'],
    // The day a zone skipped is refused in the native side's words, which say what to change.
    [
      'a day the display zone skipped',
      'Invalid input: 2025-01-15 did not exist in Pacific/Apia: its clocks went from the end of 2025-01-14 straight to 2025-01-16.',
      'Invalid input: 2025-01-15 did not exist in Pacific/Apia: its clocks went from the end of 2025-01-14 straight to 2025-01-16.',
    ],
  ])('shows %s after one request, without the retries note, and the next day loads at once', async (_, native, message) => {
    const { runs, shown } = await setup('ann', {
      [COMMAND]: (args: Args) => {
        if (args.date === '2025-01-15') throw native;
        return report(args);
      },
    });
    await screen.findByText(message);
    screen.getByText('Calculation Error');
    await settle();
    expect(runs()).toHaveLength(1);
    expect(screen.queryByText(EXHAUSTED)).toBeNull();

    await fireEvent.click(button('Next'));
    await waitFor(() => expect(shown()).toMatch(/^DAY 2025-01-16 {3}FOR 1990-07-04/));
    expect(runs()).toHaveLength(2);
  });

  it('stops at the first failure that points at the network', async () => {
    // The fake shell answers the request; the address is only checked.
    vi.stubEnv('VITE_REMOTE_ENGINE_ORIGIN', 'http://127.0.0.1:9');
    installFakeShell({ files: { 'settings.json': {} } });
    await settingsStore.setSetting('engine.useRemoteEngine', true);
    const { fake } = await setup('ann', {
      'plugin:http|fetch': () => {
        throw 'error sending request: connection refused';
      },
    });
    await screen.findByText(EXHAUSTED);
    screen.getByText('Remote engine error: error sending request: connection refused');
    await settle();
    const sent = fake.calls('plugin:http|fetch').map((a) => a.url);
    expect(sent).toEqual(['http://127.0.0.1:9/api/v1/chart/daily-planner']);
  });

  // Late in the evening west of UTC and just after midnight east of it, the
  // UTC date is another day than the local one.
  describe.each([
    ['America/Los_Angeles', 23],
    ['Pacific/Auckland', 0],
  ])('date bar in %s', (zone, hour) => {
    it.each([
      ['2025-03-31', 'Next', '2025-04-01'],
      ['2025-03-01', 'Previous', '2025-02-28'],
      ['2024-03-10', 'Next', '2024-03-11'], // the US spring-forward day
      ['2025-04-06', 'Previous', '2025-04-05'], // New Zealand's fall-back day
    ])('from %s, %s gives %s, and Today comes back', async (today, label, target) => {
      vi.stubEnv('TZ', zone);
      const [y, m, d] = today.split('-').map(Number);
      vi.setSystemTime(new Date(y, m - 1, d, hour, 30));
      const { runs, shown } = await setup('ann');
      await waitFor(() => expect(shown()).toMatch(new RegExp(`^DAY ${today} `)));
      expect(dateField().value).toBe(showTypedDate(today));
      expect(button('Today').disabled).toBe(true);

      await fireEvent.click(button(label));
      await waitFor(() => expect(shown()).toMatch(new RegExp(`^DAY ${target} `)));
      expect(dateField().value).toBe(showTypedDate(target));
      expect(button('Today').disabled).toBe(false);

      await fireEvent.click(button('Today'));
      await waitFor(() => expect(shown()).toMatch(new RegExp(`^DAY ${today} `)));
      expect(button('Today').disabled).toBe(true);
      expect(runs().map((r) => r.date)).toEqual([today, target, today]);
    });
  });
});
