// The rules and texts of the birth data entry form that need no component:
// field validation, the error summary, 12/24-hour conversion, coordinate and
// moment display, and the records built from a place lookup.
import { FIRST_YEAR, LAST_YEAR, yearInRange } from '$lib/shared/dateRange';
import { getCountryName } from '$lib/shared/utils/countries';
import { validateTimezone } from '$lib/shared/utils/timezone';

/** One resolved place as the `resolve_birth_location` command answers it. */
export interface LocationResult {
  display_name: string;
  city: string;
  region: string | null;
  country_code: string;
  latitude: number;
  longitude: number;
  timezone_id: string;
  utc_offset_seconds: number;
  is_dst: boolean;
  timezone_abbr: string;
  local_date: string;
  local_time: string;
  utc_date: string;
  utc_time: string;
  geoname_id: number;
  /** Set when the birth predates its zone's clocks and the place's own mean time was used. */
  mean_time_warning?: string | null;
}

export interface ResolveBirthLocationResponse {
  result: LocationResult | null;
  candidates: LocationResult[] | null;
  warnings: string[];
  error: string | null;
}

/** The place the user accepted, from a single answer or a pick from the list. */
export interface AcceptedPlace {
  location_name: string;
  latitude: number;
  longitude: number;
  timezone: string;
  timezone_offset_hours: number;
  timezone_description: string;
  utc_date: string;
  utc_time: string;
  is_dst: boolean;
  warnings: string[];
}

/** What a saved record takes from its place: coordinates, zone and UTC moment. */
export type SavedPlace = Pick<AcceptedPlace, 'latitude' | 'longitude' | 'timezone' | 'utc_date' | 'utc_time'>;

/**
 * The inputs a place and its UTC moment were resolved from. The moment
 * belongs to the place, the local date and the local time together, so a
 * change of any of them needs a new lookup; nothing else in the form does.
 */
export interface ResolvedFor {
  city: string;
  country: string;
  date: string;
  time: string;
}

/** `ResolvedFor` of the form's fields: blanks around the city and the country code's case are no change. */
export function resolvedFor(city: string, country: string, date: string, time: string): ResolvedFor {
  return { city: city.trim(), country: country.trim().toUpperCase(), date, time };
}

export function sameResolution(a: ResolvedFor, b: ResolvedFor): boolean {
  return samePlaceName(a, b) && a.date === b.date && a.time === b.time;
}

/** The same city and country: the place found still stands, whatever the date or time. */
export function samePlaceName(a: ResolvedFor, b: ResolvedFor): boolean {
  return a.city === b.city && a.country === b.country;
}

/**
 * Of a new answer for the same city and country at another date or time, the
 * place whose UTC moment stands for the place kept: one in the same zone (the
 * moment is the local time read in that zone), the nearest to the kept
 * coordinates when several are; null when no place of the answer is in it.
 */
export function samePlaceIn(
  response: Pick<ResolveBirthLocationResponse, 'result' | 'candidates'> | null,
  kept: Pick<SavedPlace, 'latitude' | 'longitude' | 'timezone'>,
): LocationResult | null {
  const distance = (r: LocationResult) => Math.hypot(r.latitude - kept.latitude, r.longitude - kept.longitude);
  const inZone = [response?.result, ...(response?.candidates ?? [])].filter(
    (r): r is LocationResult => !!r && r.timezone_id === kept.timezone,
  );
  return inZone.reduce<LocationResult | null>((best, r) => (best === null || distance(r) < distance(best) ? r : best), null);
}

/**
 * The place a stored record was saved with, or null when the record lacks
 * part of it (coordinates, a zone the webview knows, the UTC date and time),
 * as a record with an engine-style zone does: such a record can only be
 * saved again after a lookup.
 */
