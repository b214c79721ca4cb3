// The Moon void-of-course calls of the page and the home card. Both commands
// run locally through the bridge (the remote engine has no month listing),
// inside `executeWithState` so a failure comes out as `AstrologServiceError`.
import { invoke } from '$lib/platform/bridge';
import { executeWithState } from '$lib/services/astrologService';
import { yearInRange, yearRangeMessage } from '$lib/shared/dateRange';

export type ZodiacSignName =
  | 'Aries' | 'Taurus' | 'Gemini' | 'Cancer' | 'Leo' | 'Virgo'
  | 'Libra' | 'Scorpio' | 'Sagittarius' | 'Capricorn' | 'Aquarius' | 'Pisces';

export interface AspectInfo {
  aspect_type: string;
  planet: string;
}

/**
 * One void-of-course period. `start` and `end` are RFC 3339 instants in the
 * display zone's offset, or in UTC ("Z") where that offset has seconds (local
 * mean time, which RFC 3339 cannot write): read them as instants.
 */
export interface VOCPeriod {
  start: string;
  end: string;
  /** [whole seconds, nanoseconds] */
  duration: [number, number];
  leaving_sign: ZodiacSignName;
  entering_sign: ZodiacSignName;
  last_aspect: AspectInfo | null;
}

/** One month of periods, ascending by start. */
export interface VOCAlertResponse {
  month: string;
  month_start: string;
  month_end: string;
  periods: VOCPeriod[];
  generated_at: string;
  display_timezone: string | null;
}

/** What the calls read of a person: only the zone the month is shown in. */
export interface VOCPersonRecord {
  display_timezone?: string | null;
  [key: string]: unknown;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object';
}

function requirePerson(record: unknown): asserts record is VOCPersonRecord {
  if (!isObject(record)) throw new Error('Birth data is required');
}

/** Refuses a month or year no report exists for, as the native side would. */
function checkMonth(month: number | null, year: number | null): void {
  if (month !== null && !(month >= 1 && month <= 12)) {
    throw new Error(`Invalid month: ${month}. Must be between 1 and 12`);
  }
  if (year !== null && !yearInRange(year)) throw new Error(yearRangeMessage(year));
}

function zoneOf(record: VOCPersonRecord): string | null {
  const zone = record.display_timezone;
  return typeof zone === 'string' && zone !== '' ? zone : null;
}

/**
 * One month's periods in the person's display zone: `month` of `year` when
 * both are given, else the month the native side's clock is in.
 */
export function getMonthlyVOCAlert(
  record: VOCPersonRecord,
  month: number | null = null,
  year: number | null = null,
): Promise<VOCAlertResponse> {
  return executeWithState(async () => {
    requirePerson(record);
    checkMonth(month, year);
    const args: Record<string, unknown> = { displayTimezone: zoneOf(record) };
    if (month !== null) args.month = month;
    if (year !== null) args.year = year;
    const result = await invoke<unknown>('get_monthly_moon_voc_planner', args);
    if (!isObject(result)) throw new Error('Invalid response from VOC alert service');
    if (typeof result.month !== 'string' || result.month === '' || !Array.isArray(result.periods)) {
      throw new Error('Incomplete VOC alert data received');
    }
    return result as unknown as VOCAlertResponse;
  }, 'getMonthlyVOCAlert');
}

/** The month's report text; an absent month or year means the current one. */
export function getMonthlyVOCAlertFormatted(
  record: VOCPersonRecord,
  month: number | null = null,
  year: number | null = null,
): Promise<string> {
  return executeWithState(async () => {
    requirePerson(record);
    checkMonth(month, year);
    const result = await invoke<unknown>('get_monthly_moon_voc_planner_formatted', {
      displayTimezone: zoneOf(record),
      month,
      year,
    });
    if (typeof result !== 'string') throw new Error('Invalid response from formatted VOC alert service');
    if (result === '') throw new Error('Empty response from formatted VOC alert service');
    return result;
  }, 'getMonthlyVOCAlertFormatted');
}

/**
 * The periods of several months' lists as one list ascending by start. A
 * period that runs over a month's end can be listed by both months; the
 * instant it starts identifies it, and the first list to hold it wins.
 */
export function mergeVOCPeriods(...lists: VOCPeriod[][]): VOCPeriod[] {
  const byStart = new Map<number, VOCPeriod>();
  for (const list of lists) {
    for (const period of list) {
      const start = Date.parse(period.start);
      if (Number.isNaN(start) || Number.isNaN(Date.parse(period.end))) {
        console.warn('[vocAlertService] Skipping a period with an unreadable instant:', period);
        continue;
      }
      if (!byStart.has(start)) byStart.set(start, period);
    }
  }
  return [...byStart.entries()].sort(([a], [b]) => a - b).map(([, period]) => period);
}

/** A length in seconds as "2h 5m", "2h" or "45m". */
export function formatVOCDuration(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0) return rest > 0 ? `${hours}h ${rest}m` : `${hours}h`;
  return `${rest}m`;
}

export function isVOCActive(period: Pick<VOCPeriod, 'start' | 'end'>, now: number = Date.now()): boolean {
  return now >= Date.parse(period.start) && now <= Date.parse(period.end);
}

/** Milliseconds until the period starts; negative once it has. */
export function getTimeUntilVOC(period: Pick<VOCPeriod, 'start'>, now: number = Date.now()): number {
  return Date.parse(period.start) - now;
}

/** Milliseconds until the period ends; negative once it has. */
export function getTimeRemainingInVOC(period: Pick<VOCPeriod, 'end'>, now: number = Date.now()): number {
  return Date.parse(period.end) - now;
}
