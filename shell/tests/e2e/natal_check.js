// Three stored people's natal reports in the real window, each chosen in the
// person chooser: the aspect lines of the Recife birth and the first body
// line of the Sunday birth and the house system of the Alert birth, as the
// page shows them.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const choose = async (name) => {
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
    const option = await waitFor(() => [...(chooser?.options ?? [])].find((o) => o.textContent.startsWith(name)));
    if (!option) return false;
    chooser.value = option.value;
    chooser.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  };
  // The report text, with its line breaks, once the engine's answer is in.
  const report = (name) =>
    waitFor(() => {
      const text = document.body.textContent;
      return text.includes('Natal Chart for ' + name) && text.includes('Aspects:') ? text : null;
    }, 400);
  const line = (text, start) => {
    const found = (text || '').match(new RegExp('^\\s*(' + start + '.*?)\\s*$', 'm'));
    return found ? found[1] : 'missing';
  };
  try {
    if (!(await choose('Iara Costa'))) throw new Error('Iara Costa is not in the chooser');
    r.view = await waitFor(() => (location.pathname === '/personality' && document.title.startsWith('Personality') ? document.title : null));
    const recife = (await report('Iara Costa')) || '';
    r.sun_mc = line(recife, 'Sun Opposition Midheaven');
    r.mars_mc = line(recife, 'Mars Sextile Midheaven');
    r.recife_nadir = /Nadir|Descendant/.test(recife.slice(recife.indexOf('Aspects:')));
    if (!(await choose('Noah Sunday'))) throw new Error('Noah Sunday is not in the chooser');
    const sunday = (await report('Noah Sunday')) || '';
    const after = sunday.match(/House System: Placidus\s*\n\s*(\S[^\n]*?)\s*\n/);
    r.first_body = after ? after[1] : 'missing';
    r.stray = /Feb 13, 1983/.test(sunday);
    if (!(await choose('Aput Alert'))) throw new Error('Aput Alert is not in the chooser');
    r.alert_houses = line((await report('Aput Alert')) || '', 'House Cusps:');
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
