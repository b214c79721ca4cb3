import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import {
  fetchMercuryRetroCardStatus,
  getMercuryRetroStatus,
  parseMercuryRetroPeriods,
  parseReportDate,
} from './mercuryRetroStatusService';

// Two periods run over New Year: the first began in 2022, the last goes on into 2024.
const REPORT_2023_NEW_YORK = `=== MERCURY RETROGRADE PERIODS: 2023 ===
Displayed for the America/New_York timezone.

Period 1: December 29, 2022 - January 18, 2023
  Duration: 20 days
  Station Retrograde: December 29, 2022
  Station Direct: January 18, 2023
  Began in the previous year (2022).

Period 2: April 21, 2023 - May 14, 2023
  Duration: 23 days
  Station Retrograde: April 21, 2023
  Station Direct: May 14, 2023

Period 3: August 23, 2023 - September 15, 2023
  Duration: 23 days
  Station Retrograde: August 23, 2023
  Station Direct: September 15, 2023

Period 4: December 13, 2023 - January 1, 2024
  Duration: 19 days
  Station Retrograde: December 13, 2023
  Station Direct: January 1, 2024
  Continues into the next year (2024).

Total: 4 retrograde periods (85 days total)
`;

// The same stations seen from Tokyo, for 2023 and 2024.
const REPORT_TOKYO: Record<number, string> = {
  2023: `=== MERCURY RETROGRADE PERIODS: 2023 ===
Displayed for the Asia/Tokyo timezone.

Period 1: December 29, 2022 - January 18, 2023
  Duration: 20 days
  Station Retrograde: December 29, 2022
  Station Direct: January 18, 2023
  Began in the previous year (2022).

Period 2: December 13, 2023 - January 2, 2024
  Duration: 20 days
  Station Retrograde: December 13, 2023
  Station Direct: January 2, 2024
  Continues into the next year (2024).

Total: 2 retrograde periods (40 days total)
`,
  2024: `=== MERCURY RETROGRADE PERIODS: 2024 ===
Displayed for the Asia/Tokyo timezone.

Period 1: December 13, 2023 - January 2, 2024
  Duration: 20 days
  Station Retrograde: December 13, 2023
  Station Direct: January 2, 2024
  Began in the previous year (2023).

Period 2: April 2, 2024 - April 25, 2024
  Duration: 23 days
  Station Retrograde: April 2, 2024
  Station Direct: April 25, 2024

Total: 2 retrograde periods (43 days total)
`,
};

// 2026 in Kathmandu (UTC+5:45), each station at its minute there; the
// Swiss Ephemeris (swetest) has the last two at 07:12:43 UT on 24 October
// and 15:53:53 UT on 13 November.
const REPORT_2026_KATHMANDU = `=== MERCURY RETROGRADE PERIODS: 2026 ===
Displayed for the Asia/Kathmandu timezone.

Period 1: February 26, 2026 - March 21, 2026
  Duration: 23 days
  Station Retrograde: February 26, 2026 at 12:33pm
  Station Direct: March 21, 2026 at 1:17am

Period 2: June 29, 2026 - July 24, 2026
  Duration: 25 days
  Station Retrograde: June 29, 2026 at 11:20pm
  Station Direct: July 24, 2026 at 4:42am

Period 3: October 24, 2026 - November 13, 2026
  Duration: 20 days
  Station Retrograde: October 24, 2026 at 12:57pm
  Station Direct: November 13, 2026 at 9:38pm

Total: 3 retrograde periods (68 days total)
`;

const NY = 'America/New_York';
const TOKYO = 'Asia/Tokyo';
const at = (iso: string) => Date.parse(iso);

// Makes the machine's zone `zone` for the calling test.
function machineZone(zone: string) {
  vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions').mockReturnValue({
    timeZone: zone,
  } as Intl.ResolvedDateTimeFormatOptions);
}

