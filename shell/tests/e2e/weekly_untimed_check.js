// The weekly planner in the real window for a stored person born in
// Adelaide, the week of 1 March 2027: the lines that name the natal Moon,
// the note that stands for them when the birth time is unknown, and the
// ranks of the long-term table.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    const input = await waitFor(() => document.querySelector('input[aria-label="Week start date"]'));
    await waitFor(() => !input.disabled && document.body.textContent.includes('=== WEEKLY PLANNER:'));
    input.value = '2027-03-01';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const text =
      (await waitFor(() => {
        const t = document.body.textContent;
        return t.includes('=== WEEKLY PLANNER: 2027-03-01') && t.includes('LONG-TERM TRANSITS:') ? t : null;
      })) ?? '';
    r.heading = (text.match(/=== WEEKLY PLANNER: (\d{4}-\d{2}-\d{2}) - (\d{4}-\d{2}-\d{2}) ===/) || []).slice(1);
    r.birth_time = (text.match(/Birth Time: ([A-Za-z]+)/) || [])[1] ?? null;
    const note = 'Transits to the natal Moon are not listed';
    r.note = text.includes(note);
    r.moon_lines = text
      .split('\n')
      .filter((l) => /natal Moon\b/.test(l) && !l.includes(note)).length;
    const table = text.slice(text.indexOf('LONG-TERM TRANSITS:'));
    r.ranks = [...table.matchAll(/^\s*(\d+) \| /gm)].map((m) => Number(m[1]));
    r.ranks_in_order = r.ranks.length > 0 && r.ranks.every((n, i) => n === i + 1);
    r.failed = /calculation failed|Calculation failed/.test(text);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
