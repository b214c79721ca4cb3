// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import { getAllBirthData, isInitialized, selectedBirthDataId } from '$lib/features/birth-data/stores/birthDataStore';
import { MERCURY_RETRO_DATA_DESCRIPTION, MERCURY_RETRO_FULL_REPORT_PROMPT } from '$lib/features/ai-interaction/constants';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import MercuryRetroPage from './MercuryRetroPage.svelte';

const COMMAND = 'get_mercury_retrograde_year';
const EXHAUSTED = 'Retries exhausted. Check your network connection or try again later.';

const person = (id: string, zone: string) => ({
  id, name: id, sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'Tokyo', country: 'JP',
  latitude: 35.68, longitude: 139.69, timezone: 'Asia/Tokyo', display_timezone: zone,
  utc_date: '1990-07-04', utc_time: '05:30', created_at: 'c', updated_at: 'u',
});

const report = ({ year, displayTimezone }: Args) => `=== MERCURY RETROGRADE PERIODS: ${year} ===\nDisplayed for the ${displayTimezone} timezone.`;

async function setup(answer: (args: Args) => unknown = report, selected: string | null = 'tokyo') {
  const fake = installFakeShell({
    files: { 'nimbrel.dat': { birth_data_records: [person('tokyo', 'Asia/Tokyo'), person('ny', 'America/New_York')] } },
    commands: { [COMMAND]: answer },
  });
  await getAllBirthData();
  selectedBirthDataId.set(selected);
  isInitialized.set(true);
  render(MercuryRetroPage);
  return { runs: () => fake.calls(COMMAND) };
}

const yearInput = () => screen.getByLabelText('Year') as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const shown = (text: string) => screen.findByText((t) => t.startsWith(text));

