import { afterEach, describe, expect, it, vi } from 'vitest';
import { stepWeek } from './weekStep';

afterEach(() => vi.unstubAllEnvs());

describe('stepWeek', () => {
  it.each([
    ['2024-03-10', '2024-03-03', '2024-03-17'], // the US daylight-saving change
    ['2024-03-28', '2024-03-21', '2024-04-04'], // a month end
    ['2024-10-27', '2024-10-20', '2024-11-03'], // Europe and the US falling back
    ['2025-12-29', '2025-12-22', '2026-01-05'], // a year end
    ['2026-01-02', '2025-12-26', '2026-01-09'],
    ['2024-02-26', '2024-02-19', '2024-03-04'], // a leap February
    ['2023-02-26', '2023-02-19', '2023-03-05'],
  ])('from %s steps back to %s and forward to %s', (date, back, forward) => {
    for (const zone of ['UTC', 'America/New_York', 'Europe/London', 'Pacific/Apia', 'Australia/Lord_Howe']) {
      vi.stubEnv('TZ', zone);
      expect([stepWeek(date, -1), stepWeek(date, 1)], zone).toEqual([back, forward]);
    }
  });

  it('keeps years below 100 and leaves an unreadable date as it is', () => {
    expect(stepWeek('0099-12-30', 1)).toBe('0100-01-06');
    expect(stepWeek('0050-01-03', -1)).toBe('0049-12-27');
    expect(stepWeek('0000-02-26', 1)).toBe('0000-03-04'); // year 0 is a leap year, 1900 is not
    for (const text of ['', '2024-3-10', '2024-02-30', 'next week']) expect(stepWeek(text, 1)).toBe(text);
  });
});
