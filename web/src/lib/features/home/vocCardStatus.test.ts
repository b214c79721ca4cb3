import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import { AstrologServiceError } from '$lib/services/astrologService';
import { cardMonths, fetchMoonVocCardStatus, getMoonVocCardStatus } from './vocCardStatus';
import { mergeVOCPeriods, type VOCPeriod } from '$lib/features/moon-voc/vocAlertService';

const CARD = { borderColor: '#eab308', darkBorderColor: '#facc15' };

function period(start: string, end: string): VOCPeriod {
  const seconds = (Date.parse(end) - Date.parse(start)) / 1000;
  return { start, end, duration: [seconds, 0], leaving_sign: 'Aries', entering_sign: 'Taurus', last_aspect: null };
}

function month(periods: VOCPeriod[], name = 'March 2026') {
  return { month: name, month_start: '', month_end: '', periods, generated_at: '', display_timezone: null };
}

const at = (iso: string) => Date.parse(iso);

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('getMoonVocCardStatus', () => {
  const NY = 'America/New_York';
  const LIST = [
    period('2025-03-05T13:30:00-05:00', '2025-03-05T16:05:00-05:00'),
    period('2025-03-07T20:00:00-05:00', '2025-03-07T23:00:00-05:00'),
  ];
  const red = { state: 'active', borderColor: '#ef4444', darkBorderColor: '#f87171', wide: true, alert: true };
  const orange = { state: 'soon', borderColor: '#f97316', darkBorderColor: '#fb923c', wide: true, alert: false };
  const plain = { state: 'normal', ...CARD, wide: false, alert: false };

  it.each([
    ['inside a period', '2025-03-05T14:00:00-05:00', { ...red, statusText: 'Moon is currently Void of Course. Ends in 2h 5m.' }],
    ['at its last instant', '2025-03-05T16:05:00-05:00', { ...red, statusText: 'Moon is currently Void of Course. Ends in 0m.' }],
    ['40 minutes before one', '2025-03-07T19:20:00-05:00', { ...orange, statusText: 'Next VOC in 40m.' }],
    ['3h 5m before one', '2025-03-07T16:55:00-05:00', { ...orange, statusText: 'Next VOC in 3h 5m.' }],
    ['exactly 12 hours before one', '2025-03-07T08:00:00-05:00', { ...orange, statusText: 'Next VOC in 12h 0m.' }],
    ['30 hours before one', '2025-03-06T14:00:00-05:00', { ...plain, statusText: 'Next VOC: Fri, Mar 7 8:00 PM.' }],
    ['after the last one', '2025-03-31T22:00:00-04:00', { ...plain, statusText: '' }],
  ])('%s', (_, now, expected) => {
    expect(getMoonVocCardStatus(LIST, at(now), NY, CARD)).toEqual(expected);
  });

  it('has nothing to say about an empty month', () => {
    expect(getMoonVocCardStatus([], at('2025-03-01T00:00:00Z'), NY, CARD)).toEqual({ ...plain, statusText: '' });
  });

  it('dates a later period on the display zone calendar, not the machine clock', () => {
    // 01:30 on the 8th in Tokyo is still the 7th in New York.
    const later = [period('2025-03-08T01:30:00+09:00', '2025-03-08T04:00:00+09:00')];
    const now = at('2025-03-05T00:00:00Z');
    expect(getMoonVocCardStatus(later, now, 'Asia/Tokyo', CARD).statusText).toBe('Next VOC: Sat, Mar 8 1:30 AM.');
    expect(getMoonVocCardStatus(later, now, NY, CARD).statusText).toBe('Next VOC: Fri, Mar 7 11:30 AM.');
  });
});

