// Walks the navigation bar as a user does in one window (run_nav_walk_e2e.sh
// presses the keys): from every view to every other view, each ordered pair
// once, the home page and the person chooser included. A view is reached
// with the bar's own controls: the view menu, the category menu first when
// the view menu does not list it, the person chooser for the birth-data
// pages and for a person (which opens Personality), the overflow menu for
// the settings and custom instructions, and the brand, the home button or
// "Help" for the home page. After every step the page must show the view
// whole: its title, its help banner, its chat's greeting or hint (or no
// chat), its data pane with its own report for the chosen person, and no
// error thrown. The walk stops at the first step that fails and says what
// the window showed instead.
(async () => {
  const b = window.__NIMBREL__;
  const errors = [];
  const described = (x) => `${x}${x?.stack ? `\n${x.stack}` : ''}`;
  window.addEventListener('error', (e) => errors.push(described(e.error ?? e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(`unhandled: ${described(e.reason)}`));

  const PEOPLE = ['Ann Harbor', 'Bo Second'];
  const NO_SECOND = 'Select a second person from the dropdown in the Data pane to see relationship insights.';
  const has = (...parts) => (text) => parts.every((p) => text.includes(p));
  // Each view: path, title, the start of its help text ('' for none), its
  // category, its chat (null: no chat pane) and what its page shows for the
  // person chosen.
  const VIEWS = {
    home: { path: '/', title: 'Nimbrel by Larkspan', help: 'Nimbrel calculates astrological data', cat: null, chat: null,
      page: () => document.querySelectorAll('.single a[data-card]').length === 17 },
    'enter-birth-data': { path: '/enter-birth-data', title: 'Enter Birth Data | Nimbrel', help: '', cat: 'birth_data', chat: null,
      page: () => has('Gender/Type')(single()) },
    'edit-birth-data': { path: '/edit-birth-data', title: 'Manage Birth Data | Nimbrel', help: '', cat: 'birth_data', chat: null,
      page: () => has(...PEOPLE)(single()) },
    personality: { label: 'Personality', cat: 'insights', help: 'Natal charts show planetary positions at birth',
      page: (who) => has(`Natal Chart for ${who}`)(data()) },
    relationship: { label: 'Relationship', cat: 'insights', help: "Relationship insights compare two people's birth charts",
      chat: 'hint', page: () => has('No Data')(data()) },
    'world-news': { label: 'World News', cat: 'insights', help: 'For current and past dates, World News',
      page: () => has('=== WORLD NEWS: ')(data()) },
    'daily-planner': { label: 'Daily Planner', cat: 'planners', help: 'Daily Planner: Get personalized',
      page: (who) => has('=== DAILY PLANNER: ', `Chart for: ${who}`)(data()) },
    'weekly-planner': { label: 'Weekly Planner', cat: 'planners', help: 'Weekly Planner. Get a comprehensive',
      page: (who) => has('=== WEEKLY PLANNER: ', `Goals for ${who}`)(data()) },
    'quarterly-planner': { label: 'Quarterly Planner', cat: 'planners', help: 'Quarterly Planner. View three months',
      page: (who) => has('=== QUARTERLY PLANNER: ', `Chart for: ${who}`)(data()) },
    'travel-planner': { label: 'Travel Planner', cat: 'planners', help: 'Travel Planner. View monthly',
      page: (who) => has('=== TRAVEL PLANNER: ', `Chart for: ${who}`)(data()) },
    'moon-voc': { label: 'Moon VOC Planner', cat: 'planners', help: 'Moon VOC Planner. View Moon',
      page: () => has('MOON VOID OF COURSE - ')(data()) },
    'mercury-retro': { label: 'Mercury Retro Planner', cat: 'planners', help: 'Mercury Retro Planner. View Mercury',
      page: () => has('=== MERCURY RETROGRADE PERIODS: ')(data()) },
    'bitcoin-news': { label: 'Bitcoin News', cat: 'financial', help: 'Bitcoin News View:',
      page: () => has('=== BITCOIN NEWS: ')(data()) },
    'learn-app': { label: 'Learn About the App', cat: 'learn', help: '', page: () => has('Nimbrel UI Guide')(data()) },
    'learn-astrology': { label: 'Learn Astrology', cat: 'learn', help: '', page: () => has('Astrology Learning Roadmap')(data()) },
    'ai-instructions': { path: '/ai-instructions', title: 'AI Custom Instructions | Nimbrel', help: 'Custom instructions improve',
      cat: null, chat: null, overflow: 'AI Custom Instructions', page: () => has('AI Custom Instructions', 'Edit')(single()) },
    settings: { path: '/settings', title: 'Settings | Nimbrel', help: 'Settings. Configure display preferences', cat: null,
      chat: null, overflow: 'Settings', page: () => has('Show Help Banners')(single()) },
  };
  // The chart and planner views: the three-pane frame with the chat.
  for (const [key, v] of Object.entries(VIEWS)) {
    if (!v.label) continue;
    v.path = `/${key}`;
    v.title = `${v.label} | Nimbrel`;
    v.chat ??= 'greeting';
  }
  // The person chooser: the other person, on the Personality view.
  const CHOOSER = 'chooser';
  const FIRST_OF = { insights: 'personality', planners: 'daily-planner', financial: 'bitcoin-news', learn: 'learn-app' };
  const CATEGORY_LABEL = { insights: 'Insights', planners: 'Planners', financial: 'Financial', learn: 'Learn' };

  const nav = () => document.querySelector('nav[aria-label="Main navigation"]');
  const navSelect = (label) => nav()?.querySelector(`select[aria-label="${label}"]`);
  const text = (el) => (el?.innerText ?? '').trim();
  const single = () => text(document.querySelector('main .single'));
  const data = () => text(document.querySelector('[data-pane="raw-data"]'));

  // What the window shows now, for the checks and for a failure's report.
  const shown = () => {
    const chat = document.querySelector('[data-testid="chat-messages"]');
    return {
      path: location.pathname,
      title: document.title,
      help: text(document.querySelector('[data-testid="help-banner"]')),
      panes: [...document.querySelectorAll('[data-pane]')].map((p) => p.getAttribute('data-pane')),
      dataTitle: text(document.querySelector('[data-pane="raw-data"] .pane-title')),
      greeting: chat ? text(chat.querySelector('.greeting strong')) || null : null,
      hint: chat ? text(chat.querySelector('.hint')) || null : null,
      thread: chat ? chat.querySelectorAll('.thread > *').length : 0,
      person: navSelect('Person or event')?.selectedOptions[0]?.textContent.trim() ?? null,
      page: (single() || data()).slice(0, 160),
    };
  };

  // Whether the window shows view `key` whole for person `who` (with
  // `framed`, only its frame: path, title, help, person, panes and chat).
  const showsView = (key, who, framed = false) => {
    const v = VIEWS[key];
    const s = shown();
    if (s.path !== v.path || s.title !== v.title) return false;
    if (v.help ? !s.help.startsWith(v.help) : s.help !== '') return false;
    if (!s.person?.startsWith(who)) return false;
    if (v.chat === null) {
      if (s.panes.length !== 0 || document.querySelector('[data-testid="chat-messages"]')) return false;
    } else {
      if (s.dataTitle !== `Data: ${v.label}` || s.thread !== 0) return false;
      if (v.chat === 'hint' ? s.hint !== NO_SECOND || s.greeting !== null : s.greeting !== v.label || s.hint !== null)
        return false;
    }
    return framed || v.page(who);
  };

  // Every ordered pair of distinct nodes once, as one closed walk from the
  // home page (each node has as many ways in as out, so one exists).
  const nodes = [...Object.keys(VIEWS), CHOOSER];
  const walk = () => {
    const left = new Map(nodes.map((n) => [n, nodes.filter((m) => m !== n)]));
    const stack = ['home'];
    const order = [];
    while (stack.length) {
      const next = left.get(stack.at(-1));
      if (next.length) stack.push(next.shift());
      else order.push(stack.pop());
    }
    return order.reverse();
  };

  // One step: the page puts the focus on a control and the driver presses
  // the keys ("select N": opens the list and moves N entries, then Enter;
  // "press K...": those keys).
  let step = 0;
  const keys = async (el, keyText) => {
    // A control waits while its list loads (the chooser, as the people load).
    await waitFor(() => !el.disabled, 1800);
    el.focus();
    if (document.activeElement !== el) throw new Error(`step ${step + 1}: the focus did not go to ${el.outerHTML.slice(0, 120)}`);
    step += 1;
    // Named in the log, should the web process end on the way.
    console.log(`nav walk: step ${step} ${route.from} -> ${route.to} (${keyText} on ${el.getAttribute('aria-label') ?? el.className})`);
    await readyFor(`${step} ${keyText}`);
  };
  const choose = (select, index) => keys(select, `select ${index - select.selectedIndex}`);
  const optionIndex = (select, find) => {
    const i = [...select.options].findIndex(find);
    if (i < 0) throw new Error(`no entry for ${find} in ${select.getAttribute('aria-label')}`);
    return i;
  };
  const viaOverflow = async (label) => {
    const gear = nav().querySelector('button[aria-label="More options"]');
    await keys(gear, 'press Return');
    const menu = await waitFor(() => nav().querySelector('[role="menu"]'), 1200);
    if (!menu) throw new Error('the overflow menu did not open');
    const items = [...menu.querySelectorAll('[role="menuitem"]')].map((m) => m.textContent.trim());
    await keys(gear, `press ${'Tab '.repeat(items.indexOf(label) + 1)}Return`);
  };

  // Waits (generously: a loaded machine runs the reports slowly) until the
  // window shows `key` for `who`; throws with what it shows instead.
  const arrive = async (key, who, from, framed = false) => {
    const ok = await waitFor(() => errors.length > 0 || showsView(key, who, framed), 1800);
    if (errors.length > 0 || !ok) {
      throw Object.assign(new Error('step failed'), { detail: { step, from, to: key, person: who, shown: shown(), errors } });
    }
  };

  let homeWay = 0;
  // The keys that lead from view `at` to node `to`; returns the view shown.
  const route = { from: null, to: null };
  const go = async (at, to, who) => {
    Object.assign(route, { from: at, to });
    if (to === CHOOSER) {
      const people = navSelect('Person or event');
      const other = PEOPLE.find((p) => p !== who);
      await choose(people, optionIndex(people, (o) => o.textContent.trim().startsWith(other)));
      await arrive('personality', other, at);
      return { at: 'personality', who: other };
    }
    const v = VIEWS[to];
    if (to === 'home') {
      const way = homeWay++ % 3;
      if (way === 0) await keys(nav().querySelector('button.brand'), 'press Return');
      else if (way === 1) await keys(nav().querySelector('a.home'), 'press Return');
      else await viaOverflow('Help');
    } else if (v.overflow) {
      await viaOverflow(v.overflow);
    } else if (v.cat === 'birth_data') {
      const people = navSelect('Person or event');
      const label = v.path === '/enter-birth-data' ? 'Enter Birth Data' : 'Edit Birth Data';
      await choose(people, optionIndex(people, (o) => o.textContent.trim() === label));
    } else {
      // The view menu lists the current category's views, or all of them
      // where there is no category; the birth-data pages list none.
      const here = VIEWS[at].cat;
      if (here !== null && here !== v.cat) {
        const category = navSelect('Category');
        await choose(category, optionIndex(category, (o) => o.textContent.trim() === CATEGORY_LABEL[v.cat]));
        // On the way: the frame must follow, the report need not be awaited.
        await arrive(FIRST_OF[v.cat], who, at, true);
        at = FIRST_OF[v.cat];
      }
      if (at !== to || location.pathname !== v.path) {
        const view = navSelect('View');
        await choose(view, optionIndex(view, (o) => o.value === v.path));
      }
    }
    await arrive(to, who, at);
    return { at: to, who };
  };

  const r = { pairs: 0, steps: 0, failure: null };
  const began = performance.now();
  try {
    const order = walk();
    let state = { at: 'home', who: PEOPLE[0] };
    await arrive('home', state.who, null);
    for (let i = 1; i < order.length; i++) {
      state = await go(state.at, order[i], state.who);
      r.pairs += 1;
    }
  } catch (e) {
    r.failure = e.detail ?? described(e);
  }
  r.steps = step;
  r.seconds = Math.round((performance.now() - began) / 1000);
  await b.invoke('plugin:test|report', { result: JSON.stringify(r) });
})();
