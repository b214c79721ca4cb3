// Page script for window_typing.sh: the weekly planner beside a week's
// report, its chat box and then its focus-item field focused in turn, each
// announced to the driver with its place on the screen ("chat X Y W H"),
// which then types real keys into it until F9.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  // In the page's coordinates, also for a field in a frame of its own.
  const place = (el) => {
    const box = el.getBoundingClientRect();
    const frame = el.ownerDocument.defaultView.frameElement?.getBoundingClientRect() ?? { left: 0, top: 0 };
    return [box.left + frame.left, box.top + frame.top, box.width, box.height].map((v) => Math.round(v)).join(' ');
  };
  const typeInto = async (step, field) => {
    field.focus();
    await sleep(500);
    readyFor(`${step} ${place(field)}`);
    await keysDone();
    r[step] = field.value.length;
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    await waitFor(() => [...document.querySelectorAll('.report')].some((p) => p.textContent.includes('WEEKLY PLANNER')));
    const chat = await waitFor(() => {
      const box = chatBox();
      return box && !box.disabled ? box : null;
    });
    await sleep(1000);
    await typeInto('chat', chat);
    await typeInto('focus', framedField('New focus item', 'input'));
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
