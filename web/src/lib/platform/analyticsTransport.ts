// Usage events: a page-lifetime queue that goes to the hosted backend's
// ingestion function in batches. Undelivered events wait in "analytics.json"
// for a later flush, so a closed window or an unreachable backend loses at
// most what exceeds the kept-events cap.
import { invoke } from './bridge';
import { Store } from './store';
import { generateInstallationId, getInstallationId } from '$lib/services/installationService';

export type EventData = Record<string, unknown>;

export interface AnalyticsEvent {
  client_event_id: string;
  installation_id: string;
  session_id: string;
  event_type: string;
  event_data: EventData;
  timestamp: string;
  /** What the shell's `get_platform` answers ("linux"); "unknown" until it has, or when it cannot say. */
  platform: string;
  app_version: string;
  account_id: null;
}

export const FLUSH_PERIOD_MS = 60_000;
export const FLUSH_THRESHOLD = 20;
export const BATCH_SIZE = 100;
export const MAX_KEPT_EVENTS = 1_000;
export const SESSION_TIMEOUT_MS = 1_800_000;
export const STORE_FILE = 'analytics.json';
export const PENDING_KEY = 'analytics.pendingEvents';
export const INGEST_PATH = '/functions/analytics-ingest';

// Must match the window shell's configured version (the updater compares
// against the same value).
const APP_VERSION = '0.9.1';

// Must match the native build's NIMBREL_BACKEND_ORIGIN, which admits the
// origin to the HTTP plugin's scope.
const DEFAULT_BACKEND_ORIGIN = 'https://api.larkspan.com';

/** The hosted backend's origin, without a trailing "/"; read at each send so tests can change it. */
export function backendBaseUrl(): string {
  const configured = import.meta.env.VITE_BACKEND_ORIGIN as string | undefined;
  return (configured || DEFAULT_BACKEND_ORIGIN).replace(/\/+$/, '');
}

// The token is a build setting only; it goes into one header and is never
// written to the console or into an error text.
function backendToken(): string {
  return (import.meta.env.VITE_BACKEND_TOKEN as string | undefined) ?? '';
}

let queue: AnalyticsEvent[] = [];
let sessionId: string | null = null;
let lastEventAt = 0;
let started = false;
let sending = false;
let installationId: string | null = null;
let platformName: string | null = null;
let timer: ReturnType<typeof setInterval> | null = null;

function newUuid(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      // Some webviews expose it outside secure contexts but refuse the call.
    }
  }
  return generateInstallationId();
}

/** True when the next event opens a new session. */
export function isNewSession(now: number = Date.now()): boolean {
  return sessionId === null || now - lastEventAt > SESSION_TIMEOUT_MS;
}

async function openStore(): Promise<Store> {
  return Store.load(STORE_FILE);
}

/** The newest events that fit the cap, oldest first. */
function capped(events: AnalyticsEvent[]): AnalyticsEvent[] {
  return events.length > MAX_KEPT_EVENTS ? events.slice(events.length - MAX_KEPT_EVENTS) : events;
}

async function writePending(events: AnalyticsEvent[]): Promise<void> {
  try {
    const store = await openStore();
    await store.set(PENDING_KEY, capped(events));
    await store.save();
  } catch {
    // The file is a best-effort safety net; the events are still in memory.
  }
}

/** Saves the queue after a failed send; the cap applies to memory too. */
async function saveQueue(): Promise<void> {
  queue = capped(queue);
  await writePending(queue);
}

async function clearPending(): Promise<void> {
  try {
    const store = await openStore();
    await store.delete(PENDING_KEY);
    await store.save();
  } catch {
    // A stale file only causes events the backend already has to be sent again.
  }
}

interface HttpReply {
  status: number;
}

async function sendBatch(events: AnalyticsEvent[]): Promise<boolean> {
  try {
    const reply = await invoke<HttpReply>('plugin:http|fetch', {
      url: backendBaseUrl() + INGEST_PATH,
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${backendToken()}` },
      body: JSON.stringify({ events }),
    });
    return reply.status >= 200 && reply.status <= 299;
  } catch {
    return false;
  }
}

/** Sends everything queued, 100 events a request; one flush at a time. */
export async function flush(): Promise<void> {
  if (queue.length === 0 || sending) return;
  sending = true;
  try {
    while (queue.length > 0) {
      // Written before the request leaves: if the window closes while it is
      // in flight, the batch is still on disk for the next start. At worst a
      // delivered batch is sent twice; client_event_id tells them apart.
      await writePending(queue);
      const batch = queue.splice(0, BATCH_SIZE);
      if (!(await sendBatch(batch))) {
        queue = batch.concat(queue);
        await saveQueue();
        return;
      }
    }
    await clearPending();
  } finally {
    sending = false;
  }
}

/** Queues one event; dropped while the transport is not started. */
export function enqueue(eventType: string, eventData: EventData = {}): void {
  if (!started) return;
  const now = Date.now();
  if (isNewSession(now)) sessionId = newUuid();
  lastEventAt = now;
  queue.push({
    client_event_id: newUuid(),
    installation_id: installationId ?? 'unknown',
    session_id: sessionId as string,
    event_type: eventType,
    event_data: eventData ?? {},
    timestamp: new Date(now).toISOString(),
    platform: platformName ?? 'unknown',
    app_version: APP_VERSION,
    account_id: null,
  });
  if (queue.length >= FLUSH_THRESHOLD) void flush();
}

function isSavedEventList(value: unknown): value is AnalyticsEvent[] {
  return Array.isArray(value) && value.length > 0;
}

/** Starts the transport once: identifier, saved events, periodic flush. */
export async function initAnalytics(): Promise<void> {
  if (started) return;
  started = true;
  // The shell says which system it runs on; the pages were built for any.
  // Outside the shell `invoke` throws at once; that too is "unknown".
  const platform = Promise.resolve()
    .then(() => invoke<unknown>('get_platform', {}))
    .then(
      (answer) => (typeof answer === 'string' && answer !== '' ? answer : 'unknown'),
      () => 'unknown',
    );
  try {
    installationId = (await getInstallationId()) || 'unknown';
  } catch {
    installationId = 'unknown';
  }
  platformName = await platform;
  try {
    const saved = await (await openStore()).get<unknown>(PENDING_KEY);
    if (isSavedEventList(saved)) queue = saved.concat(queue);
  } catch {
    // Nothing saved can be read; new events still go out.
  }
  if (timer === null) timer = setInterval(() => void flush(), FLUSH_PERIOD_MS);
  if (queue.length > 0) void flush();
}

/** The events waiting in memory, oldest first (a copy). */
export function queuedEvents(): AnalyticsEvent[] {
  return queue.slice();
}

/** Returns the transport to its state at page load (tests). */
export function resetAnalyticsForTests(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  queue = [];
  sessionId = null;
  lastEventAt = 0;
  started = false;
  sending = false;
  installationId = null;
  platformName = null;
}
