import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentYearIn, reportZone } from './reportZone';

const NY = 'America/New_York';
const TOKYO = 'Asia/Tokyo';
const at = (iso: string) => Date.parse(iso);

/** The machine's own zone, as the zone library reads it. */
function machineZone(zone: string) {
  vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions').mockReturnValue({
    timeZone: zone,
  } as Intl.ResolvedDateTimeFormatOptions);
}

describe('currentYearIn', () => {
  it.each([
    [TOKYO, '2023-12-31T20:00:00Z', 2024], // 05:00 on 1 January in Tokyo
    [NY, '2023-12-31T20:00:00Z', 2023],
    [NY, '2024-01-01T03:00:00Z', 2023], // 22:00 on New Year's Eve in New York, already 2024 in UTC
  ])('in %s at %s it is %i', (zone, now, year) => {
    expect(currentYearIn(zone, at(now))).toBe(year);
  });
});

describe('reportZone', () => {
  afterEach(() => vi.restoreAllMocks());

  // The zone the native report's dates are in: the display zone when known, else the machine's.
  it.each([
    ['a known zone', NY, NY],
    ['an unknown zone', 'Mars/Olympus', TOKYO],
    ['a blank zone', '   ', TOKYO],
    ['an empty zone', '', TOKYO],
    ['no zone', null, TOKYO],
    ['a zone that is not text', 42, TOKYO],
  ])('%s: the zone its report dates are in', (_, zone, expected) => {
    machineZone(TOKYO);
    expect(reportZone({ display_timezone: zone })).toBe(expected);
  });
});
