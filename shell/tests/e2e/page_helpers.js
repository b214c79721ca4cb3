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
