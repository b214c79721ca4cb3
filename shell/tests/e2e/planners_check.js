// The quarterly and travel planners in the real window for a stored person:
// each home card leads to its page, which shows the report from the bundled
// engine for the current month.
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
    const quarterly = await open('/quarterly-planner', (t) => t.includes('=== QUARTERLY PLANNER:') && t.includes('MOON PHASES'));
    r.q_title = document.title;
    const q = quarterly ?? document.body.innerText;
    r.q_heading = (q.match(/=== QUARTERLY PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2}) ===/) || []).slice(1);
    r.q_person = (q.match(/Chart for: ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.q_months = (q.match(/^TRANSITS$/gm) || []).length;
    r.q_houses = (q.match(/^HOUSE INGRESSES \(House System: Placidus\)$/gm) || []).length;
    r.q_phases = (q.match(/Moon \((New|Full) Moon\)/g) || []).length;
    r.q_failed = /Error Loading Data|Calculation failed/.test(q);

    document.querySelector('a[aria-label="Go to home"]')?.click();
    const trip = await open('/travel-planner', (t) => t.includes('=== TRAVEL PLANNER:') && t.includes('MOON PHASES'));
    r.t_title = document.title;
    const t = trip ?? document.body.innerText;
    r.t_mercury = /Mercury Retrograde: |No Mercury Retrograde this month/.test(t);
    r.t_voc = (t.match(/^[A-Z][a-z]{2} \d+, \d+:\d\d [AP]M - .*\((\d+h )?\d+m\)$/gm) || []).length;
    r.t_heading = (t.match(/=== TRAVEL PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2}) ===/) || []).slice(1);
    r.t_zone = (t.match(/^Times shown for (.+)$/m) || [])[1] ?? null;
    r.t_sections = ['Chart for: Ann Harbor', 'MOON VOID OF COURSE PERIODS', 'TRANSITS', 'HOUSE INGRESSES', 'MOON PHASES']
      .map((s) => t.indexOf(s));
    r.t_failed = /Error Loading Data|Calculation failed/.test(t);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
