// The weekly planner in the real window for a stored person: the home
// page's card leads to the page, which shows this week's report from the
// bundled engine.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    const report = await waitFor(() => {
      const t = document.body.textContent;
      return t.includes('=== WEEKLY PLANNER:') && t.includes('Chart for:') ? t : null;
    });
    r.title = document.title;
    const text = report ?? document.body.textContent;
    r.heading = (text.match(/=== WEEKLY PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2}) ===/) || []).slice(1);
    r.person = (text.match(/Chart for: ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.zone = (text.match(/Times shown for ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.sign_changes = (text.match(/Moon enters [A-Z][a-z]+/g) || []).length;
    r.failed = /calculation failed|Calculation failed/.test(text);
    r.transits = text.includes('TRANSITS');
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
