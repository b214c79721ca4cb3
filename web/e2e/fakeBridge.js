// Stands in for the window shell inside a plain browser: the pages find the
// same `window.__NIMBREL__` object the native shell injects, answering the
// commands they call at start-up from memory. Installed with
// page.addInitScript after the seed script, so it runs before any page code.
//
// Seed (window.__fakeSeed, optional):
//   stores:   { "settings.json": { "pane-states": {...} }, "nimbrel.dat": {...} }
//   commands: { command: answer }   answer { "$reject": "text" } makes it fail;
//             { "$sequence": [a, b, ...] } answers a, then b, ..., the last one again and again
//             { "$when": [{ args: {...}, answer: a }, ...] } answers the first entry whose args
//             the call's arguments include (same values); a call no entry matches fails
//   keptAside: { "nimbrel.dat": "nimbrel.dat.corrupt-..." }
//             files the shell could not read, with the name of the copy it kept of each
//   updater:  { progress: [payload | "$pause", ...], installError: "text" }
//             what download_and_install emits on its channel before it answers;
//             at "$pause" it waits until the test calls window.__fakeRelease()
//   httpForward: { path: "http://127.0.0.1:port" }
//             plugin:http|fetch requests for that path go to a real server there,
//             sent by the test's Node side (window.__fakeHttpRequest), as the
//             native shell sends them outside the webview
//
// Every call is logged in window.__fakeCalls as { command, args } (a copy of
// the arguments at call time), so a test can read what the page asked for.
(() => {
  const seed = window.__fakeSeed || {};
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  // Saved store files survive a reload of the same tab, as the native files
  // survive a restart; unsaved changes do not.
  const SAVED = '__fakeSavedStores';
  let saved = null;
  try {
    saved = JSON.parse(sessionStorage.getItem(SAVED) || 'null');
  } catch {
    saved = null;
  }
  const files = new Map(Object.entries(saved || clone(seed.stores) || {}).map(([k, v]) => [k, { ...v }]));
  const commands = clone(seed.commands) || {};
  const updater = clone(seed.updater) || {};
  const httpForward = seed.httpForward || {};
  const keptAside = seed.keptAside || {};
  const answered = new Map();

  const calls = [];
  const clipboard = [];
  window.__fakeCalls = calls;
  window.__fakeClipboard = clipboard;
  window.__fakeStores = () => Object.fromEntries([...files].map(([k, v]) => [k, clone(v)]));

  function file(name) {
    if (typeof name !== 'string' || name === '') throw 'store path missing';
    if (!files.has(name)) files.set(name, {});
    return files.get(name);
  }

  function persist() {
    try {
      sessionStorage.setItem(SAVED, JSON.stringify(window.__fakeStores()));
    } catch {
      // Storage may be unavailable (opaque origins); reload persistence is a bonus.
    }
  }

  const builtin = {
    // The native shell names a store by its file name, and so does the rid.
    'plugin:store|load': ({ path }) => (file(path), path),
    'plugin:store|get': ({ rid, key }) => {
      const f = file(rid);
      return Object.prototype.hasOwnProperty.call(f, key) ? clone(f[key]) : null;
    },
    'plugin:store|set': ({ rid, key, value }) => {
      file(rid)[key] = clone(value === undefined ? null : value);
      return null;
    },
    'plugin:store|delete': ({ rid, key }) => {
      const f = file(rid);
      const had = Object.prototype.hasOwnProperty.call(f, key);
      delete f[key];
      return had;
    },
    'plugin:store|kept_aside': ({ path, rid }) => keptAside[path || rid] ?? null,
    'plugin:store|kept_values': () => [],
    'plugin:store|save': ({ rid }) => {
      file(rid);
      persist();
      return null;
    },
    'plugin:http|fetch': (request) => {
      const url = new URL(request.url);
      const target = httpForward[url.pathname];
      if (!target) return { status: 200, ok: true, body: '' };
      return window.__fakeHttpRequest({ ...request, url: target + url.pathname + url.search });
    },
    'plugin:app|version': () => '0.9.1',
    'plugin:updater|check': () => null,
    'plugin:updater|download_and_install': async ({ onEvent }) => {
      for (const payload of updater.progress || []) {
        if (payload === '$pause') {
          await new Promise((resume) => (window.__fakeRelease = resume));
          continue;
        }
        await new Promise((next) => setTimeout(next, 0));
        window.__fakeEmit(`updater:progress:${onEvent}`, payload);
      }
      if (updater.installError !== undefined) throw updater.installError;
      return null;
    },
    'plugin:process|restart': () => null,
    'plugin:clipboard|write_text': ({ text }) => {
      clipboard.push(text);
      return null;
    },
    health_check: () => 'healthy',
    get_platform: () => 'linux',
    get_persistent_id: () => null,
    set_persistent_id: () => null,
    is_legacy_timezone_format: () => false,
    migrate_birth_data_display_timezone: ({ records }) => ({
      migrated_count: 0,
      records: records ?? [],
      local_timezone: 'UTC',
    }),
  };

  function answer(command, args) {
    if (Object.prototype.hasOwnProperty.call(commands, command)) {
      let a = commands[command];
      if (a && typeof a === 'object' && Array.isArray(a.$sequence)) {
        const n = answered.get(command) ?? 0;
        answered.set(command, n + 1);
        a = a.$sequence[Math.min(n, a.$sequence.length - 1)];
      }
      if (a && typeof a === 'object' && Array.isArray(a.$when)) {
        const includes = (wanted) => Object.entries(wanted).every(([k, v]) => JSON.stringify(args[k]) === JSON.stringify(v));
        const entry = a.$when.find((w) => includes(w.args || {}));
        if (!entry) throw `no answer for ${command} ${JSON.stringify(args)}`;
        a = entry.answer;
      }
      if (a && typeof a === 'object' && '$reject' in a) throw a.$reject;
      return clone(a);
    }
    const handler = builtin[command];
    if (!handler) throw `Command ${command} not found`;
    return handler(args);
  }

  const listeners = new Map();
  let nextListener = 1;

  window.__NIMBREL__ = {
    invoke(command, args = {}) {
      calls.push({ command, args: clone(args) ?? {} });
      // The native shell answers on a later turn of the event loop; so does this.
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          const fail = (e) => reject(typeof e === 'string' ? e : String(e?.message ?? e));
          try {
            Promise.resolve(answer(command, args ?? {})).then(resolve, fail);
          } catch (e) {
            fail(e);
          }
        }, 0);
      });
    },
    listen(event, handler) {
      if (!/^[A-Za-z0-9\-/:_]+$/.test(event)) return Promise.reject(`invalid event name: ${event}`);
      const id = nextListener++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) {
      listeners.delete(id);
    },
  };

  // Tests deliver shell events through this.
  window.__fakeEmit = (event, payload) => {
    for (const l of [...listeners.values()]) if (l.event === event) l.handler(clone(payload));
  };
})();
