// The daily planner in the real window for a person shown in Pacific/Apia,
// moved to 30 December 2011, a date Apia's clocks skipped: the page shows
// the refusal, and the day after it, asked for again, shows a report.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const pick = async (date) => {
    const input = await waitFor(() => document.querySelector('input[aria-label="Date"]'));
    await waitFor(() => !input.disabled);
    input.value = date;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/daily-planner"]')))?.click();
    await waitFor(() => document.body.innerText.includes('=== DAILY PLANNER:'));
    await pick('2011-12-30');
    const refused = await waitFor(() => {
      const t = document.body.innerText;
      return t.includes('Calculation Error') ? t : null;
    });
    r.refusal = ((refused ?? '').match(/2011-12-30 did not exist[^\n]*/) || [])[0] ?? null;
    r.report_shown = (refused ?? '').includes('=== DAILY PLANNER: 2011-12-30');
    // Refusals stop the page's automatic loading; the next day is asked
    // for again, as a user would, with "Try Again".
    await pick('2011-12-31');
    [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Try Again')?.click();
    const next = await waitFor(() => {
      const t = document.body.innerText;
      return t.includes('=== DAILY PLANNER: 2011-12-31') && t.includes('MUNDANE ASPECTS:') ? t : null;
    });
    r.next_day = (next ?? '').match(/=== DAILY PLANNER: (\d{4}-\d{2}-\d{2}) ===/)?.[1] ?? null;
    r.zone = ((next ?? '').match(/Times shown for ([^\n]+)/) || [])[1]?.trim() ?? null;
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
