// Runs in the real page, against the chat stand-in: while an answer that
// never ends streams in, the page's timers keep running and Stop ends it;
// an answer that floods in as fast as it can is cut at its limit with a
// message; a follow-up whose history holds that answer, at 10,000 events a
// second, leaves the timers running too and Stop reaches the backend at
// once; an answer whose reply closes inside a line says it was cut; a 429
// says how long to wait; a stopped answer says it was stopped. Each send picks the stand-in's behaviour with
// the question "mode:..." (nimbrel-chat-backend).
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  let ticks = 0;
  const timer = setInterval(() => ticks++, 50);
  const answers = () => [...document.querySelectorAll('.message.assistant')];
  const answerText = () => (answers().at(-1)?.querySelector('.markdown')?.textContent ?? '').trim();
  // Without line ends: an answer drawn in parts has one between its parts.
  const answerLength = () => answerText().replace(/\n/g, '').length;
  const errorText = () => document.querySelector('[role="alert"] .message')?.textContent ?? '';
  const stopButton = () => document.querySelector('button[title="Stop"]');
  const markedStopped = () => Boolean(answers().at(-1)?.querySelector('.meta .stopped'));
  const ask = async (question) => {
    const box = await waitFor(() => {
      const x = chatBox();
      return x && !x.disabled ? x : null;
    });
    box.value = question;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    await sleep(100);
    document.querySelector('button[title="Send"]').click();
  };
  // An answer is drawn in the frames after its text came: waits until what
  // it shows stops growing.
  const drawn = async () => {
    for (let i = 0, last = -1, same = 0; i < 60 && same < 3; i++) {
      same = answerLength() === last ? same + 1 : 0;
      last = answerLength();
      await sleep(1000);
    }
  };
  // The timer's ticks over `ms` of wall time, and how late the page was.
  const ticksOver = async (ms) => {
    const start = ticks;
    const t0 = performance.now();
    await sleep(ms);
    return { ticks: ticks - start, slept_ms: Math.round(performance.now() - t0) };
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    await waitFor(() => [...document.querySelectorAll('.report')].some((p) => p.textContent.includes('WEEKLY PLANNER')));

    // The timer at rest, for comparison: a loaded machine ticks it less.
    r.idle = await ticksOver(2000);

    // An answer that never ends, at its own pace: Stop works while it streams.
    await ask('mode:endless');
    await waitFor(() => answerLength() > 200);
    const during = await ticksOver(2000);
    const stop = stopButton();
    const lengthAtStop = answerLength();
    stop?.click();
    await waitFor(() => !stopButton(), 100);
    // Text that came before Stop may still be being drawn; after that the
    // answer must not grow.
    await drawn();
    const settled = answerLength();
    await sleep(1500);
    r.endless = {
      grew: lengthAtStop > 1000,
      ...during,
      stop_clicked: Boolean(stop),
      stopped: !stopButton() && answerLength() === settled,
      marked: markedStopped(),
    };
    await b.invoke('plugin:test|ready', { step: 'endless-stopped' });

    // An answer as fast as the backend can send: the page stays live and the
    // answer ends at its limit with the reason.
    await ask('mode:flood');
    console.log('chat check: flood sent');
    const flood = await ticksOver(3000);
    console.log('chat check: flood ticks ' + JSON.stringify(flood) + ' length ' + answerLength());
    await waitFor(() => errorText() !== '', 400);
    console.log('chat check: flood error ' + errorText());
    await drawn();
    r.flood = { ...flood, error: errorText(), length: answerLength(), streaming: Boolean(stopButton()) };

    // A follow-up, its history holding the flooded answer, whose backend
    // sends each word as an event, 10,000 a second: the page stays live,
    // and the moment of Stop is told to the driver, which holds it against
    // the moment the backend saw its reader go.
    await ask('mode:rapid');
    await waitFor(() => answers().length >= 2 && answerLength() > 200 && Boolean(stopButton()));
    const rapid = await ticksOver(2000);
    const stopAt = Date.now();
    stopButton()?.click();
    await waitFor(() => !stopButton(), 100);
    r.rapid = { ...rapid, stop_at: stopAt, marked: markedStopped() };

    await ask('mode:cut');
    await waitFor(() => errorText() !== '', 200);
    await drawn();
    r.cut = { error: errorText(), text: answerText() };

    await ask('mode:rate-limited');
    await waitFor(() => errorText() !== '', 200);
    r.rate_limited = errorText();

    await ask('mode:rate-limited-date');
    await waitFor(() => errorText() !== '', 200);
    r.rate_limited_date = errorText();
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  clearInterval(timer);
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
