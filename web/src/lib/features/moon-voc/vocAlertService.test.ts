import { describe, expect, it } from 'vitest';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { AstrologServiceError } from '$lib/services/astrologService';
import {
  formatVOCDuration,
  getMonthlyVOCAlert,
  getMonthlyVOCAlertFormatted,
  getTimeRemainingInVOC,
  getTimeUntilVOC,
  isVOCActive,
  type VOCPersonRecord,
} from './vocAlertService';
import { stepMonth, todayLocal } from './monthStep';

const MONTH = {
  month: 'March 2025', month_start: '2025-03-01', month_end: '2025-03-31', generated_at: '2025-03-01T00:00:00Z',
  display_timezone: 'America/New_York',
  periods: [{ start: '2025-03-05T14:30:00-05:00', end: '2025-03-05T18:04:00-05:00', duration: [12840, 0],
    leaving_sign: 'Taurus', entering_sign: 'Gemini', last_aspect: null }],
};

async function failure(p: Promise<unknown>): Promise<AstrologServiceError> {
  const err = await p.then(() => null, (e: unknown) => e);
  expect(err).toBeInstanceOf(AstrologServiceError);
  return err as AstrologServiceError;
}


describe('getMonthlyVOCAlertFormatted', () => {
  it.each([
    [{ display_timezone: 'Asia/Kolkata' }, 3, 2025, { displayTimezone: 'Asia/Kolkata', month: 3, year: 2025 }],
    [{ display_timezone: '' }, undefined, undefined, { displayTimezone: null, month: null, year: null }],
    [{}, 12, 1999, { displayTimezone: null, month: 12, year: 1999 }],
  ])('passes the zone, month and year of %o', async (record, month, year, args) => {
    const fake = installFakeShell({ commands: { get_monthly_moon_voc_planner_formatted: 'REPORT' } });
    await expect(getMonthlyVOCAlertFormatted(record, month, year)).resolves.toBe('REPORT');
    expect(fake.calls('get_monthly_moon_voc_planner_formatted')).toEqual([args]);
  });

  it.each([
    ['no record', null, 1, 'x', 'Birth data is required'],
    ['month 0', {}, 0, 'x', 'Invalid month: 0. Must be between 1 and 12'],
    ['month 13', {}, 13, 'x', 'Invalid month: 13. Must be between 1 and 12'],
    ['the year 1799', {}, 1, 'x', 'Date must be between 1800 and 2399, got 1799', 1799],
    ['the year 2400', {}, 12, 'x', 'Date must be between 1800 and 2399, got 2400', 2400],
    ['a non-text answer', {}, 1, { text: 'x' }, 'Invalid response from formatted VOC alert service'],
    ['an empty answer', {}, 1, '', 'Empty response from formatted VOC alert service'],
  ])('fails on %s', async (_, record, month, answer, message, year = 2025) => {
    const fake = installFakeShell({ commands: { get_monthly_moon_voc_planner_formatted: answer } });
    const err = await failure(getMonthlyVOCAlertFormatted(record as VOCPersonRecord, month, year));
    expect(err.message).toBe(message);
    // Rejected input never reaches the native side.
    if (answer === 'x') expect(fake.calls('get_monthly_moon_voc_planner_formatted')).toHaveLength(0);
  });

  it('turns a native failure text into "Unknown error"', async () => {
    installFakeShell({ fail: { get_monthly_moon_voc_planner_formatted: 'Failed to generate formatted Moon VOC planner data: boom' } });
    const err = await failure(getMonthlyVOCAlertFormatted({}, 1, 2025));
    expect(err.message).toBe('Unknown error');
    expect(err.originalError).toBe('Failed to generate formatted Moon VOC planner data: boom');
  });
});

describe('getMonthlyVOCAlert', () => {
  it('asks for the current month in the display zone and returns the record', async () => {
    const fake = installFakeShell({ commands: { get_monthly_moon_voc_planner: MONTH } });
    await expect(getMonthlyVOCAlert({ display_timezone: 'America/New_York' })).resolves.toEqual(MONTH);
    expect(fake.calls('get_monthly_moon_voc_planner')).toEqual([{ displayTimezone: 'America/New_York' }]);
  });

  it('asks for a given month of a given year, and refuses a month outside 1 to 12 without asking', async () => {
    const fake = installFakeShell({ commands: { get_monthly_moon_voc_planner: MONTH } });
    await getMonthlyVOCAlert({ display_timezone: 'Asia/Tokyo' }, 12, 2025);
    expect(fake.calls('get_monthly_moon_voc_planner')).toEqual([{ displayTimezone: 'Asia/Tokyo', month: 12, year: 2025 }]);
    expect((await failure(getMonthlyVOCAlert({}, 0, 2025))).message).toBe('Invalid month: 0. Must be between 1 and 12');
    expect(fake.calls('get_monthly_moon_voc_planner')).toHaveLength(1);
  });

  it.each([
    ['a text', 'March', 'Invalid response from VOC alert service'],
    ['null', null, 'Invalid response from VOC alert service'],
    ['no month', { ...MONTH, month: '' }, 'Incomplete VOC alert data received'],
    ['periods not a list', { ...MONTH, periods: {} }, 'Incomplete VOC alert data received'],
  ])('rejects an answer that is %s', async (_, answer, message) => {
    installFakeShell({ commands: { get_monthly_moon_voc_planner: answer } });
    expect((await failure(getMonthlyVOCAlert({}))).message).toBe(message);
  });
});

describe('period helpers', () => {
  it.each([
    [59, '0m'], [3540, '59m'], [7200, '2h'], [7500, '2h 5m'], [7559, '2h 5m'], [0, '0m'],
  ])('formatVOCDuration(%i) is %s', (seconds, text) => {
    expect(formatVOCDuration(seconds)).toBe(text);
  });

  it('reads start and end as instants with their offsets', () => {
    const period = MONTH.periods[0]; // 19:30 to 23:04 UTC
    const at = (iso: string) => Date.parse(iso);
    expect(isVOCActive(period, at('2025-03-05T19:29:59Z'))).toBe(false);
    expect(isVOCActive(period, at('2025-03-05T19:30:00Z'))).toBe(true);
    expect(isVOCActive(period, at('2025-03-05T23:04:00Z'))).toBe(true);
    expect(isVOCActive(period, at('2025-03-05T23:04:01Z'))).toBe(false);
    expect(getTimeUntilVOC(period, at('2025-03-05T19:00:00Z'))).toBe(30 * 60_000);
    expect(getTimeRemainingInVOC(period, at('2025-03-05T23:00:00Z'))).toBe(4 * 60_000);
    expect(getTimeRemainingInVOC(period, at('2025-03-06T00:00:00Z'))).toBeLessThan(0);
  });
});

describe('month selector dates', () => {
  it.each([
    ['2025-01-15', 1, '2025-02-15'],
    ['2025-01-15', -1, '2024-12-15'],
    ['2024-12-01', 1, '2025-01-01'],
    ['2025-03-01', -1, '2025-02-01'],
    ['2025-01-31', 1, '2025-02-28'],
    ['2024-01-31', 1, '2024-02-29'],
    ['2025-05-31', -1, '2025-04-30'],
    ['', 1, ''],
  ] as const)('%s stepped by %i is %s', (date, delta, expected) => {
    expect(stepMonth(date, delta)).toBe(expected);
  });

  it('takes today from the local calendar', () => {
    expect(todayLocal(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
  });
});
