import { describe, expect, it } from 'vitest';
import { COUNTRIES, COUNTRY_ALIASES, getCountryName, resolveCountryCode } from './countries';

describe('COUNTRIES', () => {
  it('holds the 249 assigned codes once each, as two upper-case letters in code order', () => {
    const codes = COUNTRIES.map((c) => c.code);
    expect(codes).toHaveLength(249);
    expect(new Set(codes).size).toBe(249);
    for (const code of codes) expect(code).toMatch(/^[A-Z]{2}$/);
    expect(codes).toEqual([...codes].sort());
    for (const c of COUNTRIES) expect(c.name.trim()).not.toBe('');
  });

  it('has aliases only for codes the table holds and that are not codes themselves', () => {
    for (const [alias, target] of Object.entries(COUNTRY_ALIASES)) {
      expect(getCountryName(target)).not.toBeNull();
      expect(COUNTRIES.some((c) => c.code === alias)).toBe(false);
    }
  });
});

describe('lookups', () => {
  it.each([
    ['uk', 'United Kingdom', 'GB'],
    ['GB', 'United Kingdom', 'GB'],
    ['ax', 'Åland Islands', 'AX'],
    ['Us', 'United States', 'US'],
    ['xx', null, null],
    ['', null, null],
    [' us', null, null], // no trimming here: callers trim
    ['USA', null, null],
  ])('%j: name %j, code %j', (input, name, code) => {
    expect(getCountryName(input)).toBe(name);
    expect(resolveCountryCode(input)).toBe(code);
  });
});
