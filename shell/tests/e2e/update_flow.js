// The update flow in the real window. First run (the installed 0.9.1): the
// home page's banner offers the update and leads to the settings page,
// which installs it; the application restarts into what it installed.
// Second run (0.9.2): report the version and what the first run saw, open
// the settings page from the gear menu and check again by hand.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const button = (text) => [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === text);
  const text = () => document.body.textContent.replace(/\s+/g, ' ');
  const report = () => b.invoke('plugin:test|report', { result: JSON.stringify(r) });
  const memo = async () => b.invoke('plugin:store|load', { path: 'update-e2e.json' });
  const openSettings = async () => {
    (await waitFor(() => document.querySelector('button[aria-label="More options"]'))).click();
    (await waitFor(() => [...document.querySelectorAll('[role="menuitem"]')].find((x) => x.textContent.trim() === 'Settings'))).click();
    return waitFor(() => (location.pathname === '/settings' ? document.title : null));
  };
  try {
    r.version = await b.invoke('plugin:app|version', {});
    if (r.version === '0.9.1') {
      // The home page's silent check finds the update and its banner leads
      // to the settings page.
      r.banner = (await waitFor(() => (text().includes('Update Available: 0.9.2') ? 'shown' : null), 600)) ?? 'not shown';
      (await waitFor(() => button('Update Now')))?.click();
      r.title = await waitFor(() => (location.pathname === '/settings' ? document.title : null));
      const offered = await waitFor(() => (text().includes('Version 0.9.2 available') ? text() : null), 600);
      if (!offered) {
        r.failure = 'no update offered: ' + text().slice(0, 400);
        await report();
        return;
      }
      const rid = await memo();
      await b.invoke('plugin:store|set', {
        rid,
        key: 'first',
        value: { banner: r.banner, title: r.title, notes: offered.includes('Faster searches') },
      });
      await b.invoke('plugin:store|save', { rid });
      (await waitFor(() => button('Update & Restart'))).click();
      // Success restarts the application into the new version; a failure
      // stays on this page with its message.
      const failed = await waitFor(() => (button('Retry') ? text() : null), 1200);
      if (failed) {
        r.failure = 'update failed: ' + failed.slice(0, 400);
        await report();
      }
      return;
    }
    const rid = await memo();
    r.first = await b.invoke('plugin:store|get', { rid, key: 'first' });
    r.title = await openSettings();
    r.about = (await waitFor(() => (text().includes('0.9.2') ? 'shows 0.9.2' : null), 200)) ?? 'no version shown';
    (await waitFor(() => button('Check for Updates'))).click();
    r.after = (await waitFor(() => (text().includes('Up to date') ? 'up to date' : null), 600)) ?? text().slice(0, 300);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await report();
})();