export function storedPlace(record: {
  latitude?: unknown;
  longitude?: unknown;
  timezone?: unknown;
  utc_date?: unknown;
  utc_time?: unknown;
}): SavedPlace | null {
  const { latitude, longitude, timezone, utc_date, utc_time } = record;
  if (typeof latitude !== 'number' || !Number.isFinite(latitude) || Math.abs(latitude) > 90) return null;
  if (typeof longitude !== 'number' || !Number.isFinite(longitude) || Math.abs(longitude) > 180) return null;
  // An engine-style zone ("DT Zone 5") has no "/"; of the zones without one only UTC and GMT are IANA names.
  if (typeof timezone !== 'string' || !validateTimezone(timezone)) return null;
  if (!timezone.includes('/') && timezone !== 'UTC' && timezone !== 'GMT') return null;
  if (typeof utc_date !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(utc_date)) return null;
  if (typeof utc_time !== 'string' || !/^\d{2}:\d{2}(:\d{2})?$/.test(utc_time)) return null;
  return { latitude, longitude, timezone, utc_date, utc_time };
}

/** The form's text fields that the rules read. */
export interface EntryFields {
  name: string;
  sex: string;
  date: string;
  /** Why the date as typed names no accepted day ("February 1990 has 28 days"); `date` is then empty. */
  dateProblem?: string;
  timeHour: string;
  timeMinute: string;
  timeUnknown: boolean;
  city: string;
  countryCode: string;
  latitude: string;
  longitude: string;
}

export type FieldKey = 'name' | 'sex' | 'date' | 'time' | 'city' | 'countryCode' | 'latitude' | 'longitude';
export type FieldErrors = Partial<Record<FieldKey, string>>;


const pad2 = (n: number) => String(n).padStart(2, '0');

export { localDateText } from '$lib/shared/utils/dateInput';

interface DateParts {
  year: number;
  month: number;
  day: number;
}

/** The parts of a "YYYY-MM-DD" text that names a real Gregorian day, or null. */
function calendarDate(text: string): DateParts | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  // UTC keeps the check free of the machine's zone and its DST gaps;
  // setUTCFullYear, unlike Date.UTC, takes years below 100 as written.
  const check = new Date(0);
  check.setUTCFullYear(year, month - 1, day);
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return { year, month, day };
}

function isWholeIn(text: string, low: number, high: number): boolean {
  if (!/^\d{1,2}$/.test(text)) return false;
  const n = Number(text);
  return n >= low && n <= high;
}

function numberIn(text: string, limit: number): boolean {
  if (text.trim() === '') return false;
  const n = Number(text);
  return Number.isFinite(n) && n >= -limit && n <= limit;
}

// A NUL, a tab, a line break or another control character: the name and the
// city reach the calculation engine as arguments, where such a character
// cannot pass or breaks the engine's lines.
const CONTROL_CHARACTER = /[\u0000-\u001F\u007F-\u009F]/;

/**
 * The first broken rule of each field of `f`, in the form's field order;
 * `today` is the local date as "YYYY-MM-DD". The time is checked only while
 * it is known, and the coordinates only when both are present.
 */
