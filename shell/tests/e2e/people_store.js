// The people file's own troubles in the real window: a record the store
// could not hold, two records sharing one id, a pick of a person. The
// driver (run_people_store_e2e.sh) checks the files afterwards.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const pick = async (chooser, value) => {
    chooser.value = value;
    chooser.dispatchEvent(new Event('change', { bubbles: true }));
  };
  try {
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
    await waitFor(() => !chooser.disabled && chooser.options.length >= 6);
    r.entries = [...chooser.options].slice(3).map((o) => o.textContent);
    const notice = await waitFor(() => document.querySelector('[data-testid="kept-records-notice"]'));
    r.notice = notice ? notice.textContent.replace(/\s+/g, ' ').trim() : 'missing';
    const dee = [...chooser.options].find((o) => o.textContent.startsWith('Dee'));
    await pick(chooser, dee.value);
    await waitFor(() => (location.pathname === '/personality' ? true : null));
    await pick(chooser, '__edit__');
    const rows = () => [...document.querySelectorAll('tbody tr')];
    await waitFor(() => rows().length === 3);
    r.rows = rows().map((tr) => tr.querySelector('td span').textContent);
    r.badges = document.querySelectorAll('tbody .badge.warn').length;
    const second = rows().find((tr) => tr.textContent.includes('Ann Two'));
    const renew = [...second.querySelectorAll('button')].find((x) => x.textContent === 'Give New ID');
    renew.click();
    r.badges_after = (await waitFor(() => (document.querySelectorAll('tbody .badge.warn').length === 0 ? 'none' : null), 200)) || 'still marked';
    r.edit_after = [...rows().find((tr) => tr.textContent.includes('Ann Two')).querySelectorAll('button')].map((x) => x.textContent);
    // A save of a large file runs beside the window's main loop: a call
    // made after it is answered before it ends.
    const bulk = await b.invoke('plugin:store|load', { path: 'bulk.json' });
    const list = Array.from({ length: 600000 }, (_, i) => ({ i, name: `Person ${i}` }));
    await b.invoke('plugin:store|set', { rid: bulk, key: 'list', value: list });
    const order = [];
    await Promise.all([
      b.invoke('plugin:store|save', { rid: bulk }).then(() => order.push('save')),
      b.invoke('plugin:app|version', {}).then(() => order.push('version')),
    ]);
    r.order = order;
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  // The selection's save goes out on its own; let it land.
  await sleep(500);
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
