import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  AstrologServiceError,
  astrologService as svc,
  buildChartOptions,
  buildRemoteBody,
  executeWithState,
  lastError,
  resetRemoteEngineSettingSource,
  transformBirthData,
  type PersonRecord,
} from './astrologService';
import { installFakeShell } from '$lib/platform/testing/fakeShell';

type Handler = (args: Record<string, unknown>) => unknown;
interface HttpCall { url: string; method: string; headers: Record<string, string>; body: string }

// A fake window shell: native commands, the settings file and the HTTP plugin.
function fakeShell(opts: {
  commands?: Record<string, Handler>;
  remote?: boolean | 'unreadable';
  http?: (call: HttpCall) => unknown;
} = {}) {
  const http: HttpCall[] = [];
  const remote = opts.remote === undefined || opts.remote === 'unreadable' ? {} : { 'engine.useRemoteEngine': opts.remote };
  const shell = installFakeShell({
    files: { 'settings.json': remote },
    openError: opts.remote === 'unreadable' ? 'store unavailable' : undefined,
    commands: {
      ...opts.commands,
      'plugin:http|fetch': (args: Record<string, unknown>) => {
        const call = args as unknown as HttpCall;
        http.push(call);
        if (!opts.http) throw 'no remote engine in this test';
        return opts.http(call);
      },
    },
  });
  return { invoke: shell.invoke, http, commandCalls: shell.calls };
}

const ada: PersonRecord = {
  name: 'Ada',
  date: '1990-05-17',
  time: '09:30',
  city: 'Boston',
  country: 'US',
  latitude: 42.36,
  longitude: -71.06,
  timezone: 'America/New_York',
  display_timezone: 'Europe/Paris',
  utc_date: '1990-05-17',
  utc_time: '13:30',
};

async function failure(p: Promise<unknown>): Promise<AstrologServiceError> {
  try {
    await p;
  } catch (e) {
    expect(e).toBeInstanceOf(AstrologServiceError);
    return e as AstrologServiceError;
  }
  throw new Error('expected a failure');
}

