// The daily planner in the real window for a stored person: the home page's
// card leads to the page, which shows today's report from the bundled engine.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  try {
    (await waitFor(() => document.querySelector('a[data-card="/daily-planner"]')))?.click();
    const report = await waitFor(() => {
      const t = document.body.innerText;
      return t.includes('=== DAILY PLANNER:') && t.includes('MUNDANE ASPECTS:') ? t : null;
    });
    r.title = document.title;
    const text = report ?? document.body.innerText;
    r.heading = (text.match(/=== DAILY PLANNER: (\d{4}-\d{2}-\d{2}) ===/) || [])[1] ?? null;
    r.person = (text.match(/Chart for: ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.birth_time = (text.match(/Birth Time: ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.zone = (text.match(/Times shown for ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.houses = (text.match(/^(Sun|Moon|Mercury|Venus|Mars|Jupiter|Saturn|Uranus|Neptune|Pluto) transiting \d+(st|nd|rd|th) house/gm) || []).length;
    r.sections = ['ALERTS:', 'EXACT TRANSITS:', 'LONG-TERM TRANSITS:', 'TRANSITING PLANETS IN NATAL HOUSES:', 'MUNDANE ASPECTS:']
      .map((s) => text.indexOf(s));
    r.long_term = (text.match(/transiting \(\w+\) (Jupiter|Saturn|Uranus|Neptune|Pluto) \w+ natal .* - (applying|separating) /g) || []).length;
    r.failed = /calculation failed|Calculation failed|Calculation Error|ERROR:/.test(text);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
