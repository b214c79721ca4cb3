// Runs in the real page: the machine's zone as the page's clock reads it
// and as the native side reports it, and where the page's storage went.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  r.page = Intl.DateTimeFormat().resolvedOptions().timeZone;
  r.page_offset = -new Date(Date.UTC(2026, 6, 1, 12)).getTimezoneOffset();
  try {
    const migrated = await b.invoke('migrate_birth_data_display_timezone', { records: [] });
    r.native = migrated.local_timezone;
  } catch (e) {
    r.native_error = String(e);
  }
  // The page's own storage, which the web view keeps in its data folder.
  try {
    localStorage.setItem('e2e', 'kept');
  } catch (e) {
    r.storage_error = String(e);
  }
  await sleep(500);
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
