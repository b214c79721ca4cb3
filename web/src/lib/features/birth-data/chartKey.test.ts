import { describe, expect, it } from 'vitest';
import { chartKey } from './chartKey';

const ada = {
  id: 'a', name: 'Ada', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', utc_date: '1990-07-04', utc_time: '13:30',
  favorite: false, updated_at: 'u1', display_timezone: 'Europe/London',
};

describe('chartKey', () => {
  it.each([
    ['another birth minute', { time: '14:31', utc_time: '13:31' }],
    ['another UTC moment alone', { utc_time: '12:30' }],
    ['another place', { latitude: 48.85, longitude: 2.35, city: 'Paris' }],
    ['the time now unknown', { timeUnknown: true }],
    ['another record of the same chart', { id: 'b' }],
  ])('%s is another chart', (_, change) => {
    expect(chartKey({ ...ada, ...change })).not.toBe(chartKey(ada));
  });

  it.each([
    ['a favourite mark', { favorite: true }],
    ['a save time', { updated_at: 'u2' }],
    // The display zone is watched by the pages on its own.
    ['a display zone', { display_timezone: 'Asia/Tokyo' }],
  ])('%s is the same chart', (_, change) => {
    expect(chartKey({ ...ada, ...change })).toBe(chartKey(ada));
  });

  it('has no key without a record', () => {
    expect(chartKey(null)).toBeNull();
  });
});
