// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/svelte';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import type { BirthDataRecord } from '$lib/features/birth-data/stores/birthDataStore';
import { homeCards } from '../homeCardData';
import FeatureCardGrid from './FeatureCardGrid.svelte';

const person = (id: string, zone: string) =>
  ({ id, name: id, display_timezone: zone, timezone: zone }) as unknown as BirthDataRecord;

const MERCURY_2026 = `=== MERCURY RETROGRADE PERIODS: 2026 ===
Displayed for the America/New_York timezone.

Period 1: February 26, 2026 - March 20, 2026
  Duration: 22 days
  Station Retrograde: February 26, 2026
  Station Direct: March 20, 2026

Total: 1 retrograde period (22 days total)
`;

const voc = (start: string, end: string) => ({
  start, end, duration: [0, 0], leaving_sign: 'Leo', entering_sign: 'Virgo', last_aspect: null,
});
const month = (periods: unknown[]) => ({
  month: 'x', month_start: '', month_end: '', periods, generated_at: '', display_timezone: 'America/New_York',
});

const card = (path: string) => document.querySelector(`a[data-card="${path}"]`) as HTMLAnchorElement;
const status = (path: string) => card(path).querySelector('.status')?.textContent ?? null;

beforeEach(() => {
  // 00:30 on 1 March 2026 in New York.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-03-01T05:30:00Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('FeatureCardGrid', () => {
  it('lays out every card in order, the live ones plain and asking nothing without a person', () => {
    const fake = installFakeShell();
    render(FeatureCardGrid, { birthData: null });
    const links = [...document.querySelectorAll('a')];
    expect(links.map((a) => [a.querySelector('.label')?.textContent, a.getAttribute('href')])).toEqual(
      homeCards.map((c) => [c.label, c.path]),
    );
    expect(document.querySelectorAll('.status')).toHaveLength(0);
    expect(fake.invoke).not.toHaveBeenCalled();
  });

  it("shows both live cards' status for the person, wide and pulsing while it lasts, in the room each card kept for it", async () => {
    installFakeShell({
      commands: {
        get_monthly_moon_voc_planner: ({ month: m }: Args) =>
          month(m === 2 ? [voc('2026-02-28T22:10:00-05:00', '2026-03-01T03:40:00-05:00')] : []),
        get_mercury_retrograde_year: MERCURY_2026,
      },
    });
    render(FeatureCardGrid, { birthData: person('ann', 'America/New_York') });
    const room = (path: string) => card(path).querySelector('.status-room');
    expect([room('/moon-voc'), room('/mercury-retro')].every(Boolean)).toBe(true);
    await waitFor(() => expect(status('/moon-voc')).toBe('Moon is currently Void of Course. Ends in 3h 10m.'));
    await waitFor(() => expect(status('/mercury-retro')).toBe('Mercury is currently retrograde until March 20, 2026.'));
    // Both run now: each card fills the two columns of its room.
    for (const path of ['/moon-voc', '/mercury-retro']) {
      expect(card(path).classList.contains('wide')).toBe(true);
      expect(card(path).parentElement?.classList.contains('live-room')).toBe(true);
      expect(card(path).classList.contains('alert')).toBe(true);
      expect(room(path)?.querySelector('.status')).not.toBeNull();
    }
  });

  it('keeps each live card plain when its command fails, and logs why', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell({
      fail: {
        get_monthly_moon_voc_planner: 'Failed to generate Moon VOC planner data: engine exited with status 1',
        get_mercury_retrograde_year: 'Failed to get app data directory: no home folder',
      },
    });
    render(FeatureCardGrid, { birthData: person('ann', 'America/New_York') });
    await waitFor(() => expect(document.querySelectorAll('.status')).toHaveLength(0));
    for (const path of ['/moon-voc', '/mercury-retro']) {
      expect(card(path).classList.contains('wide')).toBe(false);
      expect(card(path).classList.contains('alert')).toBe(false);
    }
    expect(card('/moon-voc').style.getPropertyValue('--card-border')).toBe('#eab308');
    expect(card('/mercury-retro').style.getPropertyValue('--card-border')).toBe('#3b82f6');
    const logged = errors.mock.calls.map(([line, err]) => [line, (err as { originalError?: unknown }).originalError]);
    expect(logged).toEqual(
      expect.arrayContaining([
        ['[MoonVocCard] Failed to fetch VOC status:', 'Failed to generate Moon VOC planner data: engine exited with status 1'],
        ['[MercuryRetroCard] Failed to fetch retrograde status:', 'Failed to get app data directory: no home folder'],
      ]),
    );
  });

  it('drops the status of the person before when the next person’s look-up fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell({
      commands: {
        get_monthly_moon_voc_planner: month([]),
        get_mercury_retrograde_year: ({ displayTimezone }: Args) => {
          if (displayTimezone === 'Asia/Tokyo') throw 'Failed to calculate Mercury stations: engine timed out';
          return MERCURY_2026;
        },
      },
    });
    const view = render(FeatureCardGrid, { birthData: person('ny', 'America/New_York') });
    await waitFor(() => expect(status('/mercury-retro')).toBe('Mercury is currently retrograde until March 20, 2026.'));
    await view.rerender({ birthData: person('tokyo', 'Asia/Tokyo') });
    await waitFor(() => expect(status('/mercury-retro')).toBeNull());
    expect(card('/mercury-retro').classList.contains('wide')).toBe(false);
    expect(card('/mercury-retro').style.getPropertyValue('--card-border')).toBe('#3b82f6');
  });

  it('lets only the answer about the person chosen last set a card', async () => {
    let release: () => void = () => {};
    installFakeShell({
      commands: {
        get_monthly_moon_voc_planner: month([]),
        get_mercury_retrograde_year: async ({ displayTimezone }: Args) => {
          if (displayTimezone !== 'Asia/Tokyo') return MERCURY_2026;
          // The first person's answer comes last and would read as no retrograde at all.
          await new Promise<void>((r) => (release = r));
          return '=== MERCURY RETROGRADE PERIODS: 2026 ===\nNo Mercury retrograde periods found for this year.\n';
        },
      },
    });
    const view = render(FeatureCardGrid, { birthData: person('tokyo', 'Asia/Tokyo') });
    await view.rerender({ birthData: person('ny', 'America/New_York') });
    await waitFor(() => expect(status('/mercury-retro')).toBe('Mercury is currently retrograde until March 20, 2026.'));
    release();
    await new Promise((r) => setTimeout(r, 20));
    expect(status('/mercury-retro')).toBe('Mercury is currently retrograde until March 20, 2026.');
  });
});
