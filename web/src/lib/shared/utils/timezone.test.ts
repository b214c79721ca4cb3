import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  currentOffsetMinutes,
  getAllTimezones,
  getLocalTimezone,
  parseOffsetName,
  shiftTimezone,
  validateTimezone,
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
