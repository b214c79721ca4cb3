// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import { getAllBirthData, isInitialized, selectedBirthDataId } from '$lib/features/birth-data/stores/birthDataStore';
import { MOON_VOC_DATA_DESCRIPTION, MOON_VOC_FULL_REPORT_PROMPT } from '$lib/features/ai-interaction/constants';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import MoonVocPage from './MoonVocPage.svelte';
import { showTypedDate } from '$lib/shared/utils/typedDate';

const COMMAND = 'get_monthly_moon_voc_planner_formatted';

const person = (id: string, zone: string) => ({
  id, name: id, sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: zone,
  utc_date: '1990-07-04', utc_time: '13:30', created_at: 'c', updated_at: 'u',
});

const report = ({ displayTimezone, month, year }: Args) => `VOC ${year}-${month} in ${displayTimezone}`;

async function setup(answer: (args: Args) => unknown = report, selected: string | null = null) {
  const fake = installFakeShell({
    files: {
      'nimbrel.dat': {
        birth_data_records: [person('ann', 'America/New_York'), person('bob', 'Asia/Tokyo'), person('cy', 'Asia/Tokyo')],
      },
      'settings.json': {},
    },
    commands: { [COMMAND]: answer },
  });
  await getAllBirthData();
  selectedBirthDataId.set(selected);
  isInitialized.set(true);
  render(MoonVocPage);
  return { runs: () => fake.calls(COMMAND), fake };
}

const dateInput = () => screen.getByLabelText('Date') as HTMLInputElement;

