// The world news and Bitcoin views in the real window: each home card leads
// to its page, which shows today's sky and the genesis chart from the
// bundled engine.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const open = async (path, done) => {
    (await waitFor(() => document.querySelector(`a[data-card="${path}"]`)))?.click();
    return waitFor(() => {
      const t = document.body.innerText;
      return done(t) ? t : null;
    });
  };
  try {
    const world = await open('/world-news', (t) => /=== WORLD NEWS: \d{4}-\d{2}-\d{2} ===/.test(t) && t.includes('MUNDANE ASPECTS') && /Sun :/.test(t));
    r.w_title = document.title;
    const w = world ?? document.body.innerText;
    r.w_heading = (w.match(/=== WORLD NEWS: (\d{4}-\d{2}-\d{2}) ===/) || [])[1] ?? null;
    r.w_noon = /12:00pm/.test(w);
    r.w_aspects = (w.match(/^\s*\d+:\s+\w+ [\(\[<]\w+[\)\]>] \w{3} [\(\[<]\w+[\)\]>] .* - orb: /gm) || []).length;
    r.w_prompt = w.includes('Do a web search for news for ' + r.w_heading);
    r.w_failed = /Error Loading Data|unexpected error/.test(w);

    document.querySelector('a[aria-label="Go to home"]')?.click();
    const coin = await open('/bitcoin-news', (t) => /=== BITCOIN NEWS: \d{4}-\d{2}-\d{2} ===/.test(t) && /Sun : 13Cap30/.test(t));
    r.b_title = document.title;
    const c = coin ?? document.body.innerText;
    r.b_sun = /Sun : 13Cap30/.test(c);
    r.b_moon = /Moon:  4Ari33/.test(c);
    r.b_asc = /House cusp  1:  8Leo52/.test(c);
    r.b_radix = (c.match(/6:15pm \(ST Zone 0W\)/g) || []).length;
    r.b_sections = ['EXACT TRANSITS', 'LONG-TERM TRANSITS', 'MUNDANE ASPECTS', 'BULL CASE'].map((s) => c.indexOf(s));
    r.b_failed = /Error Loading Data|unexpected error/.test(c);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
