import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  acceptPlace,
  buildSavedRecord,
  fieldLabel,
  formatCoordinate,
  formatLocalDateTime,
  formatUtcMoment,
  from24Hour,
  localDateText,
  resolvedFor,
  sameResolution,
  storedPlace,
  summaryLines,
  to24Hour,
  validateEntry,
  type EntryFields,
  type LocationResult,
} from './entryValidation';

const TODAY = '2026-06-15';

const valid: EntryFields = {
  name: 'Ann',
  sex: 'female',
  date: '1990-07-04',
  timeHour: '2',
  timeMinute: '30',
  timeUnknown: false,
  city: 'Boston',
  countryCode: 'US',
  latitude: '42.36',
  longitude: '-71.06',
};

describe('validateEntry', () => {
  it('passes a complete form', () => {
    expect(validateEntry(valid, TODAY)).toEqual({});
  });

  it.each<[Partial<EntryFields>, string, string | undefined]>([
    [{ name: '   ' }, 'name', 'Name is required'],
    [{ name: 'x'.repeat(101) }, 'name', 'Name must be 100 characters or less'],
    [{ name: ` ${'x'.repeat(100)} ` }, 'name', undefined],
    [{ name: 'Ada\u0000Lovelace' }, 'name', 'Name must not contain control characters'],
    [{ name: 'Ada Lovelace\t' }, 'name', 'Name must not contain control characters'],
    [{ name: 'Ada\u0085' }, 'name', 'Name must not contain control characters'],
    // A replacement character (what a pasted half of an emoji becomes) is text.
    [{ name: 'Ada \uFFFD' }, 'name', undefined],
    [{ sex: '' }, 'sex', 'Gender/Type is required'],
    [{ sex: 'other' }, 'sex', 'Gender must be male, female, or event'],
    [{ date: '' }, 'date', 'Date is required'],
    // The date input's own reason for refusing what was typed comes first.
    [{ date: '', dateProblem: 'February 1990 has 28 days' }, 'date', 'February 1990 has 28 days'],
    [{ date: '1990-02-30' }, 'date', 'Please enter a valid date'],
    [{ date: '1990-7-4' }, 'date', 'Please enter a valid date'],
    [{ date: '1799-12-31' }, 'date', 'Date must be between 1800 and 2399 (ephemeris range)'],
    [{ date: '2400-01-01' }, 'date', 'Date must be between 1800 and 2399 (ephemeris range)'],
    [{ date: '1800-01-01' }, 'date', undefined],
    [{ date: TODAY }, 'date', undefined],
    [{ date: '2026-06-16' }, 'date', 'Date cannot be in the future'],
    [{ timeHour: '' }, 'time', 'Time is required (or check "Time Unknown")'],
    [{ timeMinute: '' }, 'time', 'Time is required (or check "Time Unknown")'],
    [{ timeHour: '13' }, 'time', 'Hour must be between 1 and 12'],
    [{ timeHour: '0' }, 'time', 'Hour must be between 1 and 12'],
    [{ timeMinute: '60' }, 'time', 'Minutes must be between 0 and 59'],
    [{ timeHour: '', timeMinute: '', timeUnknown: true }, 'time', undefined],
    [{ timeHour: '13', timeUnknown: true }, 'time', undefined],
    [{ city: ' ' }, 'city', 'City is required'],
    [{ city: 'c'.repeat(101) }, 'city', 'City name must be 100 characters or less'],
    [{ city: 'Bos\nton' }, 'city', 'City must not contain control characters'],
    [{ countryCode: ' ' }, 'countryCode', 'Country code is required'],
    [{ countryCode: 'USA' }, 'countryCode', 'Country must be a two-letter code (e.g., US, GB)'],
    [{ countryCode: 'U1' }, 'countryCode', 'Country code must contain only letters'],
    [{ countryCode: 'ZZ' }, 'countryCode', 'Invalid country code'],
    [{ countryCode: 'uk' }, 'countryCode', undefined],
    [{ latitude: '91' }, 'latitude', 'Latitude must be between -90 and +90 degrees'],
    [{ latitude: 'north' }, 'latitude', 'Latitude must be between -90 and +90 degrees'],
    [{ longitude: '-180.5' }, 'longitude', 'Longitude must be between -180 and +180 degrees'],
    [{ latitude: '', longitude: '999' }, 'longitude', undefined],
  ])('%o gives %s: %s', (change, field, message) => {
    const errors = validateEntry({ ...valid, ...change }, TODAY);
    expect(errors[field as keyof typeof errors]).toBe(message);
  });

  it('lists the errors in field order', () => {
    const empty: EntryFields = {
      name: '', sex: '', date: '', timeHour: '', timeMinute: '', timeUnknown: false,
      city: '', countryCode: '', latitude: '', longitude: '',
    };
    expect(Object.keys(validateEntry(empty, TODAY))).toEqual(['name', 'sex', 'date', 'time', 'city', 'countryCode']);
  });
});

