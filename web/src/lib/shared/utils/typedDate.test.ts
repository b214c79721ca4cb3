import { describe, expect, it } from 'vitest';
import { readTypedDate, showTypedDate, WHOLE_DATE_MESSAGE } from './typedDate';

describe('readTypedDate', () => {
  it.each([
    // The digits alone, with separators, padded or not: month, day, year.
    ['03202027', '2027-03-20'],
    ['3/20/2027', '2027-03-20'],
    ['03-20-2027', '2027-03-20'],
    ['03.20.2027', '2027-03-20'],
    [' 3 / 2 / 2027 ', '2027-03-02'],
    ['12/31/2399', '2399-12-31'],
    ['01/01/1800', '1800-01-01'],
    ['02/29/2024', '2024-02-29'],
    // The form the reports and scripts write.
    ['2027-03-20', '2027-03-20'],
  ])('reads %j as %s', (text, date) => {
    expect(readTypedDate(text)).toEqual({ date });
  });

  it.each([
    // Not a whole date: nothing is guessed.
    ['', WHOLE_DATE_MESSAGE],
    ['0320', WHOLE_DATE_MESSAGE],
    ['3202027', WHOLE_DATE_MESSAGE],
    ['03/20', WHOLE_DATE_MESSAGE],
    ['03/20/27', WHOLE_DATE_MESSAGE],
    ['032020271', WHOLE_DATE_MESSAGE],
    ['March 20, 2027', WHOLE_DATE_MESSAGE],
    ['20/03/2027x', WHOLE_DATE_MESSAGE],
    // Whole, but no such day, or outside the years the reports accept.
    ['02/30/2027', 'February 2027 has 28 days'],
    ['02/29/2100', 'February 2100 has 28 days'],
    ['04/31/2027', 'April 2027 has 30 days'],
    ['00/10/2027', 'Month must be between 1 and 12'],
    ['13/10/2027', 'Month must be between 1 and 12'],
    ['03/00/2027', 'Day must be between 1 and 31'],
    ['12/31/1799', 'Year must be between 1800 and 2399'],
    ['01/01/2400', 'Year must be between 1800 and 2399'],
  ])('refuses %j: %s', (text, problem) => {
    expect(readTypedDate(text)).toEqual({ problem });
  });
});

describe('showTypedDate', () => {
  it('shows a day in the order it is typed, and reads back to the same day', () => {
    for (const date of ['2027-03-20', '1800-01-01', '2399-12-31']) {
      expect(readTypedDate(showTypedDate(date))).toEqual({ date });
    }
    expect(showTypedDate('2027-03-05')).toBe('03/05/2027');
  });
});
