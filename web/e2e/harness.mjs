// Drives the built pages (web/build) in Debian's chromium with the fake shell
// of fakeBridge.js. One browser per test file: call startHarness() in
// before() and close() in after(); every openPage gets a fresh context, so
// store files, local storage and the page's memory never leak between cases.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const BUILD_DIR = resolve(here, '..', 'build');
const FAKE_BRIDGE = join(here, 'fakeBridge.js');
export const INGEST_PATH = '/functions/analytics-ingest';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

async function fileOrNull(path) {
  try {
    return (await stat(path)).isFile() ? path : null;
  } catch {
    return null;
  }
}

/** Serves the build on 127.0.0.1; a path without a file gets index.html, as the shell does. */
export async function serveBuild(root = BUILD_DIR) {
  const index = join(root, 'index.html');
  if (!(await fileOrNull(index))) throw new Error(`${index} is missing; run "npx vite build" in web/ first`);
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? '/', 'http://127.0.0.1');
      const wanted = normalize(join(root, decodeURIComponent(url.pathname)));
      // Nothing outside the build folder is ever served.
      const inside = wanted === root || wanted.startsWith(root + sep);
      const path = (inside && (await fileOrNull(wanted))) || index;
      const body = await readFile(path);
      res.writeHead(200, {
        'content-type': TYPES[extname(path)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      res.end(body);
    } catch (e) {
      res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(String(e));
    }
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', ok);
  });
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}

/**
 * Starts the server and a headless chromium with a fresh temporary profile.
 * Returns { baseUrl, browser, openPage(path, seed), close() }.
 */
export async function startHarness() {
  const server = await serveBuild();
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-background-networking'],
    });
  } catch (e) {
    await server.close();
    throw e;
  }
  const contexts = new Set();

  /**
   * Opens `path` in a new context with the fake shell installed before any
   * page code. `seed` is { stores, commands, updater, httpForward } as
   * fakeBridge.js reads it. With `clock` the page runs on Playwright's
   * controllable clock (page.clock.fastForward), installed before any timer.
   * With `now` (an ISO text) the page's Date always reads that moment, while
   * timers run as usual; `timezoneId` sets the machine zone the page sees;
   * `colorScheme` ("light" or "dark") the system's colour preference.
   * The page's uncaught errors collect in `page.errors`, its console lines
   * in `page.consoleLines`.
   */
  async function openPage(
    path = '/',
    seed = {},
    { clock = false, now = null, timezoneId = undefined, colorScheme = 'light' } = {},
  ) {
    const context = await browser.newContext({ baseURL: server.baseUrl, bypassCSP: true, timezoneId, colorScheme });
    contexts.add(context);
    if (clock) await context.clock.install();
    if (now) await context.clock.setFixedTime(new Date(now));
    // The shell's HTTP plugin sends requests outside the webview; so does
    // this, and only to servers the test itself started on 127.0.0.1.
    await context.exposeBinding('__fakeHttpRequest', (_source, request) => httpRequest(request));
    // A missing element should fail its case quickly, not after half a minute.
    context.setDefaultTimeout(10_000);
    // Anything that is not this server would be the outside world: refuse it.
    await context.route(
      (url) => !url.href.startsWith(server.baseUrl + '/'),
      (route) => route.abort('blockedbyclient'),
    );
    await context.addInitScript({ content: `window.__fakeSeed = ${JSON.stringify(seed ?? {})};` });
    await context.addInitScript({ path: FAKE_BRIDGE });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e));
    // What the page wrote to its console, from the first line on: { type, text }.
    page.consoleLines = [];
    page.on('console', (m) => page.consoleLines.push({ type: m.type(), text: m.text() }));
    await page.goto(path);
    return page;
  }

  async function close() {
    for (const c of contexts) await c.close().catch(() => {});
    await browser.close().catch(() => {});
    await server.close();
  }

  return { baseUrl: server.baseUrl, browser, openPage, close };
}

/** Sends one request of the fake HTTP plugin; the answer has the plugin's shape. */
async function httpRequest({ url, method = 'GET', headers = {}, body }) {
  if (new URL(url).hostname !== '127.0.0.1') throw new Error(`refused to reach ${url}`);
  const reply = await fetch(url, { method, headers, body: method === 'GET' ? undefined : body });
  return { status: reply.status, ok: reply.ok, body: await reply.text() };
}

/** The calls the page has made so far, optionally only those of one command. */
export function fakeCalls(page, command) {
  return page.evaluate((c) => window.__fakeCalls.filter((x) => !c || x.command === c), command ?? null);
}

/** The path of the page's current address. */
export function pathOf(page) {
  return new URL(page.url()).pathname;
}

// Events the page has handed to the backend, oldest first, one entry each:
// batches can repeat an event after a failed send.
async function sentEvents(page) {
  const calls = await fakeCalls(page, 'plugin:http|fetch');
  const seen = new Set();
  const events = [];
  for (const { args } of calls) {
    if (!String(args.url ?? '').endsWith(INGEST_PATH)) continue;
    for (const e of JSON.parse(args.body).events ?? []) {
      if (seen.has(e.client_event_id)) continue;
      seen.add(e.client_event_id);
      events.push(e);
    }
  }
  return events;
}

/**
 * Usage events recorded so far. The queue goes out in batches (at a size
 * threshold, a period, or when the page unloads); this triggers the page's
 * own unload-time flush until `until(events)` holds or the time runs out,
 * then returns what was sent.
 */
export async function analyticsEvents(page, until = (events) => events.length > 0, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let events = [];
  for (;;) {
    await page.evaluate(() => window.dispatchEvent(new Event('beforeunload')));
    await page.waitForTimeout(100);
    events = await sentEvents(page);
    if (until(events) || Date.now() > end) return events;
  }
}

/** Polls `probe` until it returns something truthy; returns it, or the last value on time-out. */
export async function eventually(probe, timeoutMs = 5000, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/** Waits for the document title; on time-out the failure says what the page showed instead. */
export async function waitForTitle(page, title, timeoutMs = 10_000) {
  try {
    await page.waitForFunction((t) => document.title === t, title, { timeout: timeoutMs });
  } catch {
    const shown = await page.evaluate(() => ({
      title: document.title,
      path: location.pathname,
      body: document.body?.innerText.slice(0, 300),
    }));
    const errors = (page.errors ?? []).map(String);
    throw new Error(`title "${title}" never came: ${JSON.stringify({ ...shown, errors })}`);
  }
}

/** A stored person as the people store keeps it in "nimbrel.dat"; `extra` overrides fields. */
export const personRecord = (id, name, date, extra = {}) => ({
  id,
  name,
  sex: 'female',
  date,
  time: '14:30',
  timeUnknown: false,
  city: 'Boston',
  country: 'US',
  latitude: 42.3601,
  longitude: -71.0589,
  timezone: 'America/New_York',
  display_timezone: 'America/New_York',
  favorite: false,
  created_at: '2025-01-01T00:00:00.000Z',
  updated_at: '2025-01-01T00:00:00.000Z',
  ...extra,
});
