import { describe, expect, it } from 'vitest';
import {
  formatShortDate,
  legacyAlertText,
  locationText,
  needsTimezoneUpdate,
  shortenText,
  summaryText,
} from './managementText';

describe('shortenText', () => {
  it.each([
    ['a'.repeat(22), 'a'.repeat(22)],
    ['b'.repeat(23), `${'b'.repeat(19)}...`],
    ['', ''],
    [`${'é'.repeat(21)}😀`, `${'é'.repeat(21)}😀`],
    [`${'x'.repeat(18)}😀😀😀😀😀`, `${'x'.repeat(18)}😀...`],
  ])('%j → %j', (input, shown) => {
    expect(shortenText(input)).toBe(shown);
  });

  it('shortens a place made of city and country the same way', () => {
    expect(shortenText(locationText('San Francisco Bay', 'US'))).toBe('San Francisco Bay, US');
    expect(shortenText(locationText('Llanfairpwllgwyngyll', 'GB'))).toBe('Llanfairpwllgwyngyl...');
  });
});

describe('formatShortDate', () => {
  it.each([
    ['1990-05-15', 'May 15, 1990'],
    ['2000-01-01', 'Jan 1, 2000'],
    ['1969-12-31', 'Dec 31, 1969'],
    ['0999-09-09', 'Sep 9, 999'],
    ['1990-13-01', '1990-13-01'],
    ['not a date', 'not a date'],
  ])('%s → %s', (date, shown) => {
    expect(formatShortDate(date)).toBe(shown);
  });
});

describe('counts', () => {
  it.each([
    [1, '1 record has legacy timezone format that can be updated to use the new IANA timezone database for improved accuracy.'],
    [2, '2 records have legacy timezone formats that can be updated to use the new IANA timezone database for improved accuracy.'],
  ])('alert for %i', (n, text) => {
    expect(legacyAlertText(n)).toBe(text);
  });

  it.each([
    [0, 'Showing 0 records'],
    [1, 'Showing 1 record'],
    [5, 'Showing 5 records'],
  ])('summary for %i', (n, text) => {
    expect(summaryText(n)).toBe(text);
  });
});

describe('needsTimezoneUpdate', () => {
  it.each([
    [undefined, true, true],
    ['', false, true],
    ['Europe/Paris', false, false],
    ['DT Zone 5', true, true],
    // the native check failed: the local rule decides
    ['DT Zone 5', null, true],
    ['5W', null, true],
    ['UTC', null, false],
    ['GMT', null, false],
    ['America/New_York', null, false],
  ])('zone %j with answer %j → %j', (zone, answer, needed) => {
    expect(needsTimezoneUpdate(zone, answer)).toBe(needed);
  });
});