describe('localDateText', () => {
  afterEach(() => vi.useRealTimers());

  it('reads the local calendar, not UTC', () => {
    // 23:30 local on the 15th is the 16th in UTC for any zone west of Greenwich
    // and the same day everywhere else; the local day must win either way.
    const late = new Date(2026, 5, 15, 23, 30);
    const early = new Date(2026, 5, 15, 0, 30);
    expect(localDateText(late)).toBe('2026-06-15');
    expect(localDateText(early)).toBe('2026-06-15');
    vi.useFakeTimers({ now: late });
    expect(validateEntry({ ...valid, date: '2026-06-15' }, localDateText()).date).toBeUndefined();
  });
});

describe('summary names', () => {
  it.each([
    ['countryCode', 'Country code'],
    ['name', 'Name'],
    ['latitude', 'Latitude'],
  ])('%s reads %s', (key, label) => {
    expect(fieldLabel(key)).toBe(label);
  });

  it('writes one line a field', () => {
    expect(summaryLines({ name: 'Name is required', countryCode: 'Invalid country code' })).toEqual([
      'Name: Name is required',
      'Country code: Invalid country code',
    ]);
  });
});

describe('hour conversion', () => {
  it.each([
    ['12', '00', 'AM', '00:00'],
    ['1', '05', 'AM', '01:05'],
    ['11', '59', 'AM', '11:59'],
    ['12', '30', 'PM', '12:30'],
    ['1', '00', 'PM', '13:00'],
    ['11', '45', 'PM', '23:45'],
  ])('%s:%s %s is %s and back', (hour, minute, amPm, time) => {
    expect(to24Hour(hour, minute, amPm)).toBe(time);
    expect(from24Hour(time)).toEqual({ hour, minute, amPm });
  });

  it.each([
    ['14', { hour: '2', minute: '00', amPm: 'PM' }],
    ['nope', null],
    ['24:00', null],
  ])('reads %s as %o', (time, expected) => {
    expect(from24Hour(time)).toEqual(expected);
  });
});

describe('display texts', () => {
  it.each([
    [42.3601, 'latitude', "42°22'N"],
    [-71.0589, 'longitude', "71°04'W"],
    [-33.8688, 'latitude', "33°52'S"],
    [0, 'longitude', "0°00'E"],
    [42.9999, 'latitude', "43°00'N"],
  ] as const)('%d as a %s is %s', (value, axis, text) => {
    expect(formatCoordinate(value, axis)).toBe(text);
  });

  it.each([
    ['1990-07-04', '14:30', 'Jul 4, 1990, 2:30 PM'],
    ['1990-07-04', '00:05', 'Jul 4, 1990, 12:05 AM'],
    ['1990-07-04', '12:00', 'Jul 4, 1990, 12:00 PM'],
    ['1990-07-04', '', 'N/A'],
    ['', '12:00', 'N/A'],
  ])('local time of %s %s is %s', (date, time, text) => {
    expect(formatLocalDateTime(date, time)).toBe(text);
  });

  it.each([
    ['1990-07-04', '18:30', 'Jul 4, 1990 at 18:30'],
    ['1800-01-01', '04:56:02', 'Jan 1, 1800 at 04:56:02'],
    ['', '18:30', 'N/A'],
    ['1990-07-04', null, 'N/A'],
  ])('UT of %s %s is %s', (date, time, text) => {
    expect(formatUtcMoment(date, time)).toBe(text);
  });
});