export function validateEntry(f: EntryFields, today: string): FieldErrors {
  const errors: FieldErrors = {};

  const name = f.name.trim();
  if (name === '') errors.name = 'Name is required';
  else if (name.length > 100) errors.name = 'Name must be 100 characters or less';
  else if (CONTROL_CHARACTER.test(f.name)) errors.name = 'Name must not contain control characters';

  if (f.sex === '') errors.sex = 'Gender/Type is required';
  else if (!['male', 'female', 'event'].includes(f.sex)) errors.sex = 'Gender must be male, female, or event';

  if (f.dateProblem) errors.date = f.dateProblem;
  else if (f.date === '') errors.date = 'Date is required';
  else {
    const parts = calendarDate(f.date);
    if (!parts) errors.date = 'Please enter a valid date';
    else if (!yearInRange(parts.year)) errors.date = `Date must be between ${FIRST_YEAR} and ${LAST_YEAR} (ephemeris range)`;
    // Both texts are zero-padded four-digit years, so text order is date order.
    else if (f.date > today) errors.date = 'Date cannot be in the future';
  }

  if (!f.timeUnknown) {
    if (f.timeHour === '' || f.timeMinute === '') errors.time = 'Time is required (or check "Time Unknown")';
    else if (!isWholeIn(f.timeHour, 1, 12)) errors.time = 'Hour must be between 1 and 12';
    else if (!isWholeIn(f.timeMinute, 0, 59)) errors.time = 'Minutes must be between 0 and 59';
  }

  const city = f.city.trim();
  if (city === '') errors.city = 'City is required';
  else if (city.length > 100) errors.city = 'City name must be 100 characters or less';
  else if (CONTROL_CHARACTER.test(f.city)) errors.city = 'City must not contain control characters';

  const code = f.countryCode.trim();
  if (code === '') errors.countryCode = 'Country code is required';
  else if (code.length !== 2) errors.countryCode = 'Country must be a two-letter code (e.g., US, GB)';
  else if (!/^[A-Za-z]{2}$/.test(code)) errors.countryCode = 'Country code must contain only letters';
  else if (getCountryName(code) === null) errors.countryCode = 'Invalid country code';

  if (f.latitude.trim() !== '' && f.longitude.trim() !== '') {
    if (!numberIn(f.latitude, 90)) errors.latitude = 'Latitude must be between -90 and +90 degrees';
    if (!numberIn(f.longitude, 180)) errors.longitude = 'Longitude must be between -180 and +180 degrees';
  }
  return errors;
}

