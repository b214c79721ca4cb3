import { describe, expect, it } from 'vitest';
import { typedNumber } from './typedNumber';

const HOURS = ['', ...Array.from({ length: 12 }, (_, i) => String(i + 1))];
const MINUTES = ['', ...Array.from({ length: 60 }, (_, i) => String(i).padStart(2, '0'))];

/** The entry chosen after each digit of `keys` typed in a row. */
function typeRun(keys: string, options: string[]): (string | null)[] {
  let run = '';
  return [...keys].map((k) => {
    const next = typedNumber(run, k, options);
    run = next.run;
    return next.value;
  });
}

describe('typedNumber', () => {
  it.each([
    ['11', HOURS, ['1', '11']],
    ['12', HOURS, ['1', '12']],
    ['10', HOURS, ['1', '10']],
    ['9', HOURS, ['9']],
    ['01', HOURS, [null, '1']],
    ['13', HOURS, ['1', '3']], // no hour 13: the 3 starts again
    ['112', HOURS, ['1', '11', '2']],
    ['00', MINUTES, ['00', '00']],
    ['22', MINUTES, ['02', '22']],
    ['45', MINUTES, ['04', '45']],
    ['60', MINUTES, ['06', '00']],
  ])('typing %s in its list', (keys, options, chosen) => {
    expect(typeRun(keys, options)).toEqual(chosen);
  });
});
