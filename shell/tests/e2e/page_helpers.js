// Put in front of every page script that run_app (e2e_lib.sh) hands to the
// window: waiting helpers shared by the scripts.
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
// What find() returns once it is truthy, looking every 50 ms; null after
// `tries` looks.
const waitFor = async (find, tries = 900) => {
  for (let i = 0; i < tries; i++) {
    const found = find();
    if (found) return found;
    await sleep(50);
  }
  return null;
};
// Steps typed with real keys by the driver (e2e_lib.sh: wait_ready, keys,
// keys_done): readyFor tells the driver the page waits for a step's keys,
// and keysDone resolves at the F9 that ends them.
const readyFor = (step) => window.__NIMBREL__.invoke('plugin:test|ready', { step });
const keysDone = () =>
  new Promise((res) => {
    const onKey = (e) => {
      if (e.key !== 'F9') return;
      e.preventDefault();
      e.stopPropagation();
      window.removeEventListener('keydown', onKey, true);
      res();
    };
    window.addEventListener('keydown', onKey, true);
  });
// A field in a frame of its own, the frame named for it (or, in a build from
// before it had one, in the page, which the benches that measure two builds
// side by side meet).
const framedField = (name, tag) =>
  document.querySelector(`iframe[title="${name}"]`)?.contentDocument?.querySelector(tag) ??
  document.querySelector(`${tag}[aria-label="${name}"]`);
// The chat box.
const chatBox = () => framedField('Chat message', 'textarea');
