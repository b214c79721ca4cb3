// The date fields of the daily, weekly and Moon pages typed with real keys
// (run_typing_e2e.sh types them): the month "10", then the day "25", then
// Enter or Tab. What each field then holds, whether it kept the focus and
// stayed enabled, and the report the page loaded.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const report = () => [...document.querySelectorAll('.report')].map((p) => p.textContent).join('\n');
  // Every moment the field was disabled or lost the focus between the keys.
  const watch = (field) => {
    const seen = { disabled: false, blurred: false };
    const observer = new MutationObserver(() => {
      if (field.disabled) seen.disabled = true;
    });
    observer.observe(field, { attributes: true, attributeFilter: ['disabled'] });
    const onBlur = () => (seen.blurred = true);
    field.addEventListener('blur', onBlur);
    return () => {
      observer.disconnect();
      field.removeEventListener('blur', onBlur);
      return seen;
    };
  };
  // Opens a view from the home page's card and waits for its first report.
  const open = async (path, field, loaded) => {
    (await waitFor(() => document.querySelector('a.nav-control.home')))?.click();
    (await waitFor(() => document.querySelector(`a[data-card="${path}"]`)))?.click();
    const input = await waitFor(() => document.querySelector(field));
    await waitFor(() => loaded(report()));
    return input;
  };
  // One step: the driver types into `input`; the report for `expected` follows.
  const step = async (name, input, done) => {
    input.focus();
    const stop = watch(input);
    readyFor(name);
    await keysDone();
    const seen = stop();
    const text = await waitFor(() => (done(report()) ? report() : null), 200);
    return {
      value: input.value,
      focused: document.activeElement === input,
      disabled: seen.disabled,
      loaded: text !== null,
      shown: (report().match(/=== [A-Z ]+: [^=]+ ===|MOON VOID OF COURSE - [A-Z]+ \d{4}/) || [])[0] ?? null,
    };
  };
  try {
    const year = new Date().getFullYear();
    const day = await open('/daily-planner', '#daily-date', (t) => t.includes('=== DAILY PLANNER:'));
    r.daily = await step('daily', day, (t) => t.includes(`=== DAILY PLANNER: ${year}-10-25 ===`));

    const week = await open('/weekly-planner', '#start-date', (t) => t.includes('=== WEEKLY PLANNER:'));
    r.weekly = await step('weekly', week, (t) => t.includes(`=== WEEKLY PLANNER: ${year}-10-25 - `));

    const moon = await open('/moon-voc', 'input[type="date"][aria-label="Date"]', (t) => t.includes('MOON VOID OF COURSE - '));
    r.moon = await step('moon', moon, (t) => t.includes(`MOON VOID OF COURSE - OCTOBER ${year}`));
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
