// Page script for people_scale.sh: in the real window with many people
// stored, the time from the page's start until the person chooser lists
// them all and can be used (the driver then reads the window's memory), the
// window's stalls after a person is picked in the chooser, and the time from
// choosing "Edit Birth Data" until the people page shows its table; for
// each, the longest wait between two frames. The driver puts the number of
// people stored in window.__PEOPLE__.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  // The longest gap between frames since the last call of `longest`.
  let last = performance.now();
  let worst = 0;
  const frame = (t) => {
    worst = Math.max(worst, t - last);
    last = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const longest = () => {
    const w = worst;
    worst = 0;
    return Math.round(w);
  };
  try {
    const chooser = await waitFor(() => document.querySelector('select[aria-label="Person or event"]'), 2400);
    const listed = await waitFor(() => !chooser.disabled && chooser.options.length >= 3 + window.__PEOPLE__, 2400);
    if (!listed) throw new Error('the chooser never listed all ' + window.__PEOPLE__ + ' people');
    r.chooser_ms = Math.round(performance.now());
    r.chooser_frame_ms = longest();
    r.listed = chooser.options.length - 3;
    const done = keysDone();
    await readyFor('memory');
    await done;
    await sleep(500);
    longest();
    // A pick saves the selection: the longest answer of a bridge call made
    // over and over for three seconds after it is the longest the window's
    // main loop was held.
    const person = chooser.options[3 + Math.floor(window.__PEOPLE__ / 2)].value;
    chooser.value = person;
    chooser.dispatchEvent(new Event('change', { bubbles: true }));
    const pickStart = performance.now();
    let held = 0;
    while (performance.now() - pickStart < 3000) {
      const asked = performance.now();
      await b.invoke('plugin:app|version', {});
      held = Math.max(held, performance.now() - asked);
      await sleep(20);
    }
    r.pick_held_ms = Math.round(held);
    r.pick_frame_ms = longest();
    await sleep(500);
    longest();
    const start = performance.now();
    chooser.value = '__edit__';
    chooser.dispatchEvent(new Event('change', { bubbles: true }));
    const n = window.__PEOPLE__;
    const everyone = await waitFor(() => {
      // The table holds everyone when the count under it says so, or, drawn
      // a page at a time, when its pager counts them all.
      const summary = document.querySelector('p.summary');
      const pager = document.querySelector('nav.pages .page-text');
      const counted = (summary && summary.textContent === `Showing ${n} record${n === 1 ? '' : 's'}`)
        || (pager && new RegExp(`^Rows 1\u2013\\d+ of ${n} `).test(pager.textContent));
      // The page reads the list again when it opens: it is ready once that
      // read has ended too.
      return counted && document.querySelector('tbody tr') && !document.querySelector('.management .loading');
      // 75 s: within the 90 s the driver waits for the report after the keys.
    }, 1500);
    if (!everyone) throw new Error('the people page never counted all ' + n + ' people');
    await new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
    r.people_ms = Math.round(performance.now() - start);
    r.people_frame_ms = longest();
    r.rows_drawn = document.querySelectorAll('tbody tr').length;
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
