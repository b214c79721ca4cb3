// The weekly planner in the real window for a stored person shown in
// London: the page moved to the week of 15 August 2026, which begins inside
// a void of course that started two days before it; the report's Moon lines.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    const input = await waitFor(() => document.querySelector('input[aria-label="Week start date"]'));
    await waitFor(() => !input.disabled && document.body.textContent.includes('=== WEEKLY PLANNER:'));
    input.value = '2026-08-15';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const text = await waitFor(() => {
      const t = document.body.textContent;
      return t.includes('=== WEEKLY PLANNER: 2026-08-15') && t.includes('Chart for:') ? t : null;
    });
    r.title = document.title;
    r.heading = ((text ?? '').match(/=== WEEKLY PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2}) ===/) || []).slice(1);
    r.zone = ((text ?? '').match(/Times shown for ([^\n]+)/) || [])[1]?.trim() ?? null;
    r.voids = ((text ?? '').match(/[A-Z][a-z]{2} [A-Z][a-z]{2} \d+ \d+:\d\d[ap]m - [^\n]*\(Duration: \d+:\d\d\)/g) || []);
    r.sign_changes = ((text ?? '').match(/[A-Z][a-z]{2} [A-Z][a-z]{2} \d+ \d+:\d\d[ap]m: Moon enters [A-Z][a-z]+/g) || []);
    r.failed = /calculation failed|Calculation failed/.test(text ?? '');
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
