// Page script for window_idle.sh's streaming cost: beside a week's report,
// a question sent in the chat pane; the chat backend stand-in streams a long
// answer. The driver is told when the answer shows whole (its last words in
// the pane), which ends the measurement; the page reports how long the
// answer took to show and how much of it did.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  const last = 'That is the whole answer.';
  const answer = () => {
    const messages = document.querySelectorAll('[data-role="assistant"] .bubble');
    return messages.length ? messages[messages.length - 1] : null;
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    const report = await waitFor(() =>
      [...document.querySelectorAll('.report')].some((p) => p.textContent.includes('WEEKLY PLANNER')));
    if (!report) throw new Error('the weekly report did not show');
    const box = await waitFor(() => {
      const field = chatBox();
      return field && !field.disabled ? field : null;
    });
    if (!box) throw new Error('the chat box did not become ready');
    await sleep(1000);
    box.focus();
    // The box's own document (it may have one of its own) takes the edit.
    box.ownerDocument.execCommand('insertText', false, 'What does this week hold for me?');
    const send = await waitFor(() => {
      const button = document.querySelector('button[aria-label="Send"]');
      return button && !button.disabled ? button : null;
    }, 100);
    if (!send) throw new Error('the Send button did not become ready');
    const start = performance.now();
    send.click();
    // Looked for four times a second, for up to ten minutes: the look costs
    // the page next to nothing.
    let whole = false;
    for (let i = 0; i < 2400 && !whole; i++) {
      await sleep(250);
      whole = (answer()?.textContent ?? '').includes(last);
    }
    r.ms = Math.round(performance.now() - start);
    r.chars = (answer()?.textContent ?? '').length;
    if (!whole) throw new Error('the answer did not show whole within ten minutes');
    await readyFor('answered');
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