beforeEach(() => {
  // Only the clock is fixed; the timers the queries wait on stay real.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 0, 15, 12, 0));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  isInitialized.set(false);
  selectedBirthDataId.set(null);
  copyableContent.set('');
  viewDataContent.set('');
  fullReportPrompt.set('');
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('MoonVocPage', () => {
  it.each([
    ['no person', null, null],
    ['a person', 'ann', 'America/New_York'],
  ])('with %s, loads the current month once and publishes it', async (_, selected, zone) => {
    const { runs } = await setup(report, selected);
    const text = `VOC 2025-1 in ${zone}`;
    await screen.findByText((t) => t.startsWith(text));
    expect(runs()).toEqual([{ displayTimezone: zone, month: 1, year: 2025 }]);
    expect(dateInput().value).toBe(showTypedDate('2025-01-15'));
    expect(get(copyableContent)).toBe(
      '```\n' + text + '\n\n' + MOON_VOC_DATA_DESCRIPTION + '\n\n' + MOON_VOC_FULL_REPORT_PROMPT + '\n```',
    );
    expect(get(viewDataContent)).toBe('```\n' + text + '\n\n' + MOON_VOC_DATA_DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(MOON_VOC_FULL_REPORT_PROMPT);
  });

  it('waits for the people store, then loads the month in the zone of the person it restores', async () => {
    const fake = installFakeShell({
      files: { 'nimbrel.dat': { birth_data_records: [person('bob', 'Asia/Tokyo')] } },
      commands: { [COMMAND]: report },
    });
    isInitialized.set(false);
    render(MoonVocPage);
    await new Promise((r) => setTimeout(r, 20));
    expect(fake.calls(COMMAND)).toEqual([]);
    await getAllBirthData();
    selectedBirthDataId.set('bob');
    isInitialized.set(true);
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in Asia/Tokyo'));
    expect(fake.calls(COMMAND)).toEqual([{ displayTimezone: 'Asia/Tokyo', month: 1, year: 2025 }]);
  });

  it('steps months with Previous, Next and Current, and reloads on another day of the month', async () => {
    const { runs } = await setup();
    const month = async (label: string | null, date: string, text: string) => {
      if (label) await fireEvent.click(screen.getByRole('button', { name: label }));
      await screen.findByText((t) => t.startsWith(text));
      expect(dateInput().value).toBe(showTypedDate(date));
    };
    await month(null, '2025-01-15', 'VOC 2025-1');
    await month('Next', '2025-02-15', 'VOC 2025-2');
    await month('Previous', '2025-01-15', 'VOC 2025-1');
    await month('Previous', '2024-12-15', 'VOC 2024-12');
    await month('Current', '2025-01-15', 'VOC 2025-1');

    await fireEvent.input(dateInput(), { target: { value: '2025-01-31' } });
    await fireEvent.change(dateInput());
    await waitFor(() => expect(runs()).toHaveLength(6));
    await month('Next', '2025-02-28', 'VOC 2025-2');
    expect(runs().map((a) => `${a.year}-${a.month}`)).toEqual([
      '2025-1', '2025-2', '2025-1', '2024-12', '2025-1', '2025-1', '2025-2',
    ]);

    // An emptied input names no month: nothing is asked and the report stays.
    await fireEvent.input(dateInput(), { target: { value: '' } });
    await fireEvent.change(dateInput());
    await new Promise((r) => setTimeout(r, 20));
    expect(runs()).toHaveLength(7);
    expect(screen.getByText((t) => t.startsWith('VOC 2025-2'))).toBeTruthy();
  });

  it('keeps the published report through a reload of the same month, so the chat sees no new data', async () => {
    const { runs } = await setup(report, 'ann');
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in America/New_York'));
    const published: string[] = [];
    const stop = viewDataContent.subscribe((t) => published.push(t));
    await fireEvent.input(dateInput(), { target: { value: '2025-01-20' } });
    await fireEvent.change(dateInput());
    await waitFor(() => expect(runs()).toHaveLength(2));
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in America/New_York'));
    stop();
    const text = '```\nVOC 2025-1 in America/New_York\n\n' + MOON_VOC_DATA_DESCRIPTION + '\n```';
    expect(published.every((t) => t === text)).toBe(true);
  });

  it.each([
    ['a native failure text', () => { throw 'engine exploded'; }, 3, 'engine exploded'],
    ['a network failure', () => { throw new Error('Failed to fetch'); }, 1, 'Failed to fetch'],
  ])('after %s stops retrying, shows the error and loads again on Try Again', async (_, fail, calls, message) => {
    let failing = true;
    const { runs } = await setup((args) => (failing ? fail() : report(args)));
    await screen.findByText('Retries exhausted. Check your network connection or try again later.');
    expect(screen.getByText('Error Loading VOC Alert')).toBeTruthy();
    expect(screen.getByText(message)).toBeTruthy();
    await new Promise((r) => setTimeout(r, 20));
    expect(runs()).toHaveLength(calls);
    expect(get(copyableContent)).toBe('');

    failing = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await screen.findByText((t) => t.startsWith('VOC 2025-1'));
    expect(runs()).toHaveLength(calls + 1);
  });

  it.each([
    ['an engine time-out', 'VOC alert calculation timed out. Please try again.'],
    ['a refusal', 'Invalid input: 2025-01-15 did not exist in Pacific/Apia'],
  ])('shows %s in the native words after one request, and a new date loads at once', async (_, words) => {
    const { runs } = await setup((args) => {
      if (args.month === 1) throw words;
      return report(args);
    });
    await screen.findByText(words);
    await new Promise((r) => setTimeout(r, 20));
    expect(runs()).toHaveLength(1);
    expect(screen.queryByText('Retries exhausted. Check your network connection or try again later.')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await screen.findByText((t) => t.startsWith('VOC 2025-2'));
    expect(runs()).toHaveLength(2);
  });

  it('reloads when the display zone changes, also one arriving during a load', async () => {
    let release: () => void = () => {};
    let hold = false;
    const { runs, fake } = await setup(async (args) => {
      if (hold) await new Promise<void>((r) => (release = r));
      return report(args);
    }, 'ann');
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in America/New_York'));

    // Another person with another zone: a reload in their zone.
    selectedBirthDataId.set('bob');
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in Asia/Tokyo'));
    // Another person in the same zone: nothing to recalculate.
    selectedBirthDataId.set('cy');
    await new Promise((r) => setTimeout(r, 20));
    expect(runs()).toHaveLength(2);

    // A zone chosen in the date bar: stored on the person, then a reload in it.
    await fireEvent.click(screen.getByRole('button', { name: 'Asia/Tokyo' })); // the select's button shows the zone
    await fireEvent.click(screen.getByRole('button', { name: 'Europe/Paris' }));
    await screen.findByText((t) => t.startsWith('VOC 2025-1 in Europe/Paris'));
    expect(fake.file('nimbrel.dat').birth_data_records).toContainEqual(
      expect.objectContaining({ id: 'cy', display_timezone: 'Europe/Paris' }),
    );

    // A zone change arriving while a month loads is picked up when that load ends.
    hold = true;
    await fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(runs()).toHaveLength(4));
    selectedBirthDataId.set('ann');
    await new Promise((r) => setTimeout(r, 20));
    expect(runs()).toHaveLength(4);
    hold = false;
    release();
    await screen.findByText((t) => t.startsWith('VOC 2025-2 in America/New_York'));
    expect(runs().slice(2)).toEqual([
      { displayTimezone: 'Europe/Paris', month: 1, year: 2025 },
      { displayTimezone: 'Europe/Paris', month: 2, year: 2025 },
      { displayTimezone: 'America/New_York', month: 2, year: 2025 },
    ]);
  });
});
