import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type Args } from '$lib/platform/testing/fakeShell';
import { AstrologServiceError, resetRemoteEngineSettingSource } from '$lib/services/astrologService';
import { getWeeklyPlanner } from './weeklyPlannerService';

const COMMAND = 'get_weekly_planner';

// A person as the people store keeps it.
const ann = {
  id: 'a1', name: 'Ann', sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: true, city: 'London',
  country: 'GB', latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Asia/Tokyo',
  utc_date: '1990-07-04', utc_time: '13:30', created_at: 'c', updated_at: 'u',
};

function shell(answer: (args: Args) => unknown = () => 'WEEK') {
  return installFakeShell({ files: { 'settings.json': {} }, commands: { [COMMAND]: answer } });
}

beforeEach(() => resetRemoteEngineSettingSource());
afterEach(() => vi.restoreAllMocks());

describe('getWeeklyPlanner', () => {
  it("sends the start date, the person's birth record and display zone", async () => {
    const fake = shell();
    expect(await getWeeklyPlanner('2024-03-10', ann)).toBe('WEEK');
    expect(fake.calls(COMMAND)).toEqual([{
      startDate: '2024-03-10',
      birthData: {
        name: 'Ann', date: '1990-07-04', time: '14:30:00',
        location: { name: 'London, GB', latitude: 51.5, longitude: -0.1167, elevation: null },
        time_unknown: true, timezone: 'Europe/London', utc_date: '1990-07-04', utc_time: '13:30',
      },
      displayTimezone: 'Asia/Tokyo',
    }]);
  });

  it.each([
    ['no person', null, { startDate: '2024-03-10', displayTimezone: null }],
    ['a person without a display zone', { ...ann, display_timezone: '' }, { startDate: '2024-03-10', displayTimezone: null }],
  ])('with %s sends a null zone (and no birthData key without a person)', async (_, person, expected) => {
    const fake = shell();
    await getWeeklyPlanner('2024-03-10', person);
    expect(fake.calls(COMMAND)[0]).toMatchObject(expected);
    expect('birthData' in fake.calls(COMMAND)[0]).toBe(person !== null);
  });

  it.each([
    ['a native failure text', () => { throw 'Critical command failures - cannot generate weekly planner'; }, 'Unknown error'],
    ['an empty answer', () => '', 'Empty response from Weekly Planner calculation'],
    ['an answer that is no text', () => ({ week: [] }), 'Invalid response from Weekly Planner calculation'],
  ])('fails on %s instead of reporting an empty week', async (_, answer, message) => {
    shell(answer);
    const err = await getWeeklyPlanner('2024-03-10', ann).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(AstrologServiceError);
    expect((err as AstrologServiceError).message).toBe(message);
  });

  it('refuses a date that is not YYYY-MM-DD without asking the native side', async () => {
    const fake = shell();
    const err = await getWeeklyPlanner('10/03/2024', ann).catch((e: unknown) => e);
    expect((err as Error).message).toBe('Start date must be in YYYY-MM-DD format');
    expect(fake.calls(COMMAND)).toEqual([]);
  });
});