describe('accepted place and saved record', () => {
  const result: LocationResult = {
    display_name: 'Kolkata, West Bengal, India', city: 'Kolkata', region: 'West Bengal', country_code: 'IN',
    latitude: 22.5726, longitude: 88.3639, timezone_id: 'Asia/Kolkata', utc_offset_seconds: 19800,
    is_dst: false, timezone_abbr: 'IST', local_date: '1990-07-04', local_time: '14:30',
    utc_date: '1990-07-04', utc_time: '09:00:00', geoname_id: 1275004,
  };

  it('takes the place from the result', () => {
    expect(acceptPlace(result, ['w'])).toEqual({
      location_name: 'Kolkata, West Bengal, India', latitude: 22.5726, longitude: 88.3639,
      timezone: 'Asia/Kolkata', timezone_offset_hours: 6, timezone_description: 'Asia/Kolkata (IST)',
      utc_date: '1990-07-04', utc_time: '09:00:00', is_dst: false, warnings: ['w'],
    });
    expect(acceptPlace({ ...result, utc_offset_seconds: -18000 }).timezone_offset_hours).toBe(-5);
  });

  it("shows a birth's own mean time beside the place, picked or not, once", () => {
    const note = 'Before standard time the time zone database gives Europe/London the local mean time of London';
    const edinburgh: LocationResult = { ...result, timezone_id: 'Europe/London', timezone_abbr: 'LMT', mean_time_warning: note };
    expect(acceptPlace(edinburgh).warnings).toEqual([note]);
    expect(acceptPlace(edinburgh, [note]).warnings).toEqual([note]);
    expect(acceptPlace(edinburgh, ['w']).warnings).toEqual(['w', note]);
    expect(acceptPlace({ ...edinburgh, mean_time_warning: null }).warnings).toEqual([]);
  });

  it('builds the record from the form and the place, with the id only when editing', () => {
    const form = {
      name: '  Ann ', sex: 'female', date: '1990-07-04', time: '', timeUnknown: true,
      city: ' Kolkata ', countryCode: ' in ', favorite: true,
    };
    const record = buildSavedRecord(form, acceptPlace(result));
    expect(record).toEqual({
      name: 'Ann', sex: 'female', date: '1990-07-04', time: '12:00', timeUnknown: true, city: 'Kolkata',
      country: 'IN', latitude: 22.5726, longitude: 88.3639, timezone: 'Asia/Kolkata', favorite: true,
      utc_date: '1990-07-04', utc_time: '09:00:00',
    });
    expect(buildSavedRecord({ ...form, timeUnknown: false, time: '14:30' }, acceptPlace(result), 'id-1')).toMatchObject({
      id: 'id-1',
      time: '14:30',
    });
  });
});

describe('the place a stored record was saved with', () => {
  const record = {
    latitude: 51.5074, longitude: -0.1278, timezone: 'Europe/London', utc_date: '1990-07-04', utc_time: '14:30:00',
  };

  it.each([
    ['a whole place', {}, true],
    ['a UTC zone', { timezone: 'UTC' }, true],
    ['a time without seconds', { utc_time: '14:30' }, true],
    ['no UTC moment', { utc_date: undefined, utc_time: undefined }, false],
    ['an empty UTC time', { utc_time: '' }, false],
    ['an engine-style zone', { timezone: 'DT Zone 5' }, false],
    ['an offset as the zone', { timezone: '5W' }, false],
    ['a zone the webview does not know', { timezone: 'Mars/Olympus_Mons' }, false],
    ['coordinates as text', { latitude: '51.5' }, false],
    ['a latitude beyond the pole', { latitude: 91 }, false],
  ])('a record with %s keeps its place, or gives none', (_, change, kept) => {
    const place = storedPlace({ ...record, ...change });
    expect(place).toEqual(kept ? { ...record, ...change } : null);
  });

  it('stays good for the same place, date and time, whatever the case of the code or blanks around the city', () => {
    const saved = resolvedFor('London', 'GB', '1990-07-04', '15:30');
    expect(sameResolution(saved, resolvedFor(' London ', 'gb', '1990-07-04', '15:30'))).toBe(true);
    for (const changed of [
      resolvedFor('Londonderry', 'GB', '1990-07-04', '15:30'),
      resolvedFor('London', 'CA', '1990-07-04', '15:30'),
      resolvedFor('London', 'GB', '1990-07-05', '15:30'),
      resolvedFor('London', 'GB', '1990-07-04', '15:31'),
    ]) {
      expect(sameResolution(saved, changed)).toBe(false);
    }
  });
});
