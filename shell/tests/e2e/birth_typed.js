// The birth form typed with real keys (run_typing_e2e.sh types them): the
// name alone, then the rest of a person with Tab after every field, then
// again without Tab where a field moves on by itself. What the fields hold
// and which errors show after each step.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const byLabel = (text) => {
    const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
    if (!label) return null;
    return label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('input, select');
  };
  const choose = (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const enterForm = async () => {
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
    await waitFor(() => !chooser.disabled);
    choose(chooser, '__enter__');
    return waitFor(() => byLabel('Name *'));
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

    readyFor('tabbed');
    await keysDone();
    r.tabbed = fields();

    (await waitFor(() => document.querySelector('a.nav-control.home')))?.click();
    await waitFor(() => !byLabel('Name *'));
    name = await enterForm();
    name.focus();
    readyFor('untabbed');
    await keysDone();
    r.untabbed = fields();
    r.after_all = errors();
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
