// Second run of the people flow, after a restart: the person entered in the
// first run is in the chooser; choosing it opens the personality view.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  try {
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'));
    const option = await waitFor(() => [...chooser.options].find((o) => o.textContent.startsWith('Ada Springfield')));
    r.entry = option ? option.textContent : 'not listed';
    if (option) {
      chooser.value = option.value;
      chooser.dispatchEvent(new Event('change', { bubbles: true }));
      r.view = await waitFor(() => (location.pathname === '/personality' && document.title.startsWith('Personality') ? document.title : null));
      // The report as the page shows it: the person's angles, from the engine.
      const report = await waitFor(() => {
        // The text itself, with its line breaks, however the page lays it out.
        const text = document.body.textContent;
        return text.includes('Ascendant:') ? text : null;
      }, 400);
      const line = (name) => {
        const found = (report || '').match(new RegExp('^\\s*(' + name + ': .*?)\\s*$', 'm'));
        return found ? found[1] : 'missing';
      };
      r.ascendant = line('Ascendant');
      r.midheaven = line('Midheaven');
    }
    const store = await b.invoke('plugin:store|load', { path: 'nimbrel.dat' });
    const records = await b.invoke('plugin:store|get', { rid: store, key: 'birth_data_records' });
    const ada = (records || []).find((x) => x.name === 'Ada Springfield');
    r.record = ada
      ? {
          city: ada.city, country: ada.country, latitude: ada.latitude, longitude: ada.longitude,
          timezone: ada.timezone, date: ada.date, time: ada.time, utc_date: ada.utc_date, utc_time: ada.utc_time,
        }
      : null;
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
