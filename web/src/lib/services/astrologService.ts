// The command router of the chart views: it checks a view's arguments,
// turns the stored person into the commands' birth-data record, runs the
// command locally through the bridge or on the remote calculation engine,
// and gives every failure one of a few user messages through `lastError`.
import { writable, type Readable } from 'svelte/store';
import { invoke } from '$lib/platform/bridge';
import { Store } from '$lib/platform/store';
import { dateRangeProblem } from '$lib/shared/dateRange';
import { installationFailure, isEngineTimeout } from '$lib/shared/utils/failure';

// ---------------------------------------------------------------- errors

export type ErrorKind =
  | 'validation_error'
  | 'process_error'
  | 'binary_not_found'
  | 'timeout'
  | 'location_not_found'
  | 'network_error'
  | 'unknown_error';

export const ERROR_MAP: Readonly<Record<ErrorKind, string>> = {
  validation_error: 'Please check your birth data and try again.',
  process_error: 'Calculation engine error. Please try again.',
  binary_not_found: 'Calculation engine not found. Please reinstall.',
  timeout: 'Calculation timed out. Please try again.',
  location_not_found: 'Location not found. Please try a different search.',
  network_error: 'Network error. Please check your connection.',
  unknown_error: 'An unexpected error occurred. Please try again.',
};

export class AstrologServiceError extends Error {
  readonly userMessage: string;
  readonly operation: string;
  readonly originalError: unknown;
  readonly timestamp: string;

  constructor(message: string, userMessage: string, operation: string, originalError: unknown = null) {
    super(message);
    this.name = 'AstrologServiceError';
    this.userMessage = userMessage;
    this.operation = operation;
    this.originalError = originalError;
    this.timestamp = new Date().toISOString();
  }
}

/** The failure's own `message`; a native command's plain error text has none. */
function messageOf(failure: unknown): string | undefined {
  if (failure !== null && typeof failure === 'object' && 'message' in failure) {
    const m = (failure as { message: unknown }).message;
    if (typeof m === 'string' && m !== '') return m;
  }
  return undefined;
}

/** The kind of a failure text; the order matters ("location not found" is a missing binary). */
export function classifyError(message: string | undefined): ErrorKind {
  const text = (message ?? '').toLowerCase();
  if (text.includes('validation')) return 'validation_error';
  if (text.includes('process') || text.includes('engine')) return 'process_error';
  if (text.includes('binary') || text.includes('not found')) return 'binary_not_found';
  if (text.includes('timeout') || text.includes('timed out')) return 'timeout';
  if (text.includes('location')) return 'location_not_found';
  if (text.includes('network') || text.includes('connection')) return 'network_error';
  return 'unknown_error';
}

export function toServiceError(failure: unknown, operation: string): AstrologServiceError {
  const message = messageOf(failure);
  // A native command's plain text carries no message, but its time-out
  // sentence must still read as a time-out.
  const kind = classifyError(message);
  return new AstrologServiceError(
    message ?? 'Unknown error',
    installationFailure(failure) ?? ERROR_MAP[kind === 'unknown_error' && isEngineTimeout(failure) ? 'timeout' : kind],
    operation,
    failure ?? null,
  );
}

// ---------------------------------------------------------------- shared state

const lastErrorStore = writable<AstrologServiceError | null>(null);

/** The failure of the last wrapped calculation that failed; any call that starts clears it. */
export const lastError: Readable<AstrologServiceError | null> = { subscribe: lastErrorStore.subscribe };

export function clearError(): void {
  lastErrorStore.set(null);
}

/** Runs one calculation under the shared error value; failures come out as `AstrologServiceError`. */
export async function executeWithState<T>(operation: () => Promise<T>, operationName: string): Promise<T> {
  lastErrorStore.set(null);
  try {
    return await operation();
  } catch (failure) {
    const error = toServiceError(failure, operationName);
    lastErrorStore.set(error);
    throw error;
  }
}

// ---------------------------------------------------------------- records

