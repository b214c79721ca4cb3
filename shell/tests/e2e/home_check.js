// The home page in the real window for a stored person: the seventeen
// cards, the Moon and Mercury cards' live status from the engine, then the
// Mercury page stepped back to 2023.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const button = (text) => [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === text);
  const text = () => document.body.textContent.replace(/\s+/g, ' ');
  const status = (path) => {
    const s = document.querySelector(`a[data-card="${path}"] .status`);
    const t = s ? s.textContent.trim() : '';
    return t && t !== 'Loading...' ? t : null;
  };
  try {
    r.cards = (await waitFor(() => {
      const n = document.querySelectorAll('a[data-card]').length;
      return n >= 17 ? n : null;
    })) ?? document.querySelectorAll('a[data-card]').length;
    r.moon = (await waitFor(() => status('/moon-voc'))) ?? 'no status';
    r.mercury = (await waitFor(() => status('/mercury-retro'))) ?? 'no status';
    r.person = await waitFor(() => {
      const chosen = document.querySelector('select[aria-label="Person or event"] option:checked')?.textContent ?? '';
      return chosen.startsWith('Ann') ? chosen : null;
    });
    document.querySelector('a[data-card="/mercury-retro"]').click();
    r.page = await waitFor(() => (location.pathname === '/mercury-retro' && text().includes('MERCURY RETROGRADE PERIODS') ? document.title : null));
    // The current year's report, then three years back.
    r.current = (text().match(/MERCURY RETROGRADE PERIODS: (\d{4})/) || [])[1] ?? null;
    for (let year = Number(r.current); year > 2023; year--) {
      (await waitFor(() => button('Previous') ?? [...document.querySelectorAll('button')].find((x) => /previous/i.test(x.getAttribute('aria-label') ?? ''))))?.click();
      await waitFor(() => (text().includes(`MERCURY RETROGRADE PERIODS: ${year - 1}`) ? true : null));
    }
    const report = text();
    r.y2023 = {
      heading: report.includes('MERCURY RETROGRADE PERIODS: 2023'),
      zone: report.includes('Displayed for the America/New_York timezone.'),
      first: report.includes('Period 1: December 29, 2022 - January 18, 2023'),
      began: report.includes('Began in the previous year (2022).'),
      spring: report.includes('Period 2: April 21, 2023 - May 14, 2023'),
      last: report.includes('Period 4: December 13, 2023 - January 1, 2024'),
      continues: report.includes('Continues into the next year (2024).'),
    };
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
