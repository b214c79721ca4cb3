// Page script for chat_flood.sh: beside a week's report, three questions to
// the chat backend stand-in, each marked for the driver (which adds up the
// window's CPU between the marks):
//   rapid:    a fresh conversation whose backend sends a word as an event,
//             10,000 a second; Stop is pressed 3 s after its first text;
//   flood:    an answer as fast as the backend can send, cut at its limit;
//             measured from the send to the moment its cut note shows;
//   followup: a question whose history holds the flooded answer, answered
//             at 10,000 events a second; Stop is pressed 6 s after its
//             first text.
// The page reports, for each, how long its first text (or its cut note)
// took to show after the question, and the longest time its
// 50 ms timer went without ticking (how long the page was deaf to input).
// A Stop is a timer set for its moment: when the page is busy it runs late,
// as a user's click would wait; `stop_at` is the moment it was meant for,
// which the driver holds against the moment the backend saw its reader go.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  let lastTick = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - lastTick);
    lastTick = now;
  }, 50);
  const freeze = () => {
    const gap = Math.max(longest, performance.now() - lastTick);
    longest = 0;
    lastTick = performance.now();
    return Math.round(gap);
  };
  const answers = () => [...document.querySelectorAll('.message.assistant')];
  const answerLength = () => (answers().at(-1)?.querySelector('.markdown')?.textContent ?? '').length;
  const errorText = () => document.querySelector('[role="alert"] .message')?.textContent ?? '';
  const stopButton = () => document.querySelector('button[title="Stop"]');
  const ask = async (question) => {
    const box = await waitFor(() => {
      const x = chatBox();
      return x && !x.disabled ? x : null;
    }, 3600);
    if (!box) throw new Error('the chat box did not become ready');
    box.value = question;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    await sleep(100);
    document.querySelector('button[title="Send"]').click();
  };
  // Asks, waits for text, lets it stream `ms`, then presses Stop by a timer.
  const streamThenStop = async (question, ms) => {
    const before = answers().length;
    await ask(question);
    const sent = performance.now();
    freeze();
    await readyFor('streaming');
    await waitFor(() => answers().length > before && answerLength() > 0, 12000);
    const firstText = Math.round(performance.now() - sent);
    const stopAt = Date.now() + ms;
    const stopped = new Promise((resolve) =>
      setTimeout(() => {
        const clicked = Date.now();
        stopButton()?.click();
        resolve(clicked);
      }, ms),
    );
    const clicked = await stopped;
    await waitFor(() => !stopButton(), 3600);
    const result = { first_text_ms: firstText, stop_at: stopAt, click_late_ms: clicked - stopAt, freeze_ms: freeze() };
    await readyFor('stopped');
    return result;
  };
  try {
    (await waitFor(() => document.querySelector('a[data-card="/weekly-planner"]')))?.click();
    await waitFor(() => [...document.querySelectorAll('.report')].some((p) => p.textContent.includes('WEEKLY PLANNER')));
    await sleep(1000);

    r.rapid = await streamThenStop('mode:rapid', 3000);
    await sleep(2000);

    await ask('mode:flood');
    const sent = performance.now();
    freeze();
    await readyFor('streaming');
    await waitFor(() => errorText() !== '', 7200);
    r.flood = { cut_note_ms: Math.round(performance.now() - sent), freeze_ms: freeze(), error: errorText() };
    await readyFor('stopped');
    await sleep(2000);

    r.followup = await streamThenStop('mode:rapid', 6000);
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  clearInterval(timer);
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
