import { describe, expect, it } from 'vitest';
import {
  dateProblem,
  daysInMonth,
  expandYearOnLeave,
  fieldsFromValue,
  formatFriendlyDate,
  formatIsoDate,
  padOnLeave,
  typeDay,
  typeMonth,
  typeYear,
  validateDate,
} from './dateInput';

describe('daysInMonth', () => {
  it.each([
    [2023, 2, 28],
    [2024, 2, 29],
    [1900, 2, 28],
    [2000, 2, 29],
    [1799, 2, 29], // too early: judged as 2000
    [NaN, 2, 29],
    [2023, 4, 30],
    [2023, 12, 31],
    [2023, 13, 31],
    [2023, 0, 31],
    [2023, NaN, 31],
  ])('year %s month %s has %i days', (y, m, days) => {
    expect(daysInMonth(y, m)).toBe(days);
  });
});

describe('typing', () => {
  it.each([
    ['19a8', '198', false],
    ['1985', '1985', true],
    ['19856', '1985', true],
    ['', '', false],
  ])('year %j keeps %j (advance %s)', (raw, text, advance) => {
    expect(typeYear(raw)).toEqual({ text, advance });
  });

  it.each([
    ['3', '3', true],
    ['9', '9', true],
    ['0', '0', false],
    ['1', '1', false],
    ['15', '15', true], // kept as typed: the date check says what is wrong with it
    ['11', '11', true],
    ['00', '00', true],
    ['x7', '7', true],
    ['123', '12', true],
  ])('month %j keeps %j (advance %s)', (raw, text, advance) => {
    expect(typeMonth(raw)).toEqual({ text, advance });
  });

  it.each([
    ['4', '4', true],
    ['3', '3', false],
    ['0', '0', false],
    ['31', '31', false], // even in February: kept as typed, refused by the date check
    ['00', '00', false],
    ['2a9', '29', false],
    ['315', '31', false],
  ])('day %j keeps %j (leave %s)', (raw, text, advance) => {
    expect(typeDay(raw)).toEqual({ text, advance });
  });
});

describe('leaving a field', () => {
  it.each([
    ['3', '03'],
    ['0', '0'],
    ['12', '12'],
    ['', ''],
  ])('month/day %j becomes %j', (text, padded) => {
    expect(padOnLeave(text)).toBe(padded);
  });

  it.each([
    ['85', '1985'],
    ['5', '5'],
    ['198', '198'],
    ['2024', '2024'],
  ])('year %j becomes %j', (text, expanded) => {
    expect(expandYearOnLeave(text)).toBe(expanded);
  });
});

describe('validateDate', () => {
  it.each([
    ['2024', '2', '29', { complete: true, valid: true }],
    ['2023', '02', '29', { complete: true, valid: false, dayError: true }],
    ['1799', '03', '05', { complete: true, valid: false, yearError: true }],
    ['2400', '03', '05', { complete: true, valid: false, yearError: true }],
    ['2024', '13', '05', { complete: true, valid: false, monthError: true }],
    ['2024', '00', '00', { complete: true, valid: false, monthError: true, dayError: true }],
    ['198', '03', '05', { complete: false, valid: false }],
    ['1985', '', '05', { complete: false, valid: false }],
  ])('%s-%s-%s', (y, m, d, expected) => {
    const result = validateDate(y, m, d, 1800, 2399);
    expect(result).toEqual({ yearError: false, monthError: false, dayError: false, ...expected });
  });
});

describe('dateProblem', () => {
  it.each([
    ['1990', '02', '31', 'February 1990 has 28 days'],
    ['2024', '02', '30', 'February 2024 has 29 days'],
    ['1900', '02', '29', 'February 1900 has 28 days'],
    ['2023', '04', '31', 'April 2023 has 30 days'],
    ['2023', '4', '0', 'Day must be between 1 and 30'],
    ['2023', '13', '05', 'Month must be between 1 and 12'],
    ['2023', '00', '00', 'Month must be between 1 and 12'],
    ['1799', '02', '30', 'Year must be between 1800 and 2399'],
    ['2024', '02', '29', null],
    ['1990', '02', '3', null], // a valid day 3
    ['199', '02', '31', null], // not complete yet
  ])('%s-%s-%s: %s', (y, m, d, expected) => {
    expect(dateProblem(y, m, d, 1800, 2399)).toBe(expected);
  });
});

describe('formatting and reading values', () => {
  it('formats both forms of a date', () => {
    expect(formatIsoDate('1990', '3', '5')).toBe('1990-03-05');
    expect(formatFriendlyDate('1990', '03', '05')).toBe('Mar 5, 1990');
    expect(formatFriendlyDate('2024', '12', '31')).toBe('Dec 31, 2024');
  });

  it.each([
    ['2024-03-05', ['2024', '03', '05']],
    ['', ['', '', '']],
    ['2024-3', null],
    ['20240305', null],
    ['2024-03-05-01', null],
  ])('value %j gives fields %j', (value, fields) => {
    expect(fieldsFromValue(value)).toEqual(fields);
  });
});