describe('parseMercuryRetroPeriods', () => {
  it('reads every period in order, the crossing notes included, each station at midnight in the zone', () => {
    const periods = parseMercuryRetroPeriods(REPORT_2023_NEW_YORK, NY);
    expect(periods.map((p) => [p.retrogradeDate, p.directDate])).toEqual([
      [{ year: 2022, month: 12, day: 29 }, { year: 2023, month: 1, day: 18 }],
      [{ year: 2023, month: 4, day: 21 }, { year: 2023, month: 5, day: 14 }],
      [{ year: 2023, month: 8, day: 23 }, { year: 2023, month: 9, day: 15 }],
      [{ year: 2023, month: 12, day: 13 }, { year: 2024, month: 1, day: 1 }],
    ]);
    expect(periods[0].stationRetrograde).toBe(at('2022-12-29T05:00:00Z'));
    expect(periods[2].stationDirect).toBe(at('2023-09-15T04:00:00Z'));
    expect(periods[3].stationDirect).toBe(at('2024-01-01T05:00:00Z'));
  });

  it('takes the same dates as another instant in another zone', () => {
    const [first] = parseMercuryRetroPeriods(REPORT_TOKYO[2024], TOKYO);
    expect(first.stationDirect).toBe(at('2024-01-01T15:00:00Z'));
  });

  it('takes each station at its minute in the zone when the report gives it', () => {
    const periods = parseMercuryRetroPeriods(REPORT_2026_KATHMANDU, 'Asia/Kathmandu');
    expect(periods.map((p) => [p.stationRetrograde, p.stationDirect])).toEqual([
      [at('2026-02-26T06:48:00Z'), at('2026-03-20T19:32:00Z')],
      [at('2026-06-29T17:35:00Z'), at('2026-07-23T22:57:00Z')],
      [at('2026-10-24T07:12:00Z'), at('2026-11-13T15:53:00Z')],
    ]);
    // A zone the database lacks shows UTC's times, and the line says so.
    const [utc] = parseMercuryRetroPeriods(
      '  Station Retrograde: October 24, 2026 at 7:12am UTC\n  Station Direct: November 13, 2026 at 3:53pm UTC\n',
      'UTC',
    );
    expect([utc.stationRetrograde, utc.stationDirect]).toEqual([at('2026-10-24T07:12:00Z'), at('2026-11-13T15:53:00Z')]);
    // Noon and midnight on the 12-hour clock.
    const [clock] = parseMercuryRetroPeriods(
      '  Station Retrograde: April 1, 2024 at 12:05am\n  Station Direct: April 25, 2024 at 12:30pm\n',
      'UTC',
    );
    expect([clock.stationRetrograde, clock.stationDirect]).toEqual([at('2024-04-01T00:05:00Z'), at('2024-04-25T12:30:00Z')]);
  });

  it.each([
    ['a report without periods', '=== MERCURY RETROGRADE PERIODS: 2030 ===\nDisplayed for the UTC timezone.\n\nNo Mercury retrograde periods found for this year.\n', 0],
    ['a period shown as invalid', 'Period 1: Invalid start date\n\nPeriod 2: April 2, 2024 - April 25, 2024\n  Station Retrograde: April 2, 2024\n  Station Direct: April 25, 2024\n', 1],
    ['a date that is not a calendar date', '  Station Retrograde: February 30, 2024\n  Station Direct: March 20, 2024\n', 0],
    ['station lines that are not adjacent', '  Station Retrograde: April 2, 2024\n  Began in the previous year (2023).\n  Station Direct: April 25, 2024\n', 0],
  ])('reads %s', (_, text, count) => {
    expect(parseMercuryRetroPeriods(text, NY)).toHaveLength(count);
  });

  it.each([
    ['April 1, 2024', { year: 2024, month: 4, day: 1 }],
    [' December 31, 1999 ', { year: 1999, month: 12, day: 31 }],
    ['Aprill 1, 2024', null],
    ['2024-04-01', null],
    ['February 29, 2023', null],
  ])('parseReportDate(%j)', (text, date) => {
    expect(parseReportDate(text)).toEqual(date);
  });
});

describe('getMercuryRetroStatus', () => {
  const periods = parseMercuryRetroPeriods(REPORT_2023_NEW_YORK, NY);
  const active = { state: 'active', borderColor: '#ef4444', darkBorderColor: '#f87171', wide: true, alert: true };
  const soon = { state: 'soon', borderColor: '#f97316', darkBorderColor: '#fb923c', wide: true, alert: false };
  const normal = { state: 'normal', borderColor: '#3b82f6', darkBorderColor: '#60a5fa', wide: false, alert: false };

  it.each([
    ['on a retrograde day', '2023-05-01T12:00:00-04:00', { ...active, statusText: 'Mercury is currently retrograde until May 14, 2023.' }],
    ['at the first midnight of the station retrograde', '2023-04-21T00:00:00-04:00', { ...active, statusText: 'Mercury is currently retrograde until May 14, 2023.' }],
    ['at the midnight of the station direct', '2023-05-14T00:00:00-04:00', { ...active, statusText: 'Mercury is currently retrograde until May 14, 2023.' }],
    ['on the station direct day after its midnight', '2023-05-14T00:00:01-04:00', { ...normal, statusText: 'Next retrograde: August 23, 2023.' }],
    ['6.5 days ahead', '2023-08-16T12:00:00-04:00', { ...soon, statusText: 'Mercury stations retrograde in 7 days (August 23).' }],
    ['less than a day ahead', '2023-08-22T12:00:00-04:00', { ...soon, statusText: 'Mercury stations retrograde in 1 day (August 23).' }],
    ['8 days ahead', '2023-08-15T00:00:00-04:00', { ...normal, statusText: 'Next retrograde: August 23, 2023.' }],
    ['on New Year’s Eve, in the period that goes on into the next year', '2023-12-31T23:00:00-05:00', { ...active, statusText: 'Mercury is currently retrograde until January 1, 2024.' }],
  ])('%s', (_, now, expected) => {
    expect(getMercuryRetroStatus(periods, at(now))).toEqual(expected);
  });

  it('has no upcoming retrograde once the year’s are all in the past, nor in an empty year', () => {
    const later = { ...normal, statusText: 'No upcoming retrogrades this year.' };
    const twoOnly = parseMercuryRetroPeriods(REPORT_TOKYO[2024], TOKYO);
    expect(getMercuryRetroStatus(twoOnly, at('2024-06-01T00:00:00Z'))).toEqual(later);
    expect(getMercuryRetroStatus([], at('2024-06-01T00:00:00Z'))).toEqual(later);
  });
});

