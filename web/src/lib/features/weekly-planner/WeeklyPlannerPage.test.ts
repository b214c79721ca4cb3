// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell, type Args, type StoreFile } from '$lib/platform/testing/fakeShell';
import {
  getAllBirthData,
  isInitialized,
  selectedBirthDataId,
  updateBirthData,
} from '$lib/features/birth-data/stores/birthDataStore';
import {
  WEEKLY_PLANNER_DATA_DESCRIPTION as DESCRIPTION,
  WEEKLY_PLANNER_FULL_REPORT_PROMPT as PROMPT,
} from '$lib/features/ai-interaction/constants';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import WeeklyPlannerPage from './WeeklyPlannerPage.svelte';

const COMMAND = 'get_weekly_planner';

// Two records with one name and one zone.
const person = (id: string, date: string) => ({
  id, name: 'Ann', sex: 'female', date, time: '14:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Europe/London',
  utc_date: date, utc_time: '13:30', created_at: 'c', updated_at: 'u',
});

const report = ({ startDate, birthData }: Args) =>
  `WEEK ${startDate} FOR ${(birthData as { date?: string } | undefined)?.date ?? 'everyone'}`;

async function setup(selected: string | null, files: Record<string, StoreFile> = {}, answer: (args: Args) => unknown = report) {
  const fake = installFakeShell({
    files: {
      'nimbrel.dat': { birth_data_records: [person('ann', '1990-07-04'), person('ann-2', '1971-11-02')] },
      'settings.json': {},
      ...files,
    },
    commands: { [COMMAND]: answer },
  });
  await getAllBirthData();
  selectedBirthDataId.set(selected);
  isInitialized.set(true);
  render(WeeklyPlannerPage);
  return { runs: () => fake.calls(COMMAND) };
}

const settle = () => new Promise((r) => setTimeout(r, 30));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 0, 15, 12, 0));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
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

describe('WeeklyPlannerPage', () => {
  it("with no person asks for one, while the copy button and the chat get the sky's week", async () => {
    const { runs } = await setup(null);
    const text = 'WEEK 2025-01-15 FOR everyone';
    await waitFor(() => expect(get(viewDataContent)).not.toBe(''));
    expect(runs()).toEqual([{ startDate: '2025-01-15', displayTimezone: null }]);
    expect(screen.getByText('No Data')).toBeTruthy();
    expect(screen.getByText('Please select from the dropdown menus above for astrological calculations.')).toBeTruthy();
    expect(screen.queryByText((t) => t.startsWith(text))).toBeNull();
    expect(screen.queryByRole('button', { name: 'Load Data' })).toBeNull();
    expect(get(copyableContent)).toBe('```\n' + text + '\n\n' + DESCRIPTION + '\n\n' + PROMPT + '\n```');
    expect(get(viewDataContent)).toBe('```\n' + text + '\n\n' + DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(PROMPT);
  });

  it('reloads for another record of the same name and for an edited birth field, not for other changes', async () => {
    const { runs } = await setup('ann');
    await screen.findByText((t) => t.startsWith('WEEK 2025-01-15 FOR 1990-07-04'));
    selectedBirthDataId.set('ann-2');
    await screen.findByText((t) => t.startsWith('WEEK 2025-01-15 FOR 1971-11-02'));
    await updateBirthData({ id: 'ann-2', utc_time: '14:30' });
    await waitFor(() => expect(runs()).toHaveLength(3));
    expect((runs()[2].birthData as { utc_time: string }).utc_time).toBe('14:30');
    // A mark that casts no chart does not ask for the week again.
    await updateBirthData({ id: 'ann-2', favorite: true });
    await settle();
    expect(runs()).toHaveLength(3);
  });

  it("appends the person's focus items to the prompt and the copied text, and the prompt stands before any report", async () => {
    const item = (id: string, text: string) => ({ id, text, createdAt: 'c', updatedAt: 'u' });
    const items = [item('1', 'Job interview'), item('2', 'Move house')];
    await setup('ann', {
      'focus_items.json': { byPerson: { ann: { personId: 'ann', items, version: 1, updatedAt: 'u' } } },
    });
    await screen.findByText((t) => t.startsWith('WEEK 2025-01-15 FOR 1990-07-04'));
    const prompt = get(fullReportPrompt);
    expect(prompt.startsWith(PROMPT + '\n\n\nHere are current concerns, tasks, and goals for Ann. Recommend\n')).toBe(true);
    expect(prompt.endsWith('may support or hinder these specific areas of focus.\n\n1. Job interview\n2. Move house')).toBe(true);
    expect(get(copyableContent).endsWith('\n\n' + prompt + '\n```')).toBe(true);
    expect(get(viewDataContent)).not.toContain('Job interview');

    // Leaving the person: no person, no report yet, but the prompt is set.
    cleanup();
    const pending = installFakeShell({ files: { 'settings.json': {} }, commands: { [COMMAND]: () => new Promise(() => {}) } });
    selectedBirthDataId.set(null);
    render(WeeklyPlannerPage);
    await screen.findByText('No Data');
    await waitFor(() => expect(pending.calls(COMMAND)).toHaveLength(1));
    await waitFor(() => expect(get(fullReportPrompt)).toBe(PROMPT));
    expect(get(copyableContent)).toBe('');
  });

  it.each([
    ['an engine time-out', 'Calculation timed out. Please try again.', null],
    ['a refused date', 'Invalid input: 2025-01-15 did not exist in Europe/London', null],
    ['an engine failure', 'Critical command failures - cannot generate weekly planner', 'Retries exhausted. Check your network connection or try again later.'],
  ])('after %s shows its words and asks no more on its own than it may; a new date loads at once unless the tries stopped', async (_, words, note) => {
    const { runs } = await setup('ann', {}, (args) => {
      if (args.startDate === '2025-01-15') throw words;
      return report(args);
    });
    const alert = await screen.findByRole('alert');
    await settle();
    expect(alert.textContent).toContain(words);
    expect(runs()).toHaveLength(note ? 3 : 1);
    expect(screen.queryByText('Retries exhausted. Check your network connection or try again later.') !== null).toBe(note !== null);

    await fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    if (note) {
      await settle();
      expect(runs()).toHaveLength(3);
      await fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    }
    await screen.findByText((t) => t.startsWith('WEEK 2025-01-22 FOR 1990-07-04'));
    expect(runs()).toHaveLength((note ? 3 : 1) + 1);
  });
});