/** A person as the people store keeps it; older records carry other spellings. */
export interface PersonRecord {
  name?: string;
  date?: string;
  time?: string;
  timeUnknown?: boolean;
  time_unknown?: boolean;
  city?: string;
  country?: string;
  latitude?: number | null;
  longitude?: number | null;
  location?: {
    name?: string;
    latitude?: number | null;
    longitude?: number | null;
    elevation?: number | null;
  } | null;
  timezone?: string;
  display_timezone?: string | null;
  utc_date?: string | null;
  utcDate?: string | null;
  utc_time?: string | null;
  utcTime?: string | null;
  [key: string]: unknown;
}

export interface BirthData {
  name: string;
  date: string | undefined;
  time: string;
  location: {
    name: string;
    latitude: number | null | undefined;
    longitude: number | null | undefined;
    elevation: number | null;
  };
  time_unknown: boolean;
  timezone: string;
  utc_date: string | null;
  utc_time: string | null;
}

export interface ChartOptionsInput {
  houseSystem?: string;
  zodiacSystem?: string;
  includeMinorObjects?: boolean;
  includeAspects?: boolean;
  includeMidpoints?: boolean;
  aspectOrbs?: Record<string, number>;
}

export interface ChartOptions {
  house_system: string;
  zodiac_system: string;
  include_minor_objects: boolean;
  include_aspects: boolean;
  include_midpoints: boolean;
  aspect_orbs: Record<string, number>;
}

const DEFAULT_ASPECT_ORBS: Readonly<Record<string, number>> = {
  conjunction: 8,
  opposition: 8,
  square: 6,
  trine: 6,
  sextile: 4,
  inconjunct: 3,
  semisextile: 3,
  semisquare: 2,
  sesquiquadrate: 2,
  quintile: 2,
  biquintile: 2,
};

/** Only an absent value is missing: 0 is the equator or the prime meridian. */
function given<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

/** The engine wants seconds; an unreadable time falls back to noon. */
function timeWithSeconds(time: unknown): string {
  if (typeof time !== 'string' || time === '') return '12:00:00';
  const parts = time.split(':').length;
  if (parts === 2) return `${time}:00`;
  if (parts === 3) return time;
  return '12:00:00';
}

export function transformBirthData(record: PersonRecord): BirthData {
  const loc = record.location ?? undefined;
  return {
    name: record.name || 'Unknown',
    date: record.date,
    time: timeWithSeconds(record.time),
    location: {
      name: loc?.name || `${record.city || 'Unknown'}, ${record.country || 'Unknown'}`,
      latitude: given(loc?.latitude) ? loc.latitude : record.latitude,
      longitude: given(loc?.longitude) ? loc.longitude : record.longitude,
      elevation: loc?.elevation ?? null,
    },
    time_unknown: record.timeUnknown ?? record.time_unknown ?? false,
    timezone: record.timezone || '0',
    utc_date: record.utc_date || record.utcDate || null,
    utc_time: record.utc_time || record.utcTime || null,
  };
}

export function buildChartOptions(options: ChartOptionsInput = {}): ChartOptions {
  return {
    house_system: options.houseSystem || 'Placidus',
    zodiac_system: options.zodiacSystem || 'Tropical',
    include_minor_objects: options.includeMinorObjects !== false,
    include_aspects: options.includeAspects ?? false,
    include_midpoints: options.includeMidpoints ?? false,
    aspect_orbs: options.aspectOrbs ?? { ...DEFAULT_ASPECT_ORBS },
  };
}

// ---------------------------------------------------------------- remote engine

export const COMMAND_TO_ENGINE: Readonly<Record<string, string>> = {
  calculate_home_view: '/api/v1/chart/home',
  calculate_personality_view: '/api/v1/chart/natal',
  calculate_relationship_chart_view: '/api/v1/chart/relationship',
  calculate_daily_planning_view: '/api/v1/chart/daily-planner',
  get_weekly_planner: '/api/v1/chart/weekly-planner',
  quarterly_planner: '/api/v1/chart/quarterly-planner',
  travel_planner: '/api/v1/chart/travel-planner',
  get_mercury_retrograde_year: '/api/v1/chart/mercury-retro',
  get_monthly_moon_voc_planner: '/api/v1/chart/moon-voc',
  get_monthly_moon_voc_planner_formatted: '/api/v1/chart/moon-voc',
  calculate_bitcoin_news_data: '/api/v1/chart/bitcoin-news',
  calculate_world_news_data: '/api/v1/chart/world-news',
};