beforeEach(() => {
  // 05:00 on 1 January 2024 in Tokyo, still 2023 in UTC and New York. Only
  // the clock is fixed; the timers the queries wait on stay real.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2023-12-31T20:00:00Z'));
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

describe('MercuryRetroPage', () => {
  it.each([
    ['a person in Tokyo', 'tokyo', 2024, 'Asia/Tokyo'],
    ['a person in New York', 'ny', 2023, 'America/New_York'],
  ])("with %s, loads the year of the display zone's calendar once and publishes it", async (_, selected, year, zone) => {
    const { runs } = await setup(report, selected);
    const text = `=== MERCURY RETROGRADE PERIODS: ${year} ===\nDisplayed for the ${zone} timezone.`;
    await shown(text.split('\n')[0]);
    expect(runs()).toEqual([{ year, displayTimezone: zone }]);
    expect(yearInput().value).toBe(String(year));
    expect(button('Current').disabled).toBe(true);
    expect(get(copyableContent)).toBe(
      '```\n' + text + '\n\n' + MERCURY_RETRO_DATA_DESCRIPTION + '\n\n' + MERCURY_RETRO_FULL_REPORT_PROMPT + '\n```',
    );
    expect(get(viewDataContent)).toBe('```\n' + text + '\n\n' + MERCURY_RETRO_DATA_DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(MERCURY_RETRO_FULL_REPORT_PROMPT);
  });

  it('waits for the people store, then loads the year of the person restored by it', async () => {
    const fake = installFakeShell({
      files: { 'nimbrel.dat': { birth_data_records: [person('tokyo', 'Asia/Tokyo')] } },
      commands: { [COMMAND]: report },
    });
    isInitialized.set(false);
    render(MercuryRetroPage);
    await new Promise((r) => setTimeout(r, 20));
    expect(fake.calls(COMMAND)).toEqual([]);
    // On the machine's (UTC) calendar it is still 2023.
    expect(yearInput().value).toBe('2023');
    await getAllBirthData();
    selectedBirthDataId.set('tokyo');
    isInitialized.set(true);
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    expect(fake.calls(COMMAND)).toEqual([{ year: 2024, displayTimezone: 'Asia/Tokyo' }]);
  });

  it('steps years with Previous, Next and Current, and reloads when the display zone changes', async () => {
    const { runs } = await setup();
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    await fireEvent.click(button('Next'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2025');
    expect(button('Current').disabled).toBe(false);
    await fireEvent.click(button('Previous'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    await fireEvent.click(button('Previous'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2023');
    await fireEvent.click(button('Current'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    selectedBirthDataId.set('ny');
    await shown('=== MERCURY RETROGRADE PERIODS: 2024 === Displayed for the America/New_York');
    expect(runs().map((a) => `${a.year} ${a.displayTimezone}`)).toEqual([
      '2024 Asia/Tokyo', '2025 Asia/Tokyo', '2024 Asia/Tokyo', '2023 Asia/Tokyo', '2024 Asia/Tokyo',
      '2024 America/New_York',
    ]);
  });

  it('takes a typed year only once it is committed', async () => {
    const { runs } = await setup();
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    for (const typed of ['2', '20', '203', '2030']) await fireEvent.input(yearInput(), { target: { value: typed } });
    await new Promise((r) => setTimeout(r, 20));
    expect(runs().map((a) => a.year)).toEqual([2024]);
    await fireEvent.change(yearInput());
    await shown('=== MERCURY RETROGRADE PERIODS: 2030');
    expect(runs().map((a) => a.year)).toEqual([2024, 2030]);
    // A field emptied and left shows the year again and asks for nothing.
    await fireEvent.change(yearInput(), { target: { value: '' } });
    expect(yearInput().value).toBe('2030');
    expect(runs()).toHaveLength(2);
  });

  it('stops Previous and Next at the ends of the range, refuses 1799 typed at once, and shows 1800 again on Next', async () => {
    const { runs } = await setup();
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    await fireEvent.change(yearInput(), { target: { value: '2399' } });
    await shown('=== MERCURY RETROGRADE PERIODS: 2399');
    expect((button('Next') as HTMLButtonElement).disabled).toBe(true);
    await fireEvent.change(yearInput(), { target: { value: '1800' } });
    await shown('=== MERCURY RETROGRADE PERIODS: 1800');
    expect((button('Previous') as HTMLButtonElement).disabled).toBe(true);
    await fireEvent.change(yearInput(), { target: { value: '1799' } });
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Date must be between 1800 and 2399, got 1799');
    expect(alert.textContent).not.toMatch(/network|retries/i);
    expect(screen.queryByRole('button', { name: 'Try Again' })).toBeNull();
    expect(get(copyableContent)).toBe('');
    await new Promise((r) => setTimeout(r, 20));
    expect(runs().map((a) => a.year)).toEqual([2024, 2399, 1800]);
    expect(vi.mocked(console.error)).not.toHaveBeenCalled();

    // 1800 is loaded already: shown again, not asked for again.
    await fireEvent.click(button('Next'));
    await shown('=== MERCURY RETROGRADE PERIODS: 1800');
    expect(runs().map((a) => a.year)).toEqual([2024, 2399, 1800]);
    expect(get(copyableContent)).toContain('PERIODS: 1800');
  });

  it('shows a failed command as an error with its own words, never as an empty year', async () => {
    let failing = true;
    const { runs } = await setup((args) => {
      if (failing) throw 'Failed to calculate Mercury stations: engine exited with status 1';
      return report(args);
    });
    await screen.findByText(EXHAUSTED);
    expect(screen.getByText('Error Loading Data')).toBeTruthy();
    expect(screen.queryByText('Unknown error')).toBeNull();
    expect(screen.getByText('Failed to calculate Mercury stations: engine exited with status 1')).toBeTruthy();
    expect(screen.queryByText('No Data Available')).toBeNull();
    expect(runs()).toHaveLength(3);

    failing = false;
    await fireEvent.click(button('Try Again'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    expect(runs()).toHaveLength(4);
  });

  it('shows an engine time-out once, without trying again on its own or advising the network', async () => {
    let failing = true;
    const { runs } = await setup((args) => {
      if (failing) throw 'Calculation timed out. Please try again.';
      return report(args);
    });
    await screen.findByText('Calculation timed out. Please try again.');
    await new Promise((r) => setTimeout(r, 300));
    expect(runs()).toHaveLength(1);
    expect(screen.queryByText(EXHAUSTED)).toBeNull();

    failing = false;
    await fireEvent.click(button('Try Again'));
    await shown('=== MERCURY RETROGRADE PERIODS: 2024');
    expect(runs()).toHaveLength(2);
  });
});
