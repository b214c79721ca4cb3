// The date bars of the daily, weekly and Moon pages typed with real keys
// (run_typing_e2e.sh types them): a whole day in the order the bar shows
// it, month, day, year, without separators and with them, then Enter, Tab
// or the Up arrow; a day that does not exist; digits typed while the
// calendar is open. What each field then holds, whether it kept the focus
// and stayed enabled, the reason shown, and the report the page loaded.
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
  const shownTitle = () => (report().match(/=== [A-Z ]+: [^=]+ ===|MOON VOID OF COURSE - [A-Z]+ \d{4}/) || [])[0] ?? null;
  // One step: the driver types into `input`; the report `done` looks for follows.
  const step = async (name, input, done, before) => {
    input.focus();
    before?.();
    await sleep(200);
    const calendar = Boolean(document.querySelector('[role="dialog"][aria-label="Calendar"]'));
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
      problem: document.querySelector('[role="alert"]')?.textContent ?? null,
      calendar,
      shown: shownTitle(),
    };
  };
  const calendarButton = () => document.querySelector('.date-bar button[aria-label="Calendar"]');
  try {
    const day = await open('/daily-planner', '#daily-date', (t) => t.includes('=== DAILY PLANNER:'));
    r.daily = await step('daily', day, (t) => t.includes('=== DAILY PLANNER: 2027-03-20 ==='));
    r.daily_impossible = await step('daily_impossible', day, () => false);

    const week = await open('/weekly-planner', '#start-date', (t) => t.includes('=== WEEKLY PLANNER:'));
    r.weekly = await step('weekly', week, (t) => t.includes('=== WEEKLY PLANNER: 2027-03-20 - '), () => calendarButton()?.click());

    const moon = await open('/moon-voc', 'input[aria-label="Date"]', (t) => t.includes('MOON VOID OF COURSE - '));
    r.moon = await step('moon', moon, (t) => t.includes('MOON VOID OF COURSE - MARCH 2027'));
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
