// A returning user's home cards in the real window (run_home_cards_e2e.sh
// drives it): the static first screen the window paints before any code
// runs, rebuilt from the page the shell served, against the grid the
// application then draws, in both themes, at the window's default size and
// at a narrow one. Every card's rectangle, in order, on both; the driver
// takes a picture of each. The driver holds the clock at a moment the Moon is
// void and Mercury retrograde: both live cards widen over the room their
// row kept for them, in the same place and height, and no other card moves.
(async () => {
  const b = window.__NIMBREL__;
  const r = { sizes: {} };
  const root = document.documentElement;
  const rects = (links) =>
    links.map((a) => {
      const x = a.getBoundingClientRect();
      return [a.getAttribute('href'), Math.round(x.left), Math.round(x.top), Math.round(x.width), Math.round(x.height)];
    });
  const live = () => [...document.querySelectorAll('[data-testid="feature-cards"] a[data-card]')];
  const LIVE = ['/moon-voc', '/mercury-retro'];
  // A live card's width apart: plain on the static screen, perhaps wide after.
  const placed = (list) => list.map(([href, ...box]) => (LIVE.includes(href) ? [href, ...box.slice(0, 2), box[3]] : [href, ...box]));
  const widths = (list) => LIVE.map((path) => list.find(([href]) => href === path)?.[3]);
  // The served page's static frame and first screen, shown over the
  // application as the window showed them before it ran.
  const served = new DOMParser().parseFromString(await (await fetch('/')).text(), 'text/html');
  const marks = served.documentElement.getAttribute('data-start');
  const showStatic = () => {
    const parts = ['boot-frame', 'boot-start'].map((id) => document.importNode(served.getElementById(id), true));
    for (const part of parts) {
      part.style.zIndex = '1000';
      part.dataset.copy = '';
      document.body.append(part);
    }
    // The sheet the static screen sits on: the page's own background.
    const under = document.createElement('div');
    under.dataset.copy = '';
    under.style.cssText = 'position: fixed; inset: 0; z-index: 999; background: inherit';
    under.style.background = getComputedStyle(document.body).backgroundColor;
    document.body.append(under);
    root.setAttribute('data-start', marks ?? '');
    return [...document.querySelectorAll('#boot-start[data-copy] a.boot-card')];
  };
  const hideStatic = () => {
    for (const part of document.querySelectorAll('[data-copy]')) part.remove();
    root.removeAttribute('data-start');
  };
  try {
    r.marks = marks;
    // The application's grid for the stored, selected person, with the live
    // cards' answers in (or their look-ups failed): what stays on the screen.
    await waitFor(() => live().length === 17);
    await waitFor(() => !document.querySelector('a[data-card] .status.loading'));
    await sleep(300);
    r.status = LIVE.map((path) => document.querySelector(`a[data-card="${path}"] .status`)?.textContent ?? '');
    for (const size of ['default', 'narrow']) {
      if (size === 'narrow') {
        const before = window.innerWidth;
        readyFor('narrow');
        await keysDone();
        await waitFor(() => window.innerWidth < before);
        await sleep(300);
      }
      const shot = { width: window.innerWidth };
      for (const theme of ['light', 'dark']) {
        root.classList.toggle('dark', theme === 'dark');
        await sleep(100);
        const copy = showStatic();
        shot[theme] = { static: rects(copy) };
        readyFor(`${size}_${theme}_static`);
        await keysDone();
        hideStatic();
        shot[theme].live = rects(live());
        readyFor(`${size}_${theme}_live`);
        await keysDone();
        shot[theme].same = JSON.stringify(placed(shot[theme].static)) === JSON.stringify(placed(shot[theme].live));
        // Wide is the two columns of the room and the 1rem gap between them.
        const [plain, now] = [widths(shot[theme].static), widths(shot[theme].live)];
        shot[theme].widened = now.map((w, i) => (Math.abs(w - (2 * plain[i] + 16)) <= 1 ? 'wide' : w === plain[i] ? 'plain' : `${w}px`));
      }
      r.sizes[size] = shot;
    }
  } catch (e) {
    r.failure = String(e && e.stack ? e.stack : e);
  }
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
