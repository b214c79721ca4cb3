import { describe, expect, it, vi } from 'vitest';
import {
  formatShortDate,
  legacyAlertText,
  locationText,
  needsTimezoneUpdate,
  pageText,
  shortenText,
  summaryText,
  tablePage,
  matchesSearch,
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

describe('tablePage', () => {
  const people = Array.from({ length: 120 }, (_, i) => ({
    name: i === 117 ? 'Zoë Quinn' : `Person ${i}`,
    city: i === 3 ? 'Reykjavík' : 'Boston',
    country: i === 3 ? 'IS' : 'US',
  }));

  it.each([
    // search, page asked, page shown, pages, found, first, last, names on the page
    ['', 0, 0, 3, 120, 1, 50, ['Person 0', 'Person 49']],
    ['', 2, 2, 3, 120, 101, 120, ['Person 100', 'Person 119']],
    // A page past the end (the list shrank under it) shows the last one.
    ['', 9, 2, 3, 120, 101, 120, ['Person 100', 'Person 119']],
    ['', -1, 0, 3, 120, 1, 50, ['Person 0', 'Person 49']],
    // Someone far down the list is found from the first page, in any case, by name or place.
    ['zoË', 0, 0, 1, 1, 1, 1, ['Zoë Quinn', 'Zoë Quinn']],
    ['reykjavík is', 0, 0, 1, 1, 1, 1, ['Person 3', 'Person 3']],
    ['  person   11 ', 0, 0, 1, 10, 1, 10, ['Person 11', 'Person 119']],
    ['nobody', 0, 0, 1, 0, 0, 0, []],
  ] as const)('search %j, page %i', (search, asked, page, pages, found, first, last, ends) => {
    const p = tablePage(people, search, asked);
    expect({ page: p.page, pages: p.pages, found: p.found, first: p.first, last: p.last }).toEqual({
      page,
      pages,
      found,
      first,
      last,
    });
    expect(p.rows.length).toBe(last === 0 ? 0 : last - first + 1);
    expect(p.rows.length === 0 ? [] : [p.rows[0].name, p.rows[p.rows.length - 1].name]).toEqual(ends);
  });

  // A user in a Turkish locale, whose own case rules would make "Isabel" "ısabel".
  const turkishCase = () => {
    const own = String.prototype.toLocaleLowerCase;
    return vi.spyOn(String.prototype, 'toLocaleLowerCase').mockImplementation(function (this: string) {
      return own.call(this, 'tr');
    });
  };

  it.each([
    // search, name, city, found
    ['zolc', 'Żółć Nowak', 'Kraków', true],
    ['krakow', 'Ann', 'Kraków', true],
    ['gdansk', 'Ann', 'Gdańsk', true],
    ['GDAŃSK', 'Ann', 'gdansk', true],
    ['ilkay', 'İlkay Şahin', 'İzmir', true],
    ['İLKAY sahin', 'ilkay şahin', 'Izmir', true],
    ['isabel', 'Isabel Ortiz', 'Madrid', true],
    ['ISABEL', 'isabel ortiz', 'Madrid', true],
    ['soren', 'Søren Ødegaard', 'Tromsø', true],
    ['strasse', 'Ann', 'Hauptstraße', true],
    ['dorde', 'Đorđe', 'Niš', true],
    ['aeron', 'Æron', 'Reykjavík', true],
    ['zolw', 'Żółć Nowak', 'Kraków', false],
  ] as const)('search %j against %j of %j is %j, in any locale', (search, name, city, found) => {
    expect(matchesSearch({ name, city, country: 'XX' }, search)).toBe(found);
    const spy = turkishCase();
    try {
      expect(matchesSearch({ name, city, country: 'XX' }, search)).toBe(found);
    } finally {
      spy.mockRestore();
    }
  });

  it('words the page and a search that finds nobody', () => {
    expect(pageText(tablePage(people, '', 1), '')).toBe('Rows 51–100 of 120');
    expect(pageText(tablePage(people, ' Nobody ', 0), ' Nobody ')).toBe('No one matches "Nobody"');
  });
});
