// Runs in the real page: twelve place look-ups that the place service holds
// back for seconds are in flight, and commands sent meanwhile (a quick one
// and the chat's Stop) answer at once instead of after them.
(async () => {
  const b = window.__NIMBREL__;
  const r = {};
  let slowDone = 0;
  const slow = [];
  for (let i = 0; i < 12; i++) {
    const call = b.invoke('resolve_birth_location', {
      city: 'Tromsø', country: 'NO', localDate: '1990-06-15', localTime: '14:30',
    });
    slow.push(call.then(() => {}, () => {}).finally(() => slowDone++));
  }
  // Long enough for every look-up to have reached the place service.
  await sleep(500);
  const timed = async (command, args) => {
    const start = performance.now();
    const answer = await b.invoke(command, args).then((v) => ({ ok: v !== null }), (e) => ({ err: e }));
    return { answer, slow_done: slowDone, ms: Math.round(performance.now() - start) };
  };
  r.quick = await timed('get_default_aspect_orbs', {});
  r.stop = await timed('cancel_chat', { conversationId: 'not-streaming' });
  await Promise.all(slow);
  r.slow_done = slowDone;
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