/** A field key as words: "countryCode" gives "Country code". */
export function fieldLabel(key: string): string {
  const words = key.replace(/([A-Z])/g, ' $1').toLowerCase().trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

/** The summary box lines, "{Field}: {message}", in the order of `errors`. */
export function summaryLines(errors: FieldErrors): string[] {
  return Object.entries(errors).map(([key, message]) => `${fieldLabel(key)}: ${message}`);
}

/** "HH:MM" of a 12-hour choice: 12 AM is 00, 12 PM is 12, other PM hours add 12. */
export function to24Hour(hour: string, minute: string, amPm: string): string {
  const h = Number(hour) % 12;
  const hours = amPm === 'PM' ? h + 12 : h;
  return `${pad2(hours)}:${pad2(Number(minute))}`;
}

export interface TwelveHourTime {
  hour: string;
  minute: string;
  amPm: 'AM' | 'PM';
}

/** The 12-hour choice of an "HH:MM" text; a missing minute reads "00", an unreadable hour null. */
export function from24Hour(time: string): TwelveHourTime | null {
  const [hourText, minuteText] = time.split(':');
  if (!/^\d{1,2}$/.test(hourText ?? '')) return null;
  const h = Number(hourText);
  if (h > 23) return null;
  const minute = minuteText && /^\d{1,2}$/.test(minuteText) ? minuteText.padStart(2, '0') : '00';
  const amPm = h < 12 ? 'AM' : 'PM';
  return { hour: String(h % 12 === 0 ? 12 : h % 12), minute, amPm };
}

/** Degrees and minutes with the hemisphere: 42.3601 gives 42°22'N, -71.0589 as a longitude 71°04'W. */
export function formatCoordinate(value: number, axis: 'latitude' | 'longitude'): string {
  const hemisphere = axis === 'latitude' ? (value < 0 ? 'S' : 'N') : value < 0 ? 'W' : 'E';
  const abs = Math.abs(value);
  let degrees = Math.floor(abs);
  let minutes = Math.round((abs - degrees) * 60);
  // 42.9999 must read 43°00', not 42°60'.
  if (minutes === 60) {
    degrees += 1;
    minutes = 0;
  }
  return `${degrees}°${pad2(minutes)}'${hemisphere}`;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function dayInWords(date: string): string | null {
  const parts = calendarDate(date);
  return parts ? `${MONTHS[parts.month - 1]} ${parts.day}, ${parts.year}` : null;
}

/**
 * The birth's local wall-clock moment, "Jul 4, 1990, 2:30 PM"; "N/A" when
 * `date` or `time` cannot be read. Built from the texts, so the machine's
 * own zone never shifts it.
 */
export function formatLocalDateTime(date: string, time: string): string {
  const day = dayInWords(date);
  const m = /^(\d{2}):(\d{2})/.exec(time);
  if (!day || !m || Number(m[1]) > 23) return 'N/A';
  const h = Number(m[1]);
  const hour12 = h % 12 === 0 ? 12 : h % 12;
  return `${day}, ${hour12}:${m[2]} ${h < 12 ? 'AM' : 'PM'}`;
}

/** "Jul 4, 1990 at 18:30:00" from the UTC date and time; "N/A" when either is missing. */
export function formatUtcMoment(utcDate: string | null | undefined, utcTime: string | null | undefined): string {
  if (!utcDate || !utcTime) return 'N/A';
  const day = dayInWords(utcDate);
  return day ? `${day} at ${utcTime}` : 'N/A';
}

/** "{zone} ({abbreviation})", as the pick list and the place panel show a zone. */
export function zoneDescription(result: Pick<LocationResult, 'timezone_id' | 'timezone_abbr'>): string {
  return `${result.timezone_id} (${result.timezone_abbr})`;
}

/**
 * The warnings shown beside `result`: the answer's `warnings` (a single
 * result's; none for a pick) and the result's own word on the clock its
 * birth was read on, once.
 */
export function placeWarnings(result: LocationResult, warnings: string[] = []): string[] {
  const own = result.mean_time_warning;
  return own && !warnings.includes(own) ? [...warnings, own] : [...warnings];
}

/** The accepted place of `result`; `warnings` are the answer's for a single result, none for a pick. */
export function acceptPlace(result: LocationResult, warnings: string[] = []): AcceptedPlace {
  return {
    location_name: result.display_name,
    latitude: result.latitude,
    longitude: result.longitude,
    timezone: result.timezone_id,
    timezone_offset_hours: Math.round(result.utc_offset_seconds / 3600),
    timezone_description: zoneDescription(result),
    utc_date: result.utc_date,
    utc_time: result.utc_time,
    is_dst: result.is_dst,
    warnings: placeWarnings(result, warnings),
  };
}

/** The form's values that go into a saved record. */
export interface RecordFields {
  name: string;
  sex: string;
  date: string;
  time: string;
  timeUnknown: boolean;
  city: string;
  countryCode: string;
  favorite: boolean;
}

export interface SavedRecordFields {
  id?: string;
  name: string;
  sex: string;
  date: string;
  time: string;
  timeUnknown: boolean;
  city: string;
  country: string;
  latitude: number;
  longitude: number;
  timezone: string;
  favorite: boolean;
  utc_date: string;
  utc_time: string;
}

/**
 * The record handed to the people store. Place, zone and UTC moment come
 * from the accepted `place`, never from values typed before the lookup;
 * `id` is given only when an existing record is being edited.
 */
export function buildSavedRecord(f: RecordFields, place: SavedPlace, id?: string | null): SavedRecordFields {
  const record: SavedRecordFields = {
    name: f.name.trim(),
    sex: f.sex,
    date: f.date,
    time: f.timeUnknown ? '12:00' : f.time,
    timeUnknown: f.timeUnknown,
    city: f.city.trim(),
    country: f.countryCode.trim().toUpperCase(),
    latitude: place.latitude,
    longitude: place.longitude,
    timezone: place.timezone,
    favorite: f.favorite,
    utc_date: place.utc_date,
    utc_time: place.utc_time,
  };
  if (id) record.id = id;
  return record;
}
