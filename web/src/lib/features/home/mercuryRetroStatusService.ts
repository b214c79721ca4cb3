// The Mercury card's reading of the year's report: which periods it lists and
// whether Mercury is retrograde now, soon, or when next. The report gives
// each station's date and clock time in the display zone ("November 13, 2026
// at 9:38pm"), so each station is taken at that minute in that zone; a
// station line without a time is taken at the midnight that begins its date.
import { getLocalTimezone, zonedMidnight, zonedTime } from '$lib/shared/utils/timezone';
import { currentYearIn, reportZone } from '$lib/shared/utils/reportZone';
import { getMercuryRetrogradeYear, type MercuryPersonRecord } from '$lib/features/mercury-retro/mercuryRetroService';
import type { LiveCardStatus } from './homeCardData';

export interface CalendarDate {
  year: number;
  month: number;
  day: number;
}

export interface MercuryRetroPeriod {
  /** The date of the station retrograde and its instant (its day's start when the report gives no time). */
  retrogradeDate: CalendarDate;
  stationRetrograde: number;
  /** The date of the station direct and its instant (its day's start when the report gives no time). */
  directDate: CalendarDate;
  stationDirect: number;
}

const DAY_MS = 86_400_000;
const SOON_DAYS = 7;

const MONTHS = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

// The two station lines of one period block, each a date up to its
// four-digit year and, when the report knows the instant, " at 9:38pm" (a
// " UTC" after it, which reports once wrote for a zone the database lacked,
// is still read as UTC's clock). A note line
// the report adds after "Station Direct:" (a period running over New Year)
// is a line of its own.
const STATION_TIME = String.raw`(?: at (\d{1,2}):(\d{2})([ap]m)( UTC)?)?`;
const STATION_PAIR = new RegExp(
  String.raw`Station Retrograde:\s+(.+?\d{4})${STATION_TIME}[ \t]*\n\s*Station Direct:\s+(.+?\d{4})${STATION_TIME}[ \t]*$`,
  'gm',
);
const DATE_TEXT = /^([A-Z][a-z]+) (\d{1,2}), (\d{4})$/;

/** "April 1, 2024" as a calendar date; null for any other text or a day the month lacks. */
export function parseReportDate(text: string): CalendarDate | null {
  const m = DATE_TEXT.exec(text.trim());
  if (!m) return null;
  const month = MONTHS.indexOf(m[1]) + 1;
  const [day, year] = [Number(m[2]), Number(m[3])];
  if (month === 0 || day < 1) return null;
  const check = new Date(Date.UTC(year, month - 1, day));
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return { year, month, day };
}

/**
 * The periods of a report in its order, each station at the start of its
 * date in `zone`; a pair whose dates do not both read is left out.
 */
export function parseMercuryRetroPeriods(report: string, zone: string = getLocalTimezone()): MercuryRetroPeriod[] {
  // The station's instant: its clock time when the line has one (12:05am is
  // 00:05, 12:30pm is 12:30), else the start of its date.
  const instant = (d: CalendarDate, [hour, minute, half, utc]: (string | undefined)[]) => {
    if (hour === undefined || minute === undefined) return zonedMidnight(d.year, d.month, d.day, zone);
    const h = (Number(hour) % 12) + (half === 'pm' ? 12 : 0);
    return zonedTime(d.year, d.month, d.day, h, Number(minute), utc ? 'UTC' : zone);
  };
  const periods: MercuryRetroPeriod[] = [];
  for (const match of report.matchAll(STATION_PAIR)) {
    const retrogradeDate = parseReportDate(match[1]);
    const directDate = parseReportDate(match[6]);
    if (!retrogradeDate || !directDate) continue;
    const stationRetrograde = instant(retrogradeDate, match.slice(2, 6));
    const stationDirect = instant(directDate, match.slice(7, 11));
    if (stationRetrograde === null || stationDirect === null) continue;
    periods.push({ retrogradeDate, stationRetrograde, directDate, stationDirect });
  }
  return periods;
}

const longDate = (d: CalendarDate) => `${MONTHS[d.month - 1]} ${d.day}, ${d.year}`;
const monthDay = (d: CalendarDate) => `${MONTHS[d.month - 1]} ${d.day}`;

/** The card's status for `periods` at `now`. */
export function getMercuryRetroStatus(periods: readonly MercuryRetroPeriod[], now: number = Date.now()): LiveCardStatus {
  for (const p of periods) {
    if (now >= p.stationRetrograde && now <= p.stationDirect) {
      return {
        state: 'active',
        borderColor: '#ef4444',
        darkBorderColor: '#f87171',
        wide: true,
        alert: true,
        statusText: `Mercury is currently retrograde until ${longDate(p.directDate)}.`,
      };
    }
    const days = (p.stationRetrograde - now) / DAY_MS;
    if (days > 0 && days <= SOON_DAYS) {
      const n = Math.ceil(days);
      return {
        state: 'soon',
        borderColor: '#f97316',
        darkBorderColor: '#fb923c',
        wide: true,
        alert: false,
        statusText: `Mercury stations retrograde in ${n} ${n === 1 ? 'day' : 'days'} (${monthDay(p.retrogradeDate)}).`,
      };
    }
  }
  const next = periods.find((p) => p.stationRetrograde > now);
  return {
    state: 'normal',
    borderColor: '#3b82f6',
    darkBorderColor: '#60a5fa',
    wide: false,
    alert: false,
    statusText: next ? `Next retrograde: ${longDate(next.retrogradeDate)}.` : 'No upcoming retrogrades this year.',
  };
}

/**
 * Asks for the year `now` falls in on the person's display-zone calendar and
 * judges its report. A report listing a period the card cannot read fails:
 * passing over it could announce no retrograde while one runs.
 */
export async function fetchMercuryRetroCardStatus(
  person: MercuryPersonRecord,
  now: number = Date.now(),
): Promise<LiveCardStatus> {
  const zone = reportZone(person);
  const report = await getMercuryRetrogradeYear(person, currentYearIn(zone, now));
  const periods = parseMercuryRetroPeriods(report, zone);
  const listed = report.match(/^Period \d+:/gm)?.length ?? 0;
  if (listed > periods.length) {
    throw new Error(`The Mercury report lists ${listed} periods, of which ${periods.length} could be read`);
  }
  return getMercuryRetroStatus(periods, now);
}
