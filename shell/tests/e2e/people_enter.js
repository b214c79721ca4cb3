// First run of the people flow: enter a person by typing an ambiguous city,
// choose one of the places found, save, and report what the form showed.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const byLabel = (text) => {
    const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
    if (!label) return null;
    return label.htmlFor ? document.getElementById(label.htmlFor) : label.querySelector('input, select');
  };
  const button = (text) => [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === text);
  const type = (el, value) => {
    el.focus();
    el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    el.blur();
  };
  const choose = (el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const report = () => b.invoke('plugin:test|report', { result: JSON.stringify(r) });
  try {
    // The way a user gets there: the person chooser's "Enter Birth Data".
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
    await waitFor(() => !chooser.disabled);
    choose(chooser, '__enter__');
    r.title = (await waitFor(() => (byLabel('Name *') ? document.title : null))) ?? 'no entry form';
    type(byLabel('Name *'), 'Ada Springfield');
    choose(byLabel('Gender/Type *'), 'female');
    type(byLabel('Year'), '1990');
    type(byLabel('Month'), '06');
    type(byLabel('Day'), '15');
    choose(byLabel('Hour'), '2');
    choose(byLabel('Minute'), '30');
    choose(byLabel('AM/PM'), 'PM');
    type(byLabel('City *'), 'Springfield');
    type(byLabel('Country Code'), 'US');
    const lookup = await waitFor(() => {
      const x = button('Lookup Location');
      return x && !x.disabled ? x : null;
    });
    lookup.click();
    const pick = await waitFor(() =>
      [...document.querySelectorAll('button.candidate')].find((x) => x.textContent.includes("39°48'N 89°39'W")),
    );
    r.candidates = document.querySelectorAll('button.candidate').length;
    r.pick_name = pick.querySelector('.candidate-name')?.textContent.trim();
    pick.click();
    const panel = await waitFor(() => {
      const h = [...document.querySelectorAll('h3, h4, strong')].find((x) => x.textContent.trim() === 'Place and Time');
      return h ? h.closest('section, div') : null;
    });
    r.panel = panel ? panel.textContent.replace(/\s+/g, ' ').trim() : 'no place panel';
    const save = await waitFor(() => {
      const x = button('Save Birth Data');
      return x && !x.disabled ? x : null;
    });
    save.click();
    r.saved = (await waitFor(() =>
      document.body.textContent.includes("Ada Springfield's birth data saved!") ? 'saved' : null,
    )) ?? 'not saved';
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await report();
})();
