/** Time-zone helpers over the webview's Intl support. None of them throws. */

const FALLBACK_ZONE = 'UTC';

export function getLocalTimezone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    if (typeof zone === 'string' && zone.trim() !== '') return zone;
    console.warn('The webview reported no usable time zone; using UTC');
  } catch (err) {
    console.error('Could not read the local time zone; using UTC', err);
  }
  return FALLBACK_ZONE;
}

export function getAllTimezones(): string[] {
  try {
    const supported = (Intl as unknown as { supportedValuesOf?: (key: string) => string[] })
      .supportedValuesOf;
    if (typeof supported !== 'function') return [];
    const zones = supported('timeZone');
    return Array.isArray(zones) ? [...zones] : [];
  } catch {
    return [];
  }
}

/**
 * Present UTC offset of a zone in minutes, read from the short offset name
 * ("GMT+5:30", "GMT-8", "GMT"); null when the zone cannot be formatted.
 */
export function currentOffsetMinutes(zone: string, now: Date = new Date()): number | null {
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      timeZoneName: 'shortOffset',
    }).formatToParts(now);
    const name = parts.find((p) => p.type === 'timeZoneName')?.value;
    if (name === undefined) return null;
    return parseOffsetName(name);
  } catch {
    return null;
  }
}

/** Reads "GMT+5:30" style text into minutes east of UTC. */
export function parseOffsetName(name: string): number {
  const m = /^([+\-\u2212])?(\d{1,2})?(?::(\d{2}))?$/.exec(name.trim().replace(/^(GMT|UTC)/, ''));
  if (!m) return 0;
  const west = m[1] === '-' || m[1] === '\u2212';
  const hours = m[2] ? Number(m[2]) : 0;
  const minutes = m[3] ? Number(m[3]) : 0;
  const total = hours * 60 + minutes;
  return west ? -total : total;
}

/**
 * A zone whose present offset is `zone`'s plus `hours`; the first such zone in
 * the webview's list order, else `zone` itself.
 */
export function shiftTimezone(zone: string, hours: number): string {
  try {
    if (!zone) return zone;
    const now = new Date();
    const offset = currentOffsetMinutes(zone, now);
    if (offset === null) return zone;
    const target = offset + hours * 60;
    for (const candidate of getAllTimezones()) {
      if (currentOffsetMinutes(candidate, now) === target) return candidate;
    }
  } catch {
    // fall through to the unchanged zone
  }
  return zone;
}

export function validateTimezone(zone: string): boolean {
  if (typeof zone !== 'string' || zone.trim() === '') return false;
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: zone }).format(new Date());
    return true;
  } catch {
    return false;
  }
}

/** A moment as a zone's wall clock shows it; months are 1 to 12. */
export interface ZonedParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

/**
 * The calendar date and clock time in `zone` at `instant` (milliseconds or a
 * Date); null when the zone is not one the webview knows.
 */
export function zonedParts(instant: number | Date, zone: string): ZonedParts | null {
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    }).formatToParts(instant);
    const field = (type: string) => Number(parts.find((p) => p.type === type)?.value);
    const out = {
      year: field('year'),
      month: field('month'),
      day: field('day'),
      hour: field('hour') % 24,
      minute: field('minute'),
      second: field('second'),
    };
    return Object.values(out).every(Number.isFinite) ? out : null;
  } catch {
    return null;
  }
}

// Milliseconds the zone's wall clock is ahead of UTC at `instant`.
function offsetAt(instant: number, zone: string): number | null {
  const p = zonedParts(instant, zone);
  if (!p) return null;
  const wall = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second);
  return wall - Math.floor(instant / 1000) * 1000;
}

/**
 * The instant a wall clock in `zone` shows `hour`:`minute` on the calendar
 * day `year`-`month`-`day`; a time a clock change repeats is its first
 * pass. Null for a zone the webview does not know.
 */
export function zonedTime(year: number, month: number, day: number, hour: number, minute: number, zone: string): number | null {
  const wall = Date.UTC(year, month - 1, day, hour, minute);
  const first = offsetAt(wall, zone);
  if (first === null) return null;
  // As for midnight: the offset at the first guess may not be the one at
  // the time itself, and a second look settles it.
  const earlier = offsetAt(wall - first - 3_600_000, zone) ?? first;
  const second = offsetAt(wall - first, zone) ?? first;
  for (const offset of [earlier, second, first]) {
    const p = zonedParts(wall - offset, zone);
    if (p && p.year === year && p.month === month && p.day === day && p.hour === hour && p.minute === minute) {
      return wall - offset;
    }
  }
  return wall - second;
}

/**
 * The instant that begins the calendar day `year`-`month`-`day` in `zone`
 * (its midnight, or the first minute after a clock change that skips it);
 * null for a zone the webview does not know.
 */
export function zonedMidnight(year: number, month: number, day: number, zone: string): number | null {
  const wall = Date.UTC(year, month - 1, day);
  const first = offsetAt(wall, zone);
  if (first === null) return null;
  // The offset at the guess may differ from the one at midnight itself (a
  // change between the two); a second look settles it.
  const guess = wall - first;
  const second = offsetAt(guess, zone) ?? first;
  const settled = wall - second;
  const onDay = (t: number) => {
    const p = zonedParts(t, zone);
    return p !== null && p.year === year && p.month === month && p.day === day;
  };
  if (onDay(settled)) return settled;
  // Midnight was skipped: the day begins at the change, which the first guess hits.
  return onDay(guess) ? guess : settled;
}
