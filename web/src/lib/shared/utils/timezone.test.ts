import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  currentOffsetMinutes,
  getAllTimezones,
  getLocalTimezone,
  parseOffsetName,
  shiftTimezone,
  validateTimezone,
  zonedMidnight,
  zonedTime,
  zonedParts,
} from './timezone';

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('parseOffsetName', () => {
  it.each([
    ['GMT', 0],
    ['GMT+0', 0],
    ['GMT+5:30', 330],
    ['GMT+5:45', 345],
    ['GMT-8', -480],
    ['GMT-3:30', -210],
    ['GMT+14', 840],
    ['GMT\u221204', -240],
  ])('%s is %i minutes east', (text, minutes) => {
    expect(parseOffsetName(text)).toBe(minutes);
  });
});

describe('shiftTimezone', () => {
  // Mid-January: no daylight saving in Europe, so the offsets below are fixed.
  const winter = new Date('2024-01-15T12:00:00Z');
  const list = ['Pacific/Kiritimati', 'Europe/Helsinki', 'Africa/Cairo', 'Europe/Paris', 'America/New_York'];

  function withZoneList(zones: string[]) {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(winter);
    vi.spyOn(Intl, 'supportedValuesOf').mockReturnValue(zones);
  }

  it('reads present offsets of real zones', () => {
    expect(currentOffsetMinutes('Asia/Kolkata', winter)).toBe(330);
    expect(currentOffsetMinutes('America/New_York', winter)).toBe(-300);
    expect(currentOffsetMinutes('America/New_York', new Date('2024-07-01T12:00:00Z'))).toBe(-240);
    expect(currentOffsetMinutes('Not/AZone', winter)).toBeNull();
  });

  it.each([
    ['Europe/Paris', 1, 'Europe/Helsinki'], // first zone in list order at UTC+2
    ['Europe/Helsinki', -1, 'Europe/Paris'],
    ['Europe/Paris', -6, 'America/New_York'],
    ['Pacific/Kiritimati', 1, 'Pacific/Kiritimati'], // nothing at UTC+15
    ['Asia/Kolkata', 1, 'Asia/Kolkata'], // nothing at UTC+6:30 in this list
    ['', 1, ''],
    ['Not/AZone', 1, 'Not/AZone'],
  ])('%s shifted by %i h gives %s', (zone, hours, expected) => {
    withZoneList(list);
    expect(shiftTimezone(zone, hours)).toBe(expected);
  });

  it('skips zones that cannot be formatted and returns the zone when listing fails', () => {
    withZoneList(['Bogus/Zone', 'Africa/Cairo']);
    expect(shiftTimezone('Europe/Paris', 1)).toBe('Africa/Cairo');
    vi.mocked(Intl.supportedValuesOf).mockImplementation(() => {
      throw new Error('unsupported');
    });
    expect(shiftTimezone('Europe/Paris', 1)).toBe('Europe/Paris');
  });
});

describe('getLocalTimezone and getAllTimezones fall back instead of throwing', () => {
  it('returns the webview zone, or UTC when there is none or the query fails', () => {
    expect(getLocalTimezone()).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions').mockReturnValue({
      timeZone: '',
    } as Intl.ResolvedDateTimeFormatOptions);
    expect(getLocalTimezone()).toBe('UTC');
    expect(warn).toHaveBeenCalled();

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(Intl.DateTimeFormat.prototype.resolvedOptions).mockImplementation(() => {
      throw new Error('broken');
    });
    expect(getLocalTimezone()).toBe('UTC');
    expect(error).toHaveBeenCalled();
  });

  it('lists the webview zones in its order, or nothing when listing fails', () => {
    const zones = getAllTimezones();
    expect(zones).toContain('Europe/Paris');
    expect(zones).toEqual(Intl.supportedValuesOf('timeZone'));

    vi.spyOn(Intl, 'supportedValuesOf').mockImplementation(() => {
      throw new Error('unsupported');
    });
    expect(getAllTimezones()).toEqual([]);
  });
});

describe('validateTimezone', () => {
  it.each([
    ['Europe/Paris', true],
    ['America/Argentina/Buenos_Aires', true],
    ['UTC', true],
    ['', false],
    ['   ', false],
    ['Mars/Olympus_Mons', false],
    ['Europe/Paris; rm -rf', false],
  ])('%j is %s', (zone, ok) => {
    expect(validateTimezone(zone)).toBe(ok);
  });
});

describe('zoned calendar', () => {
  it.each([
    ['Asia/Tokyo', '2023-12-31T20:00:00Z', { year: 2024, month: 1, day: 1, hour: 5, minute: 0, second: 0 }],
    ['America/New_York', '2023-12-31T20:00:00Z', { year: 2023, month: 12, day: 31, hour: 15, minute: 0, second: 0 }],
    ['Asia/Kolkata', '2024-02-29T18:29:59Z', { year: 2024, month: 2, day: 29, hour: 23, minute: 59, second: 59 }],
  ])('zonedParts in %s at %s', (zone, instant, parts) => {
    expect(zonedParts(Date.parse(instant), zone)).toEqual(parts);
  });

  it('zonedParts knows no made-up zone', () => {
    expect(zonedParts(0, 'Not/AZone')).toBeNull();
    expect(zonedMidnight(2024, 1, 1, 'Not/AZone')).toBeNull();
  });

  it.each([
    [2024, 1, 1, 'Asia/Tokyo', '2023-12-31T15:00:00Z'],
    // The days clocks change, after the change and before it.
    [2024, 3, 10, 'America/New_York', '2024-03-10T05:00:00Z'],
    [2024, 3, 11, 'America/New_York', '2024-03-11T04:00:00Z'],
    [2024, 11, 3, 'America/New_York', '2024-11-03T04:00:00Z'],
    // Santiago skips midnight in September: the day begins at 01:00.
    [2024, 9, 8, 'America/Santiago', '2024-09-08T04:00:00Z'],
    // In April it goes back from midnight to 23:00: the 7th begins when midnight comes round again.
    [2024, 4, 7, 'America/Santiago', '2024-04-07T04:00:00Z'],
  ])('%i-%i-%i begins in %s at %s', (y, m, d, zone, instant) => {
    expect(zonedMidnight(y, m, d, zone)).toBe(Date.parse(instant));
  });

  it.each([
    [2026, 11, 13, 21, 38, 'Asia/Kathmandu', '2026-11-13T15:53:00Z'],
    [2026, 10, 24, 4, 12, 'America/Sao_Paulo', '2026-10-24T07:12:00Z'],
    // Either side of New York's spring change, and the hour its autumn change
    // repeats, read as its first pass (still daylight time).
    [2024, 3, 10, 1, 59, 'America/New_York', '2024-03-10T06:59:00Z'],
    [2024, 3, 10, 3, 0, 'America/New_York', '2024-03-10T07:00:00Z'],
    [2024, 11, 3, 1, 30, 'America/New_York', '2024-11-03T05:30:00Z'],
    [2024, 11, 3, 2, 30, 'America/New_York', '2024-11-03T07:30:00Z'],
  ])('%i-%i-%i %i:%i in %s is %s', (y, mo, d, h, mi, zone, instant) => {
    expect(zonedTime(y, mo, d, h, mi, zone)).toBe(Date.parse(instant));
  });
});