describe('the card at the minutes around a station', () => {
  const periods = parseMercuryRetroPeriods(REPORT_2026_KATHMANDU, 'Asia/Kathmandu');
  it.each([
    // 3:45pm in Kathmandu on the day of the station direct: still retrograde until 9:38pm.
    ['2026-11-13T10:00:00Z', 'active', 'Mercury is currently retrograde until November 13, 2026.'],
    ['2026-11-13T15:53:00Z', 'active', 'Mercury is currently retrograde until November 13, 2026.'],
    ['2026-11-13T15:54:00Z', 'normal', 'No upcoming retrogrades this year.'],
    // 12:45pm on the day of the station retrograde, twelve minutes before it.
    ['2026-10-24T07:00:00Z', 'soon', 'Mercury stations retrograde in 1 day (October 24).'],
    ['2026-10-24T07:12:00Z', 'active', 'Mercury is currently retrograde until November 13, 2026.'],
  ])('at %s it is %s', (now, state, text) => {
    const status = getMercuryRetroStatus(periods, at(now));
    expect([status.state, status.statusText]).toEqual([state, text]);
  });
});

describe('fetchMercuryRetroCardStatus', () => {
  let reports: Record<number, string>;
  beforeEach(() => {
    reports = REPORT_TOKYO;
  });
  afterEach(() => vi.restoreAllMocks());

  function shell() {
    return installFakeShell({
      commands: { get_mercury_retrograde_year: ({ year }: Args) => reports[year as number] ?? 'no such year' },
    });
  }

  it.each([
    // 05:00 on 1 January in Tokyo: the new year's report, still retrograde.
    ['2023-12-31T20:00:00Z', 'active', 'Mercury is currently retrograde until January 2, 2024.'],
    // 05:00 on 2 January in Tokyo: the station direct's midnight has passed.
    ['2024-01-01T20:00:00Z', 'normal', 'Next retrograde: April 2, 2024.'],
  ])('asks for the Tokyo year at %s', async (now, state, text) => {
    const fake = shell();
    const status = await fetchMercuryRetroCardStatus({ display_timezone: TOKYO }, at(now));
    expect(fake.calls('get_mercury_retrograde_year')).toEqual([{ year: 2024, displayTimezone: TOKYO }]);
    expect([status.state, status.statusText]).toEqual([state, text]);
  });

  it.each([
    // 05:00 on 1 January in Tokyo, still 2023 in UTC: Tokyo's year, still retrograde.
    ['2023-12-31T20:00:00Z', 'active', 'Mercury is currently retrograde until January 2, 2024.'],
    // Tokyo's 2 January has begun, UTC's has not: Tokyo's station direct has passed.
    ['2024-01-01T20:00:00Z', 'normal', 'Next retrograde: April 2, 2024.'],
  ])('reads an unknown zone as the machine zone, as its report does, at %s', async (now, state, text) => {
    machineZone(TOKYO);
    const fake = shell();
    const status = await fetchMercuryRetroCardStatus({ display_timezone: 'Mars/Olympus' }, at(now));
    expect(fake.calls('get_mercury_retrograde_year')).toEqual([{ year: 2024, displayTimezone: 'Mars/Olympus' }]);
    expect([status.state, status.statusText]).toEqual([state, text]);
  });

  it('fails on a report that lists a period it cannot read, instead of announcing none', async () => {
    reports = { 2024: REPORT_TOKYO[2024].replace('Station Retrograde: April 2, 2024', 'Station Retrograde: soon') };
    shell();
    await expect(fetchMercuryRetroCardStatus({ display_timezone: TOKYO }, at('2024-03-01T00:00:00Z'))).rejects.toThrow(
      'The Mercury report lists 2 periods, of which 1 could be read',
    );
  });
});
