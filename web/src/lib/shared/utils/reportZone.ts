// The zone a person's dated reports are read in, and the year there now: the
// home cards and the report pages must agree on both.
import { getLocalTimezone, validateTimezone, zonedParts } from '$lib/shared/utils/timezone';

/**
 * The zone a person's report dates are in, by the native reports' one rule:
 * the display zone when the zone database knows it, else the machine's.
 */
export function reportZone(person: { display_timezone?: unknown } | null | undefined): string {
  const zone = person?.display_timezone;
  return typeof zone === 'string' && validateTimezone(zone) ? zone : getLocalTimezone();
}

/** The calendar year at `now` in `zone`: at 05:00 on 1 January in Tokyo it is already the new one. */
export function currentYearIn(zone: string, now: number = Date.now()): number {
  return (zonedParts(now, zone) ?? zonedParts(now, 'UTC')!).year;
}