// Must match the native build's NIMBREL_REMOTE_ENGINE_ORIGIN, which admits
// the origin to the HTTP plugin's scope.
const DEFAULT_REMOTE_ENGINE_ORIGIN = 'https://engine.larkspan.com';

/** The remote engine's origin, without a trailing "/"; read at each call so tests can change it. */
export function remoteEngineBaseUrl(): string {
  const configured = import.meta.env.VITE_REMOTE_ENGINE_ORIGIN as string | undefined;
  return (configured || DEFAULT_REMOTE_ENGINE_ORIGIN).replace(/\/+$/, '');
}

// The secret is a build setting only; it is sent in a header and never
// written to the console or into an error text.
function engineSecret(): string {
  return (import.meta.env.VITE_REMOTE_ENGINE_SECRET as string | undefined) ?? '';
}

const REASON_PHRASES: Readonly<Record<number, string>> = {
  400: 'Bad Request',
  401: 'Unauthorized',
  403: 'Forbidden',
  404: 'Not Found',
  405: 'Method Not Allowed',
  408: 'Request Timeout',
  409: 'Conflict',
  413: 'Payload Too Large',
  422: 'Unprocessable Entity',
  429: 'Too Many Requests',
  500: 'Internal Server Error',
  501: 'Not Implemented',
  502: 'Bad Gateway',
  503: 'Service Unavailable',
  504: 'Gateway Timeout',
};

interface HttpReply {
  status: number;
  statusText?: string;
  body: string;
}

/** The shell's HTTP plugin; its answer has no status text, so the standard phrase stands in. */
async function httpPost(url: string, headers: Record<string, string>, body: string): Promise<HttpReply> {
  const reply = await invoke<HttpReply>('plugin:http|fetch', { url, method: 'POST', headers, body });
  return {
    status: reply.status,
    statusText: reply.statusText || REASON_PHRASES[reply.status] || '',
    body: typeof reply.body === 'string' ? reply.body : '',
  };
}

/** A failure the remote engine reported itself; it reaches the wrapper unchanged. */
class RemoteReplyError extends Error {}

type Args = Record<string, unknown>;