beforeEach(() => {
  svc.clearError();
  resetRemoteEngineSettingSource();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('argument checks', () => {
  const noon = '12:00';
  it.each([
    ['getNatalChartView', () => svc.getNatalChartView({ ...ada, date: '' }), 'Date, latitude, and longitude are required for natal chart calculation'],
    ['getNatalChartView', () => svc.getNatalChartView({ ...ada, latitude: undefined }), 'Date, latitude, and longitude are required for natal chart calculation'],
    ['getNatalChartView', () => svc.getNatalChartView({ ...ada, longitude: null }), 'Date, latitude, and longitude are required for natal chart calculation'],
    ['getRelationshipChartView', () => svc.getRelationshipChartView(ada, null as unknown as PersonRecord), 'Two birth data records are required for relationship chart calculation'],
    ['getDailyPlanningView', () => svc.getDailyPlanningView(null as unknown as PersonRecord, '2025-01-02'), 'Birth data is required for Daily Planning view'],
    ['getDailyPlanningView', () => svc.getDailyPlanningView(ada, '2025-1-02'), 'Date must be in YYYY-MM-DD format'],
    ['getWeeklyPlanner', () => svc.getWeeklyPlanner('02/01/2025', ada), 'Start date must be in YYYY-MM-DD format'],
    // Days outside the years the ephemeris covers, in the native side's words.
    ['getDailyPlanningView', () => svc.getDailyPlanningView(ada, '1799-12-31'), 'Date must be between 1800 and 2399, got 1799'],
    ['getDailyPlanningView', () => svc.getDailyPlanningView(ada, '9999-01-01'), 'Date must be between 1800 and 2399, got 9999'],
    ['getWeeklyPlanner', () => svc.getWeeklyPlanner('2400-01-01', ada), 'Date must be between 1800 and 2399, got 2400'],
    ['getWeeklyPlanner', () => svc.getWeeklyPlanner('3000-06-15'), 'Date must be between 1800 and 2399, got 3000'],
    ['resolveBirthLocation', () => svc.resolveBirthLocation('   ', 'US', '1990-05-17', noon), 'City name is required'],
    ['resolveBirthLocation', () => svc.resolveBirthLocation('Boston', 'US', '1990-05-17T00', noon), 'Date must be in YYYY-MM-DD format'],
    ['resolveBirthLocation', () => svc.resolveBirthLocation('Boston', 'US', '1990-05-17', '9:30'), 'Time must be in HH:MM format'],
  ])('%s refuses with "%s"', async (operation, call, message) => {
    const { invoke } = fakeShell();
    const err = await failure(call());
    expect(err.message).toBe(message);
    expect(err.operation).toBe(operation);
    expect(get(lastError)).toBe(err);
    // A failed check never reaches a command.
    expect(invoke.mock.calls.filter(([c]) => !String(c).startsWith('plugin:'))).toEqual([]);
  });

  it.each([
    ['getHomeView', () => svc.getHomeView(), 'calculate_home_view', 'Invalid response from Home view calculation'],
    ['getNatalChartView', () => svc.getNatalChartView(ada), 'calculate_personality_view', 'Invalid response from Natal Chart view calculation'],
    ['getRelationshipChartView', () => svc.getRelationshipChartView(ada, ada), 'calculate_relationship_chart_view', 'Invalid response from Relationship Chart view calculation'],
    ['getDailyPlanningView', () => svc.getDailyPlanningView(ada, '2025-01-02'), 'calculate_daily_planning_view', 'Invalid response from Daily Planning view calculation'],
    ['getWeeklyPlanner', () => svc.getWeeklyPlanner('2025-01-06'), 'get_weekly_planner', 'Invalid response from Weekly Planner calculation'],
  ])('%s refuses a result that is not a text', async (_op, call, command, message) => {
    fakeShell({ commands: { [command]: () => ({ report: 'x' }) } });
    expect((await failure(call())).message).toBe(message);
  });

  it('accepts only "healthy" from the health check', async () => {
    fakeShell({ commands: { health_check: () => 'healthy' } });
    await expect(svc.healthCheck()).resolves.toBe('healthy');
    fakeShell({ commands: { health_check: () => 'degraded' } });
    expect((await failure(svc.healthCheck())).message).toBe('Unexpected health check response: degraded');
  });
});

describe('commands and their arguments', () => {
  it('sends the converted person and options to the natal and relationship commands', async () => {
    const shell = fakeShell({
      commands: { calculate_personality_view: () => 'natal', calculate_relationship_chart_view: () => 'synastry' },
    });
    await expect(svc.getNatalChartView(ada, { houseSystem: 'Koch', includeMinorObjects: false })).resolves.toBe('natal');
    await expect(svc.getRelationshipChartView(ada, { ...ada, name: 'Bo' })).resolves.toBe('synastry');
    const [natal] = shell.commandCalls('calculate_personality_view');
    expect(natal).toEqual({
      birthData: transformBirthData(ada),
      options: buildChartOptions({ houseSystem: 'Koch', includeMinorObjects: false }),
    });
    const [rel] = shell.commandCalls('calculate_relationship_chart_view') as Array<Record<string, { name: string }>>;
    expect([rel.birthData.name, rel.birthData2.name]).toEqual(['Ada', 'Bo']);
  });

  it('forces aspects and midpoints off for the home view', async () => {
    const shell = fakeShell({ commands: { calculate_home_view: () => 'home' } });
    await svc.getHomeView({ includeAspects: true, includeMidpoints: true, houseSystem: 'Whole Sign' });
    const [args] = shell.commandCalls('calculate_home_view') as Array<{ options: Record<string, unknown> }>;
    expect(args.options).toMatchObject({ include_aspects: false, include_midpoints: false, house_system: 'Whole Sign' });
  });

  it('gives the daily and weekly commands the display zone, or null without one', async () => {
    const shell = fakeShell({ commands: { calculate_daily_planning_view: () => 'day', get_weekly_planner: () => 'week' } });
    const noZone = { ...ada, display_timezone: undefined };
    await svc.getDailyPlanningView(ada, '2025-01-02', { includeMinorObjects: false });
    await svc.getDailyPlanningView(noZone, '2025-01-02');
    await svc.getWeeklyPlanner('2025-01-06', noZone);
    await svc.getWeeklyPlanner('2025-01-06');
    const daily = shell.commandCalls('calculate_daily_planning_view');
    expect(daily[0]).toMatchObject({ date: '2025-01-02', includeMinorObjects: false, displayTimezone: 'Europe/Paris' });
    expect(daily[1]).toMatchObject({ includeMinorObjects: true, displayTimezone: null });
    const weekly = shell.commandCalls('get_weekly_planner');
    expect(weekly[0]).toEqual({ startDate: '2025-01-06', birthData: transformBirthData(noZone), displayTimezone: null });
    // Without a person there is no birthData key at all.
    expect(weekly[1]).toEqual({ startDate: '2025-01-06', displayTimezone: null });
  });

  it('trims the city and upper-cases the country code, sending an empty one as null', async () => {
    const shell = fakeShell({ commands: { resolve_birth_location: () => ({ latitude: 1 }) } });
    await expect(svc.resolveBirthLocation('  Boston ', ' us ', '1990-05-17', '09:30')).resolves.toEqual({ latitude: 1 });
    await svc.resolveBirthLocation('Paris', '  ', '1990-05-17', '09:30');
    expect(shell.commandCalls('resolve_birth_location')).toEqual([
      { city: 'Boston', country: 'US', localDate: '1990-05-17', localTime: '09:30' },
      { city: 'Paris', country: null, localDate: '1990-05-17', localTime: '09:30' },
    ]);
  });
});

describe('record conversion', () => {
  it.each([
    ['09:30', '09:30:00'],
    ['9:30', '9:30:00'],
    ['09:30:15', '09:30:15'],
    ['', '12:00:00'],
    [undefined, '12:00:00'],
    ['1:2:3:4', '12:00:00'],
    ['0930', '12:00:00'],
  ])('time %j is sent as %j', (time, sent) => {
    expect(transformBirthData({ ...ada, time }).time).toBe(sent);
  });

  it('fills the defaults of a bare record', () => {
    expect(transformBirthData({ date: '2000-01-01', latitude: 1, longitude: 2 })).toEqual({
      name: 'Unknown',
      date: '2000-01-01',
      time: '12:00:00',
      location: { name: 'Unknown, Unknown', latitude: 1, longitude: 2, elevation: null },
      time_unknown: false,
      timezone: '0',
      utc_date: null,
      utc_time: null,
    });
  });

  it('prefers the nested location and the newer spellings', () => {
    const converted = transformBirthData({
      ...ada,
      location: { name: 'Boston, MA', latitude: 42.4, longitude: -71.1, elevation: 43 },
      timeUnknown: true,
      time_unknown: false,
      utc_date: undefined,
      utcDate: '1990-05-18',
      utc_time: undefined,
      utcTime: '01:00',
    });
    expect(converted.location).toEqual({ name: 'Boston, MA', latitude: 42.4, longitude: -71.1, elevation: 43 });
    expect([converted.time_unknown, converted.utc_date, converted.utc_time]).toEqual([true, '1990-05-18', '01:00']);
    expect(transformBirthData({ ...ada, time_unknown: true }).time_unknown).toBe(true);
  });

  it('builds chart options with the defaults, keeping minor objects unless exactly false', () => {
    const defaults = buildChartOptions();
    expect(defaults).toMatchObject({ house_system: 'Placidus', zodiac_system: 'Tropical', include_minor_objects: true, include_aspects: false, include_midpoints: false });
    expect(defaults.aspect_orbs).toEqual({ conjunction: 8, opposition: 8, square: 6, trine: 6, sextile: 4, inconjunct: 3, semisextile: 3, semisquare: 2, sesquiquadrate: 2, quintile: 2, biquintile: 2 });
    expect(buildChartOptions({ includeMinorObjects: false, aspectOrbs: { trine: 1 } })).toMatchObject({ include_minor_objects: false, aspect_orbs: { trine: 1 } });
  });
});

describe('zero coordinates are real places', () => {
  it('keeps a 0 inside the location instead of falling back to the record', () => {
    const converted = transformBirthData({ ...ada, location: { latitude: 0, longitude: 0 } });
    expect([converted.location.latitude, converted.location.longitude]).toEqual([0, 0]);
  });

  it.each([
    ['the equator', { latitude: 0, longitude: 32.58 }],
    ['the prime meridian', { latitude: 51.48, longitude: 0 }],
    ['both, nested', { location: { latitude: 0, longitude: 0 } }],
  ] as Array<[string, PersonRecord]>)('gives a natal chart for a person born on %s', async (_place, coords) => {
    const shell = fakeShell({ commands: { calculate_personality_view: () => 'natal' } });
    const record = { ...ada, latitude: undefined, longitude: undefined, ...coords };
    await expect(svc.getNatalChartView(record)).resolves.toBe('natal');
    const [args] = shell.commandCalls('calculate_personality_view') as Array<{ birthData: { location: Record<string, number> } }>;
    expect(args.birthData.location).toMatchObject(coords.location ?? coords);
  });
});

describe('executeWithState and lastError', () => {
  it('clears the error on entry, keeps it on failure, and lets clearError reset it', async () => {
    const seen: Array<AstrologServiceError | null> = [];
    const stop = lastError.subscribe((e) => seen.push(e));
    await expect(executeWithState(async () => 'fine', 'a')).resolves.toBe('fine');
    const err = await failure(executeWithState(async () => { throw new Error('engine crashed'); }, 'getWorldNewsData'));
    expect(get(lastError)).toBe(err);
    // Another view's calculation clears it as it starts.
    let during: AstrologServiceError | null | undefined;
    await executeWithState(async () => { during = get(lastError); }, 'other');
    expect(during).toBeNull();
    await failure(executeWithState(async () => { throw 'boom'; }, 'b'));
    svc.clearError();
    stop();
    expect(seen.map((e) => e?.operation ?? null)).toEqual([null, 'getWorldNewsData', null, 'b', null]);
  });

  it('fills the error value from the failure', async () => {
    const original = new Error('Process exited');
    const err = await failure(executeWithState(async () => { throw original; }, 'getNatalChartView'));
    expect(err).toMatchObject({
      name: 'AstrologServiceError',
      message: 'Process exited',
      userMessage: 'Calculation engine error. Please try again.',
      operation: 'getNatalChartView',
      originalError: original,
    });
    expect(err.timestamp).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });

  it.each([
    ['Validation failed: engine', 'Please check your birth data and try again.'],
    ['Process exited with code 1', 'Calculation engine error. Please try again.'],
    ['Remote ENGINE error: HTTP 500: Internal Server Error', 'Calculation engine error. Please try again.'],
    ['Remote engine connection failed. Check your internet connection.', 'Calculation engine error. Please try again.'],
    ['Binary missing', 'Calculation engine not found. Please reinstall.'],
    ['Location not found', 'Calculation engine not found. Please reinstall.'],
    ['Request timeout after 30 s', 'Calculation timed out. Please try again.'],
    // The native side's own sentence for a run stopped at its time limit.
    ['Calculation timed out. Please try again.', 'Calculation timed out. Please try again.'],
    ['VOC alert calculation timed out. Please try again.', 'Calculation timed out. Please try again.'],
    ['No location matched', 'Location not found. Please try a different search.'],
    ['Network unreachable', 'Network error. Please check your connection.'],
    ['Connection reset', 'Network error. Please check your connection.'],
    ['Start date must be in YYYY-MM-DD format', 'An unexpected error occurred. Please try again.'],
  ])('maps %j to %j', async (message, userMessage) => {
    expect((await failure(executeWithState(async () => { throw new Error(message); }, 'x'))).userMessage).toBe(userMessage);
  });

  it('reads a native time-out text as a time-out', async () => {
    fakeShell({ commands: { calculate_personality_view: () => { throw 'Calculation timed out. Please try again.'; } } });
    const err = await failure(svc.getNatalChartView(ada));
    expect(err.userMessage).toBe('Calculation timed out. Please try again.');
    expect(err.originalError).toBe('Calculation timed out. Please try again.');
  });

  it.each([
    'The ephemeris file sepl_18.se1 is damaged. Please reinstall the application to repair it.',
    'Ephemeris data files not found. Please reinstall the application.',
  ])('shows the native sentence for a missing or damaged data file as it is: %j', async (sentence) => {
    fakeShell({ commands: { calculate_personality_view: () => { throw sentence; } } });
    expect((await failure(svc.getNatalChartView(ada))).userMessage).toBe(sentence);
    // Behind a view's own prefix too.
    const prefixed = `Failed to initialize Astrolog engine: ${sentence}`;
    expect((await failure(executeWithState(async () => { throw new Error(prefixed); }, 'x'))).userMessage).toBe(sentence);
  });

  it('treats a plain failure text (a native command error) as having no message', async () => {
    fakeShell({ commands: { calculate_personality_view: () => { throw 'Validation: engine not found'; } } });
    const err = await failure(svc.getNatalChartView(ada));
    expect(err.message).toBe('Unknown error');
    expect(err.userMessage).toBe('An unexpected error occurred. Please try again.');
    expect(err.originalError).toBe('Validation: engine not found');
  });
});

describe('remote engine', () => {
  const okReply = (data: unknown) => ({ status: 200, ok: true, body: JSON.stringify({ ok: true, data }) });

  it('routes the chart views to the remote engine with the secret and snake_case bodies', async () => {
    vi.stubEnv('VITE_REMOTE_ENGINE_ORIGIN', 'http://127.0.0.1:9/');
    vi.stubEnv('VITE_REMOTE_ENGINE_SECRET', 's3cr3t');
    const shell = fakeShell({ remote: true, http: () => okReply('report') });
    const noZone = { ...ada, display_timezone: undefined };
    await expect(svc.getNatalChartView(ada)).resolves.toBe('report');
    await svc.getRelationshipChartView(ada, ada);
    await svc.getDailyPlanningView(noZone, '2025-01-02', { includeMinorObjects: false });
    await svc.getWeeklyPlanner('2025-01-06');
    expect(shell.http.map((c) => [c.method, c.url])).toEqual([
      ['POST', 'http://127.0.0.1:9/api/v1/chart/natal'],
      ['POST', 'http://127.0.0.1:9/api/v1/chart/relationship'],
      ['POST', 'http://127.0.0.1:9/api/v1/chart/daily-planner'],
      ['POST', 'http://127.0.0.1:9/api/v1/chart/weekly-planner'],
    ]);
    expect(shell.http[0].headers).toEqual({ 'Content-Type': 'application/json', 'X-Engine-Secret': 's3cr3t' });
    const bodies = shell.http.map((c) => JSON.parse(c.body));
    expect(bodies[0]).toEqual({ birth_data: transformBirthData(ada), options: buildChartOptions() });
    expect(Object.keys(bodies[1])).toEqual(['birth_data', 'birth_data_2', 'options']);
    expect(bodies[2]).toEqual({ birth_data: transformBirthData(noZone), date: '2025-01-02', display_timezone: null, include_minor_objects: false });
    expect(bodies[3]).toEqual({ start_date: '2025-01-06', birth_data: null, display_timezone: null });
    expect(shell.commandCalls('calculate_personality_view')).toEqual([]);
  });

  it('sends the home view the local wall clock and zone, and an empty secret by default', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 4, 5, 6, 7));
    const shell = fakeShell({ remote: true, http: () => okReply('home') });
    await svc.getHomeView();
    expect(shell.http[0].url).toBe('https://engine.larkspan.com/api/v1/chart/home');
    expect(shell.http[0].headers['X-Engine-Secret']).toBe('');
    const body = JSON.parse(shell.http[0].body);
    expect(body.datetime).toBe('2025-03-04T05:06:07');
    expect(body.timezone).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(body.options).toMatchObject({ include_aspects: false });
  });

  it.each([
    ['quarterly_planner', { birthData: { name: 'A' }, startMonth: 3, startYear: 2025, displayTimezone: '' }, { birth_data: { name: 'A' }, start_month: 3, start_year: 2025, display_timezone: null }],
    ['get_mercury_retrograde_year', {}, { year: null, display_timezone: null }],
    ['get_monthly_moon_voc_planner', { displayTimezone: 'UTC' }, { display_timezone: 'UTC' }],
    ['get_monthly_moon_voc_planner_formatted', { month: 2, year: 2026 }, { display_timezone: null, month: 2, year: 2026 }],
    ['calculate_world_news_data', { date: '2025-01-02', displayTimezone: 'Asia/Tokyo' }, { date: '2025-01-02', display_timezone: 'Asia/Tokyo' }],
  ])('builds the remote body of %s', (command, args, body) => {
    expect(buildRemoteBody(command, args)).toEqual(body);
  });

  it('keeps place lookups and health checks local, saying so on the console', async () => {
    const shell = fakeShell({ remote: true, commands: { resolve_birth_location: () => ({}), health_check: () => 'healthy' } });
    await svc.resolveBirthLocation('Boston', 'US', '1990-05-17', '09:30');
    await svc.healthCheck();
    expect(shell.http).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('resolve_birth_location'));
  });

  it.each([
    ['off', false],
    ['unreadable', 'unreadable' as const],
  ])('runs locally when the setting is %s', async (_label, remote) => {
    const shell = fakeShell({ remote, commands: { calculate_personality_view: () => 'local' } });
    await expect(svc.getNatalChartView(ada)).resolves.toBe('local');
    expect(shell.http).toEqual([]);
  });

  it.each([
    ['a 500 without JSON', { status: 500, body: '<html>oops</html>' }, 'Remote engine error: HTTP 500: Internal Server Error', 'Calculation engine error. Please try again.'],
    ['a 4xx with an error text', { status: 422, body: '{"error":"bad birth data"}' }, 'Remote engine error: bad birth data'],
    ['a 4xx with only a message', { status: 401, body: '{"error":"","message":"wrong secret"}' }, 'Remote engine error: wrong secret'],
    ['ok false with an error', { status: 200, body: '{"ok":false,"error":"ephemeris missing"}' }, 'Remote engine returned error: ephemeris missing'],
    ['ok false without an error', { status: 200, body: '{"ok":false}' }, 'Remote engine returned error: Unknown error'],
    ['a 2xx body that is not JSON', { status: 200, body: 'not json' }, /^Remote engine error: .+/],
    ['ok true without data', { status: 200, body: '{"ok":true}' }, 'Invalid response from Natal Chart view calculation'],
  ])('fails on %s', async (_case, reply, message, userMessage?: string) => {
    fakeShell({ remote: true, http: () => reply });
    const err = await failure(svc.getNatalChartView(ada));
    if (typeof message === 'string') expect(err.message).toBe(message);
    else expect(err.message).toMatch(message);
    if (userMessage) expect(err.userMessage).toBe(userMessage);
    expect(get(lastError)).toBe(err);
  });

  it.each([
    ['a transport failure mentioning fetch', new TypeError('Failed to fetch'), 'Remote engine connection failed. Check your internet connection.'],
    ['a failure with another message', new Error("Couldn't connect to server"), "Remote engine error: Couldn't connect to server"],
    ['a plain failure text', 'url not allowed on the configured scope', 'Remote engine error: url not allowed on the configured scope'],
  ])('turns %s into its message', async (_case, thrown, message) => {
    fakeShell({ remote: true, http: () => { throw thrown; } });
    expect((await failure(svc.getWeeklyPlanner('2025-01-06'))).message).toBe(message);
  });

  it('never puts the secret on the console or into an error', async () => {
    vi.stubEnv('VITE_REMOTE_ENGINE_SECRET', 'top-secret-value');
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeShell({ remote: true, http: () => ({ status: 403, body: '' }) });
    const err = await failure(svc.getNatalChartView(ada));
    const printed = JSON.stringify([log.mock.calls, error.mock.calls, (console.warn as ReturnType<typeof vi.fn>).mock.calls]);
    expect(`${err.message} ${err.userMessage} ${printed}`).not.toContain('top-secret-value');
  });
});