describe('cardMonths', () => {
  it.each([
    // 15:30 UTC on 28 February is already 1 March in Tokyo, still 28 February in Honolulu.
    ['Asia/Tokyo', '2026-02-28T15:30:00Z', { month: 3, year: 2026 }, { month: 2, year: 2026 }],
    ['Pacific/Honolulu', '2026-02-28T15:30:00Z', { month: 2, year: 2026 }, { month: 1, year: 2026 }],
    ['Asia/Tokyo', '2025-12-31T20:00:00Z', { month: 1, year: 2026 }, { month: 12, year: 2025 }],
    ['America/New_York', '2026-01-01T03:00:00Z', { month: 12, year: 2025 }, { month: 11, year: 2025 }],
  ])('in %s at %s: this month and the one before', (zone, now, current, previous) => {
    expect(cardMonths(at(now), zone)).toEqual({ current, previous });
  });
});

describe('mergeVOCPeriods', () => {
  it('joins two months by start, keeps one copy of a period both list, and skips unreadable ones', () => {
    const spanning = period('2026-02-28T22:10:00-05:00', '2026-03-01T03:40:00-05:00');
    const earlier = period('2026-02-26T10:00:00-05:00', '2026-02-26T12:00:00-05:00');
    const march = period('2026-03-03T09:00:00-05:00', '2026-03-03T11:00:00-05:00');
    // The same period as a later month may list it, written with another offset.
    const again = { ...period('2026-03-01T03:10:00Z', '2026-03-01T08:40:00Z'), leaving_sign: 'Leo' as const };
    const broken = { ...march, start: 'not a time' };
    const merged = mergeVOCPeriods([earlier, spanning], [broken, march, again]);
    expect(merged).toEqual([earlier, spanning, march]);
  });
});

describe('fetchMoonVocCardStatus', () => {
  // The Moon went void at 22:10 on the last evening of February (Tokyo time);
  // only February's list holds that period.
  const FEBRUARY = month([
    period('2026-02-25T08:00:00+09:00', '2026-02-25T10:00:00+09:00'),
    period('2026-02-28T22:10:00+09:00', '2026-03-01T03:40:00+09:00'),
  ], 'February 2026');
  const MARCH = month([period('2026-03-03T12:00:00+09:00', '2026-03-03T15:00:00+09:00')]);
  const JANUARY = month([], 'January 2026');

  function shell(fail: number | null = null) {
    const answers: Record<number, unknown> = { 1: JANUARY, 2: FEBRUARY, 3: MARCH };
    return installFakeShell({
      commands: {
        get_monthly_moon_voc_planner: ({ month: m }: Args) => {
          if (m === fail) throw 'Failed to generate Moon VOC planner data: engine exited with status 1';
          return answers[m as number];
        },
      },
    });
  }

  it('shows a period begun on the last evening of the month before as running early on the 1st', async () => {
    const fake = shell();
    // 00:30 on 1 March in Tokyo; the machine's own clock (UTC) is still on 28 February.
    const status = await fetchMoonVocCardStatus({ display_timezone: 'Asia/Tokyo' }, CARD, at('2026-02-28T15:30:00Z'));
    expect(status.state).toBe('active');
    expect(status.statusText).toBe('Moon is currently Void of Course. Ends in 3h 10m.');
    expect(fake.calls('get_monthly_moon_voc_planner')).toEqual([
      { displayTimezone: 'Asia/Tokyo', month: 2, year: 2026 },
      { displayTimezone: 'Asia/Tokyo', month: 3, year: 2026 },
    ]);
  });

  it("asks for the display zone's months where it is still the day before", async () => {
    const fake = shell();
    await fetchMoonVocCardStatus({ display_timezone: 'Pacific/Honolulu' }, CARD, at('2026-02-28T15:30:00Z'));
    expect(fake.calls('get_monthly_moon_voc_planner').map((a) => a.month)).toEqual([1, 2]);
  });

  it.each([
    ['the month before', 2],
    ['this month', 3],
  ])('fails when %s cannot be had, rather than judging one month alone', async (_, failing) => {
    shell(failing);
    const err = await fetchMoonVocCardStatus({ display_timezone: 'Asia/Tokyo' }, CARD, at('2026-02-28T15:30:00Z')).then(
      () => null,
      (e: unknown) => e,
    );
    expect(err).toBeInstanceOf(AstrologServiceError);
    expect((err as AstrologServiceError).originalError).toMatch(/engine exited/);
  });
});