function orNull(value: unknown): unknown {
  return value === undefined || value === null || value === '' ? null : value;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The webview's local wall clock (not UTC), as the engine reads a moment. */
function localDateTime(now: Date): string {
  return (
    `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}` +
    `T${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}`
  );
}

export function buildRemoteBody(command: string, args: Args): Args {
  switch (command) {
    case 'calculate_home_view':
      return {
        options: args.options ?? {},
        datetime: localDateTime(new Date()),
        timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      };
    case 'calculate_personality_view':
      return { birth_data: args.birthData, options: args.options ?? {} };
    case 'calculate_relationship_chart_view':
      return { birth_data: args.birthData, birth_data_2: args.birthData2, options: args.options ?? {} };
    case 'calculate_daily_planning_view':
      return {
        birth_data: args.birthData,
        date: args.date,
        display_timezone: orNull(args.displayTimezone),
        include_minor_objects: args.includeMinorObjects !== false,
      };
    case 'get_weekly_planner':
      return {
        start_date: args.startDate,
        birth_data: orNull(args.birthData),
        display_timezone: orNull(args.displayTimezone),
      };
    case 'quarterly_planner':
    case 'travel_planner':
      return {
        birth_data: args.birthData,
        start_month: args.startMonth,
        start_year: args.startYear,
        display_timezone: orNull(args.displayTimezone),
      };
    case 'get_mercury_retrograde_year':
      return { year: orNull(args.year), display_timezone: orNull(args.displayTimezone) };
    case 'get_monthly_moon_voc_planner':
    case 'get_monthly_moon_voc_planner_formatted': {
      const body: Args = { display_timezone: orNull(args.displayTimezone) };
      if (given(args.month)) body.month = args.month;
      if (given(args.year)) body.year = args.year;
      return body;
    }
    case 'calculate_world_news_data':
    case 'calculate_bitcoin_news_data':
      return { date: args.date, display_timezone: orNull(args.displayTimezone) };
    default:
      return { ...args };
  }
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

async function callRemoteEngine(command: string, path: string, args: Args): Promise<unknown> {
  try {
    const reply = await httpPost(
      remoteEngineBaseUrl() + path,
      { 'Content-Type': 'application/json', 'X-Engine-Secret': engineSecret() },
      JSON.stringify(buildRemoteBody(command, args)),
    );
    if (reply.status < 200 || reply.status > 299) {
      const parsed = parseJson(reply.body) as { error?: unknown; message?: unknown } | null | undefined;
      const detail =
        (parsed && typeof parsed === 'object' && (nonEmptyText(parsed.error) ?? nonEmptyText(parsed.message))) ||
        `HTTP ${reply.status}: ${reply.statusText}`;
      throw new RemoteReplyError(`Remote engine error: ${detail}`);
    }
    const record = JSON.parse(reply.body) as { ok?: unknown; data?: unknown; error?: unknown } | null;
    if (record?.ok === false) {
      throw new RemoteReplyError(`Remote engine returned error: ${nonEmptyText(record.error) ?? 'Unknown error'}`);
    }
    return record?.data;
  } catch (failure) {
    if (failure instanceof RemoteReplyError) throw failure;
    const message = messageOf(failure);
    if (message?.includes('fetch')) {
      throw new Error('Remote engine connection failed. Check your internet connection.');
    }
    throw new Error(`Remote engine error: ${message ?? String(failure)}`);
  }
}

// ---------------------------------------------------------------- routing

const SETTINGS_FILE = 'settings.json';
const REMOTE_SETTING = 'engine.useRemoteEngine';

async function readRemoteSettingFromStore(): Promise<boolean> {
  const store = await Store.load(SETTINGS_FILE);
  return (await store.get<boolean>(REMOTE_SETTING)) === true;
}

let remoteSetting: () => boolean | Promise<boolean> = readRemoteSettingFromStore;

/** Lets the settings store answer the remote switch instead of a direct store read. */
export function setRemoteEngineSettingSource(source: () => boolean | Promise<boolean>): void {
  remoteSetting = source;
}

/** Restores the direct read of the settings file (tests). */
export function resetRemoteEngineSettingSource(): void {
  remoteSetting = readRemoteSettingFromStore;
}

async function useRemoteEngine(): Promise<boolean> {
  try {
    return (await remoteSetting()) === true;
  } catch {
    return false;
  }
}

/** Runs a command where the settings say, read afresh at every call. */
export async function routeCommand<T = unknown>(command: string, args: Args): Promise<T> {
  if (await useRemoteEngine()) {
    const path = COMMAND_TO_ENGINE[command];
    if (path) return (await callRemoteEngine(command, path, args)) as T;
    console.warn(`No remote engine mapping for ${command}; running it locally`);
  }
  return invoke<T>(command, args);
}

// ---------------------------------------------------------------- operations

const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;
const TIME_FORM = /^\d{2}:\d{2}$/;

function expectText(result: unknown, view: string): string {
  if (typeof result !== 'string') throw new Error(`Invalid response from ${view} calculation`);
  return result;
}

function displayTimezoneOf(record: PersonRecord | null | undefined): string | null {
  return record?.display_timezone || null;
}

async function getHomeView(options?: ChartOptionsInput): Promise<string> {
  return executeWithState(async () => {
    const chartOptions = { ...buildChartOptions(options ?? {}), include_aspects: false, include_midpoints: false };
    return expectText(await routeCommand('calculate_home_view', { options: chartOptions }), 'Home view');
  }, 'getHomeView');
}

async function getNatalChartView(record: PersonRecord, options?: ChartOptionsInput): Promise<string> {
  return executeWithState(async () => {
    const birthData = record ? transformBirthData(record) : undefined;
    if (!birthData?.date || !given(birthData.location.latitude) || !given(birthData.location.longitude)) {
      throw new Error('Date, latitude, and longitude are required for natal chart calculation');
    }
    const result = await routeCommand('calculate_personality_view', {
      birthData,
      options: buildChartOptions(options ?? {}),
    });
    return expectText(result, 'Natal Chart view');
  }, 'getNatalChartView');
}

async function getRelationshipChartView(
  record: PersonRecord,
  record2: PersonRecord,
  options?: ChartOptionsInput,
): Promise<string> {
  return executeWithState(async () => {
    if (!record || !record2) {
      throw new Error('Two birth data records are required for relationship chart calculation');
    }
    const result = await routeCommand('calculate_relationship_chart_view', {
      birthData: transformBirthData(record),
      birthData2: transformBirthData(record2),
      options: buildChartOptions(options ?? {}),
    });
    return expectText(result, 'Relationship Chart view');
  }, 'getRelationshipChartView');
}

async function getDailyPlanningView(
  record: PersonRecord,
  date: string,
  options: { includeMinorObjects?: boolean } = {},
): Promise<string> {
  return executeWithState(async () => {
    if (!record) throw new Error('Birth data is required for Daily Planning view');
    if (typeof date !== 'string' || !DATE_FORM.test(date)) throw new Error('Date must be in YYYY-MM-DD format');
    const outside = dateRangeProblem(date);
    if (outside) throw new Error(outside);
    const result = await routeCommand('calculate_daily_planning_view', {
      birthData: transformBirthData(record),
      date,
      includeMinorObjects: options?.includeMinorObjects !== false,
      displayTimezone: displayTimezoneOf(record),
    });
    return expectText(result, 'Daily Planning view');
  }, 'getDailyPlanningView');
}

async function getWeeklyPlanner(startDate: string, record?: PersonRecord | null): Promise<string> {
  return executeWithState(async () => {
    if (typeof startDate !== 'string' || !DATE_FORM.test(startDate)) {
      throw new Error('Start date must be in YYYY-MM-DD format');
    }
    const outside = dateRangeProblem(startDate);
    if (outside) throw new Error(outside);
    const args: Args = record
      ? { startDate, birthData: transformBirthData(record), displayTimezone: displayTimezoneOf(record) }
      : { startDate, displayTimezone: null };
    return expectText(await routeCommand('get_weekly_planner', args), 'Weekly Planner');
  }, 'getWeeklyPlanner');
}

async function resolveBirthLocation(
  city: string,
  countryCode: string | null | undefined,
  localDate: string,
  localTime: string,
): Promise<unknown> {
  return executeWithState(async () => {
    if (typeof city !== 'string' || city.trim() === '') throw new Error('City name is required');
    if (typeof localDate !== 'string' || !DATE_FORM.test(localDate)) {
      throw new Error('Date must be in YYYY-MM-DD format');
    }
    if (typeof localTime !== 'string' || !TIME_FORM.test(localTime)) throw new Error('Time must be in HH:MM format');
    const country = (countryCode ?? '').trim().toUpperCase();
    return routeCommand('resolve_birth_location', {
      city: city.trim(),
      country: country || null,
      localDate,
      localTime,
    });
  }, 'resolveBirthLocation');
}

async function healthCheck(): Promise<string> {
  return executeWithState(async () => {
    const result = await routeCommand('health_check', {});
    if (result !== 'healthy') {
      const shown = typeof result === 'string' ? result : JSON.stringify(result);
      throw new Error(`Unexpected health check response: ${shown}`);
    }
    return result;
  }, 'healthCheck');
}

export const astrologService = {
  getHomeView,
  getNatalChartView,
  getRelationshipChartView,
  getDailyPlanningView,
  getWeeklyPlanner,
  resolveBirthLocation,
  healthCheck,
  clearError,
  executeWithState,
  lastError,
};

export default astrologService;
