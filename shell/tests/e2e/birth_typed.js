// The birth form typed with real keys (run_typing_e2e.sh types them): the
// name alone; the Gender/Type list opened and closed, then left; the rest
// of a person with Tab after every field; the page left and the form found
// again as it was typed; then, cleared, the person again without Tab where a
// field moves on by itself; a day half typed, the page left and the day's
// second digit typed on coming back. Last, the stored person's minute changed in the
// people page's edit dialog. What the fields hold and which errors show
// after each step.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const byLabel = (text, within = document) => {
    const label = [...within.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
    if (!label) return null;
    return label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('input, select');
  };
  const button = (text, within = document) =>
    [...within.querySelectorAll('button')].find((x) => x.textContent.trim() === text);
  const choose = (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const chooser = () => waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
  const enterForm = async () => {
    const c = await chooser();
    await waitFor(() => !c.disabled);
    choose(c, '__enter__');
    return waitFor(() => byLabel('Name *'));
  };
  const goHome = async () => {
    (await waitFor(() => document.querySelector('a.nav-control.home')))?.click();
    await waitFor(() => !byLabel('Name *'));
  };
  const fields = () =>
    ['Name *', 'Gender/Type *', 'Year', 'Month', 'Day', 'Hour', 'Minute', 'AM/PM'].map((l) => byLabel(l)?.value ?? null);
  const errors = () => ({
    summary: [...document.querySelectorAll('.summary li')].map((li) => li.textContent.trim()),
    under: [...document.querySelectorAll('.error-text')].map((p) => p.textContent.trim()),
  });
  try {
    let name = await enterForm();
    name.focus();
    readyFor('name');
    await keysDone();
    r.after_name = errors();

    // While the list is open the window has lost the focus to it: what the
    // page shows then, looked at every 50 ms until the keys are done.
    const sex = byLabel('Gender/Type *');
    const watch = { opened: false, fix_while_open: false, active_while_open: true };
    const looking = setInterval(() => {
      if (document.hasFocus()) return;
      watch.opened = true;
      if (document.querySelector('.summary')) watch.fix_while_open = true;
      if (document.activeElement !== sex) watch.active_while_open = false;
    }, 50);
    readyFor('list');
    await keysDone();
    clearInterval(looking);
    r.list = watch;
    r.after_list = errors();

    readyFor('tabbed');
    await keysDone();
    r.tabbed = fields();

    // Another page, then back: the entry is there as it was typed.
    await goHome();
    await enterForm();
    r.draft = fields();
    button('Clear Form')?.click();
    name = await waitFor(() => (byLabel('Name *')?.value === '' ? byLabel('Name *') : null));
    r.cleared = fields();
    name.focus();
    readyFor('untabbed');
    await keysDone();
    r.untabbed = fields();
    r.after_all = errors();

    // A day half typed when the page is left takes its second digit when
    // the form is found again: "2", another page, then "1" is the 21st.
    button('Clear Form')?.click();
    const year = await waitFor(() => (byLabel('Year')?.value === '' ? byLabel('Year') : null));
    year.focus();
    readyFor('half_day');
    await keysDone();
    await goHome();
    await enterForm();
    const day = await waitFor(() => byLabel('Day'));
    day.focus();
    day.setSelectionRange(day.value.length, day.value.length);
    readyFor('half_day_more');
    await keysDone();
    r.half_day = {
      fields: ['Year', 'Month', 'Day'].map((l) => byLabel(l)?.value ?? null),
      typed: [...document.querySelectorAll('.confirmation span')].map((x) => x.textContent.trim())[0] ?? null,
    };
    button('Clear Form')?.click();
    await waitFor(() => byLabel('Name *')?.value === '');

    // The stored person's minute alone, in the people page's edit dialog.
    const c = await chooser();
    choose(c, '__edit__');
    const edit = await waitFor(() => button('Edit'));
    edit.click();
    const dialog = await waitFor(() => document.querySelector('[role="dialog"]'));
    const minute = await waitFor(() => byLabel('Minute', dialog));
    minute.focus();
    readyFor('minute');
    await keysDone();
    const update = await waitFor(() => {
      const x = button('Update Birth Data', dialog);
      return x && !x.disabled ? x : null;
    }, 40);
    r.minute = { value: minute.value, update: update ? 'enabled' : 'disabled' };
    update?.click();
    r.minute.said = await waitFor(() => {
      const s = [...document.querySelectorAll('[role="status"]')].find((x) => x.textContent.includes('Success!'));
      return s ? s.textContent.replace(/\s+/g, ' ').trim() : null;
    }, 200);
    const store = await b.invoke('plugin:store|load', { path: 'nimbrel.dat' });
    const records = await b.invoke('plugin:store|get', { rid: store, key: 'birth_data_records' });
    const ann = (records || []).find((x) => x.id === 'ann');
    r.minute.stored = ann
      ? { time: ann.time, latitude: ann.latitude, timezone: ann.timezone, utc_date: ann.utc_date, utc_time: ann.utc_time }
      : null;
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
