import { describe, expect, it } from 'vitest';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { AstrologServiceError } from '$lib/services/astrologService';
import { getMercuryRetrogradeYear, type MercuryPersonRecord } from './mercuryRetroService';

const COMMAND = 'get_mercury_retrograde_year';

async function failure(p: Promise<unknown>): Promise<AstrologServiceError> {
  const err = await p.then(() => null, (e: unknown) => e);
  expect(err).toBeInstanceOf(AstrologServiceError);
  return err as AstrologServiceError;
}

describe('getMercuryRetrogradeYear', () => {
  it.each([
    [{ display_timezone: 'Asia/Tokyo' }, 2024, { year: 2024, displayTimezone: 'Asia/Tokyo' }],
    [{ display_timezone: '' }, 1800, { year: 1800, displayTimezone: null }],
    [{ display_timezone: '' }, 2399, { year: 2399, displayTimezone: null }],
    [{}, undefined, { year: null, displayTimezone: null }],
  ])('passes the year and zone of %o', async (record, year, args) => {
    const fake = installFakeShell({ commands: { [COMMAND]: 'REPORT' } });
    await expect(getMercuryRetrogradeYear(record, year)).resolves.toBe('REPORT');
    expect(fake.calls(COMMAND)).toEqual([args]);
  });

  it.each([
    ['no record', null, 2024, 'x', 'Birth data is required'],
    ['a year that is not a number', {}, '2024', 'x', 'Year must be a number'],
    ['1799', {}, 1799, 'x', 'Date must be between 1800 and 2399, got 1799'],
    ['2400', {}, 2400, 'x', 'Date must be between 1800 and 2399, got 2400'],
    ['9999', {}, 9999, 'x', 'Date must be between 1800 and 2399, got 9999'],
    ['a year with a fraction', {}, 2030.5, 'x', 'Date must be between 1800 and 2399, got 2030.5'],
    ['a non-text answer', {}, 2024, { text: 'x' }, 'Invalid response from Mercury retrograde service'],
    ['an empty answer', {}, 2024, '', 'Empty response from Mercury retrograde service'],
  ])('fails on %s', async (_, record, year, answer, message) => {
    const fake = installFakeShell({ commands: { [COMMAND]: answer } });
    const err = await failure(getMercuryRetrogradeYear(record as MercuryPersonRecord, year as number));
    expect([err.message, err.operation]).toEqual([message, 'getMercuryRetrogradeYear']);
    // Refused input never reaches the native side.
    if (answer === 'x') expect(fake.calls(COMMAND)).toHaveLength(0);
  });

  it('keeps the native failure text behind "Unknown error"', async () => {
    installFakeShell({ fail: { [COMMAND]: 'Failed to get app data directory: no home' } });
    const err = await failure(getMercuryRetrogradeYear({}, 2024));
    expect([err.message, err.originalError]).toEqual(['Unknown error', 'Failed to get app data directory: no home']);
  });
});
