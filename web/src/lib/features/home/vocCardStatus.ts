// The Moon card's status on the home page: void of course now, soon, or when
// next. Everything is judged on the person's display zone, the zone the
// periods are listed in, not on the machine's clock.
import type { HomeCard, LiveCardStatus } from './homeCardData';
import { zonedParts } from '$lib/shared/utils/timezone';
import { reportZone } from '$lib/shared/utils/reportZone';
import {
  formatVOCDuration,
  getMonthlyVOCAlert,
  getTimeRemainingInVOC,
  isVOCActive,
  mergeVOCPeriods,
  type VOCPeriod,
  type VOCPersonRecord,
} from '$lib/features/moon-voc/vocAlertService';

const HOUR_MS = 3_600_000;
const SOON_MS = 12 * HOUR_MS;

export interface MonthOfYear {
  month: number;
  year: number;
}

/**
 * The month `now` falls in on `zone`'s calendar and the month before it. The
 * one before is needed because a period that began on its last evening may
 * still be running early on the 1st.
 */
export function cardMonths(now: number, zone: string): { current: MonthOfYear; previous: MonthOfYear } {
  const parts = zonedParts(now, zone) ?? zonedParts(now, 'UTC')!;
  const current = { month: parts.month, year: parts.year };
  const previous = parts.month === 1 ? { month: 12, year: parts.year - 1 } : { month: parts.month - 1, year: parts.year };
  return { current, previous };
}

// en-US texts with plain spaces: newer ICU data puts a narrow no-break space before "PM".
function formatIn(instant: number, zone: string, options: Intl.DateTimeFormatOptions): string {
  let text: string;
  try {
    text = new Intl.DateTimeFormat('en-US', { ...options, timeZone: zone }).format(instant);
  } catch {
    text = new Intl.DateTimeFormat('en-US', options).format(instant);
  }
  return text.replace(/[\u202f\u00a0]/g, ' ');
}

/**
 * The status for `periods` (ascending by start) at `now`, with dates shown
 * in `zone`. `card` gives the colours a card without news keeps.
 */
export function getMoonVocCardStatus(
  periods: readonly VOCPeriod[],
  now: number,
  zone: string,
  card: Pick<HomeCard, 'borderColor' | 'darkBorderColor'>,
): LiveCardStatus {
  const active = periods.find((p) => isVOCActive(p, now));
  if (active) {
    const remaining = formatVOCDuration(Math.max(0, Math.floor(getTimeRemainingInVOC(active, now) / 1000)));
    return {
      state: 'active',
      borderColor: '#ef4444',
      darkBorderColor: '#f87171',
      wide: true,
      alert: true,
      statusText: `Moon is currently Void of Course. Ends in ${remaining}.`,
    };
  }
  const plain = { borderColor: card.borderColor, darkBorderColor: card.darkBorderColor, wide: false, alert: false };
  const next = periods.find((p) => Date.parse(p.start) > now);
  if (!next) return { state: 'normal', ...plain, statusText: '' };
  const start = Date.parse(next.start);
  const until = start - now;
  if (until <= SOON_MS) {
    const hours = Math.floor(until / HOUR_MS);
    const minutes = Math.floor((until % HOUR_MS) / 60_000);
    const time = hours > 0 ? `${hours}h ${minutes}m` : `${minutes}m`;
    return {
      state: 'soon',
      borderColor: '#f97316',
      darkBorderColor: '#fb923c',
      wide: true,
      alert: false,
      statusText: `Next VOC in ${time}.`,
    };
  }
  const day = formatIn(start, zone, { weekday: 'short', month: 'short', day: 'numeric' });
  const time = formatIn(start, zone, { hour: 'numeric', minute: '2-digit' });
  return { state: 'normal', ...plain, statusText: `Next VOC: ${day} ${time}.` };
}

/**
 * Asks for the person's current and previous month and judges the two lists
 * together. Fails when either month fails: a list missing a month could
 * show "nothing running" while a period runs.
 */
export async function fetchMoonVocCardStatus(
  person: VOCPersonRecord,
  card: Pick<HomeCard, 'borderColor' | 'darkBorderColor'>,
  now: number = Date.now(),
): Promise<LiveCardStatus> {
  const zone = reportZone(person);
  const { current, previous } = cardMonths(now, zone);
  const [lastMonth, thisMonth] = await Promise.all([
    getMonthlyVOCAlert(person, previous.month, previous.year),
    getMonthlyVOCAlert(person, current.month, current.year),
  ]);
  return getMoonVocCardStatus(mergeVOCPeriods(lastMonth.periods, thisMonth.periods), now, zone, card);
}
