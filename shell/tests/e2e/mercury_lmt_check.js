// The Mercury page in the real window for a person shown in Europe/London,
// the year 1800 typed into its year field: London kept local mean time then
// (0:01:15 behind UT), and the stations are read on that clock.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const text = () => document.body.innerText;
  try {
    (await waitFor(() => document.querySelector('a[data-card="/mercury-retro"]')))?.click();
    const year = await waitFor(() => document.querySelector('input[type="number"][aria-label="Year"]'));
    await waitFor(() => text().includes('MERCURY RETROGRADE PERIODS:') && !year.disabled);
    year.value = '1800';
    year.dispatchEvent(new Event('input', { bubbles: true }));
    year.dispatchEvent(new Event('change', { bubbles: true }));
    const report = (await waitFor(() => (text().includes('MERCURY RETROGRADE PERIODS: 1800') && text().includes('Total:') ? text() : null))) ?? '';
    r.zone = (report.match(/Displayed for the ([^ ]+) timezone/) || [])[1] ?? null;
    r.stations = [...report.matchAll(/Station (?:Retrograde|Direct): [^\n]+/g)].map((m) => m[0].trim()).slice(0, 4);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
