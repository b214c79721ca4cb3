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
