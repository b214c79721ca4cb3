// Page script for window_typing.sh: in the real window, forty keys typed
// (through the editor, as a key does) into the weekly planner's chat box
// and forty into its focus-item field, each timed from the key to the end of
// the frame that shows it, and the same wait with no key for a baseline.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
  // Milliseconds from a key (none for the baseline) to the end of its frame.
  const timeKeys = async (field) => {
    field?.focus();
    const costs = [];
    for (let i = 0; i < 40; i++) {
      await sleep(30);
      const start = performance.now();
      if (field) document.execCommand('insertText', false, 'abcdefghij'[i % 10]);
      await new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
      costs.push(performance.now() - start);
    }
    return median(costs);
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    await waitFor(() => [...document.querySelectorAll('.report')].some((p) => p.textContent.includes('WEEKLY PLANNER')));
    const chat = await waitFor(() => {
      const box = document.querySelector('textarea[aria-label="Chat message"]');
      return box && !box.disabled ? box : null;
    });
    await sleep(1000);
    r.idle = await timeKeys(null);
    r.chat = await timeKeys(chat);
    r.focus = await timeKeys(document.querySelector('input[aria-label="New focus item"]'));
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
