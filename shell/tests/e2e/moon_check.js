// The Moon void-of-course month in the real window for a stored person: the
// page opened from its home card, moved to the month asked for (March 2027
// in New York unless a script before this one sets `moonTarget`), and every
// period line of the report that the bundled engine computed.
(async () => {
  const b = window.__NIMBREL__;
  const target = globalThis.moonTarget ?? { date: '2027-03-01', title: 'MARCH 2027', zone: 'America/New_York' };
  const r = {};
  try {
    (await waitFor(() => document.querySelector('a[data-card="/moon-voc"]')))?.click();
    const input = await waitFor(() => document.querySelector('input[aria-label="Date"]'));
    await waitFor(() => !input.disabled && document.body.innerText.includes('MOON VOID OF COURSE - '));
    input.value = target.date;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    // The report's own text: the page's inner text runs its lines together.
    const report = () => [...document.querySelectorAll('.report')].map((p) => p.textContent).join('\n');
    const text = await waitFor(() => {
      const t = report();
      // The person's zone reaches the page after its first load.
      return t.includes('MOON VOID OF COURSE - ' + target.title) && t.includes(target.zone) ? t : null;
    });
    r.title = document.title;
    r.zone = ((text ?? '').match(/Displayed for the (\S+) timezone\./) || [])[1] ?? null;
    r.periods = (text ?? '').split('\n').map((l) => l.trim()).filter((l) => l.startsWith('VOC: '));
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
