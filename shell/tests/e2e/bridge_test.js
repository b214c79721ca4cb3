// Runs in the real page after it loads: calls commands through the bridge,
// listens to an event from another thread, uses the store, and reports.
(async () => {
  const b = window.__NIMBREL__;
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  const waitFor = async (find) => {
    for (let i = 0; i < 100; i++) {
      const found = find();
      if (found) return found;
      await new Promise((r) => setTimeout(r, 50));
    }
    return null;
  };
  const r = {};
  r.health = await settle(b.invoke('health_check'));
  r.platform = await settle(b.invoke('get_platform'));
  r.greet = await settle(b.invoke('greet', { name: 'E2E' }));
  r.greet_missing = await settle(b.invoke('greet', {}));
  r.greet_wrong_type = await settle(b.invoke('greet', { name: 5 }));
  r.unknown = await settle(b.invoke('Greet', { name: 'x' }));
  r.set_id = await settle(b.invoke('set_persistent_id', { id: '0e2e0000-1111-4222-8333-444455556666' }));
  r.get_id = await settle(b.invoke('get_persistent_id'));
  r.event = await new Promise(async (resolve) => {
    await b.listen('e2e:ping', (payload) => resolve(payload));
    await b.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 1, text: 'ünïcode' } });
  });
  r.bad_event = await settle(b.listen('bad event', () => {}));
  await b.invoke('plugin:store|load', { path: 'settings.json' });
  await b.invoke('plugin:store|set', { rid: 'settings.json', key: 'e2e', value: [1, 'two'] });
  r.store = await settle(b.invoke('plugin:store|get', { rid: 'settings.json', key: 'e2e' }));
  r.store_save = await settle(b.invoke('plugin:store|save', { rid: 'settings.json' }));
  r.fetch_refused = await settle(b.invoke('plugin:http|fetch', { url: 'https://example.com/' }));
  r.opener_refused = await settle(b.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
  r.place = await settle(
    b.invoke('resolve_birth_location', { city: 'Tromsø', country: 'no', localDate: '1990-06-15', localTime: '14:30' }),
  );
  r.place_gap = await settle(
    b.invoke('resolve_birth_location', { city: 'Tromsø', country: 'NO', localDate: '2023-03-26', localTime: '02:30' }),
  );
  r.place_missing = await settle(b.invoke('resolve_birth_location', { city: 'Tromsø', localDate: '1990-06-15' }));
  r.atlas = await settle(
    b.invoke('lookup_location_coordinates', { city: 'Boston', country: 'US', date: '1990-06-15', time: '14:30' }),
  );
  r.atlas_bad = await settle(
    b.invoke('lookup_location_coordinates', { city: 'Boston', country: 'USA', date: '1990-06-15', time: '14:30' }),
  );
  const settings = await b.invoke('get_app_settings');
  r.settings_keys = Object.keys(settings);
  settings.astrolog.default_house_system = 'Whole';
  r.settings_update = await settle(b.invoke('update_app_settings', { settings }));
  r.settings_read_back = (await b.invoke('get_app_settings')).astrolog.default_house_system;
  r.settings_bad = await settle(b.invoke('update_app_settings', { settings: { theme: 'dark' } }));
  r.houses = await settle(b.invoke('get_available_house_systems'));
  r.zodiacs = await settle(b.invoke('get_available_zodiac_systems'));
  r.orbs = await settle(b.invoke('get_default_aspect_orbs'));
  r.valid_coords = await settle(b.invoke('validate_coordinates', { latitude: 95, longitude: 10 }));
  r.valid_range = await settle(b.invoke('validate_date_range', { year: 2024, month: 13, day: 1 }));
  r.valid_range_type = await settle(b.invoke('validate_date_range', { year: 2024, month: -1, day: 1 }));
  r.valid_storage = await settle(
    b.invoke('validate_birth_data_storage', {
      name: 'Ada', sex: 'female', date: '2023-02-29', time: '14:30', city: 'London', country: 'GB',
    }),
  );
  r.legacy = await settle(b.invoke('is_legacy_timezone_format', { timezone: 'DT Zone 5W' }));
  r.legacy_converted = await settle(b.invoke('convert_legacy_timezone', { legacyTimezone: 'DT Zone 5W' }));
  r.legacy_none = await settle(b.invoke('convert_legacy_timezone', { legacyTimezone: 'Zone 99' }));
  r.migrated = await settle(b.invoke('migrate_birth_data_display_timezone', { records: [] }));
  const natal = await settle(
    b.invoke('calculate_personality_view', {
      birthData: {
        name: 'Ada Lovelace', date: '1815-12-10', time: '13:00:00', time_unknown: false, timezone: 'Europe/London',
        utc_date: '1815-12-10', utc_time: '13:00',
        location: { name: 'London, GB', latitude: 51.5074, longitude: -0.1278, elevation: null },
      },
      options: null,
    }),
  );
  r.natal = natal.ok ? natal.ok.split('\n').slice(0, 5) : natal;
  const second = {
    name: 'Zoe Brandt', date: '1988-03-22', time: '07:05:00', time_unknown: false, timezone: 'America/Chicago',
    utc_date: '1988-03-22', utc_time: '13:05',
    location: { name: 'Chicago, US', latitude: 41.85, longitude: -87.65, elevation: null },
  };
  const synastry = await settle(
    b.invoke('calculate_relationship_chart_view', {
      birthData: {
        name: 'Ada Lovelace', date: '1815-12-10', time: '13:00:00', time_unknown: false, timezone: 'Europe/London',
        utc_date: '1815-12-10', utc_time: '13:00',
        location: { name: 'London, GB', latitude: 51.5074, longitude: -0.1278, elevation: null },
      },
      birthData2: second,
    }),
  );
  r.synastry = synastry.ok ? synastry.ok.split('\n').slice(0, 2) : synastry;
  const voc = await settle(
    b.invoke('get_monthly_moon_voc_planner', { displayTimezone: 'America/New_York', month: 3, year: 2024 }),
  );
  r.voc = voc.ok ? { month: voc.ok.month, periods: voc.ok.periods.length, first: voc.ok.periods[0].start } : voc;
  r.settings_reset = (await b.invoke('reset_settings_to_defaults')).astrolog.default_house_system;
  // A build without an update signing key refuses to check, and an unknown handle is refused.
  r.update_check = await settle(b.invoke('plugin:updater|check', {}));
  r.update_install = await settle(b.invoke('plugin:updater|install', { rid: 99 }));
  // Half a surrogate pair (half an emoji from a paste) travels as U+FFFD, in
  // a plain argument and in a chat question, which still goes out.
  r.lone_surrogate = await settle(b.invoke('greet', { name: 'half \uD83D emoji' }));
  const chatId = 'e2e-lone-surrogate';
  const chatEnd = new Promise(async (resolve) => {
    await b.listen('llm:error:' + chatId, (payload) => resolve({ error: payload.code }));
    await b.listen('llm:done:' + chatId, () => resolve({ done: true }));
  });
  const request = {
    conversation_id: chatId, model: 'test/model', temperature: 0.7, max_tokens: 16,
    messages: [{ role: 'user', content: 'What does \uDE00 mean?' }],
  };
  r.chat_surrogate = await settle(b.invoke('start_chat', { request }));
  r.chat_surrogate_end = await Promise.race([chatEnd, sleep(15000).then(() => 'no ending event')]);
  // A message the native reader cannot take (nesting past its limit) is
  // answered with the reason instead of never.
  let deep = [];
  for (let i = 0; i < 200; i++) deep = [deep];
  r.unreadable = await settle(Promise.race([b.invoke('greet', { name: deep }), sleep(5000).then(() => 'no answer')]));
  // The page's own policy governs it (the start page carries it first in
  // its head): an image from elsewhere and a script the page did not ship
  // are refused by that policy, and the script does not run.
  r.policy = await new Promise((resolve) => {
    const refused = new Set();
    document.addEventListener('securitypolicyviolation', (e) => {
      if (e.originalPolicy.includes("object-src 'none'")) refused.add(e.effectiveDirective);
    });
    const image = new Image();
    image.src = 'http://127.0.0.1:9/elsewhere.png';
    const script = document.createElement('script');
    script.textContent = 'window.__unshipped = true;';
    document.head.append(script);
    const first = document.head.firstElementChild;
    const leads = first?.localName === 'meta' && first.getAttribute('content').includes("object-src 'none'");
    setTimeout(() => resolve({ refused: [...refused].sort(), ran: window.__unshipped === true, leads }), 300);
  });
  // The frame: brand, home help text, then the category menu leads to a planner
  // in the three-pane arrangement.
  r.page = await waitFor(() => {
    const brand = document.querySelector('nav[aria-label="Main navigation"] button.brand');
    const help = document.querySelector('[data-testid="help-banner"]');
    return brand && help && help.textContent.includes('calculates astrological data')
      ? { title: document.title, brand: brand.textContent.replace(/\s+/g, ' ').trim() }
      : null;
  });
  const category = document.querySelector('select[aria-label="Category"]');
  category.value = 'planners';
  category.dispatchEvent(new Event('change', { bubbles: true }));
  r.planner = await waitFor(() => {
    const panes = [...document.querySelectorAll('[data-pane]')];
    return location.pathname === '/daily-planner' && panes.length === 3
      ? { title: document.title, panes: panes.map((p) => p.dataset.pane + '=' + p.dataset.open) }
      : null;
  });
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
