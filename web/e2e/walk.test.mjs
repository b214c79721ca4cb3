// Going from view to view in one page, as a user does, through the
// navigation bar's menus: each view must replace the last one whole (title,
// help banner, the chat's greeting or hint, the data pane, the menus' shown
// entries) and throw nothing.
// Every ordered pair of a few views that share the three-pane frame, the
// home page, the settings and the person chooser, in one walk.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const NO_SECOND = 'Select a second person from the dropdown in the Data pane to see relationship insights.';
const PEOPLE = { b: 'Bea', c: 'Cal' };

// What each view shows: its help text's start ('' for none), and in the
// three-pane frame the data pane's title and the chat's greeting or hint.
const VIEWS = {
  home: { path: '/', title: 'Nimbrel by Larkspan', help: 'Nimbrel calculates astrological data', cat: null },
  settings: { path: '/settings', title: 'Settings | Nimbrel', help: 'Settings. Configure display preferences', cat: null },
  personality: { label: 'Personality', cat: 'Insights', help: 'Natal charts show planetary positions at birth' },
  relationship: { label: 'Relationship', cat: 'Insights', help: "Relationship insights compare two people's", hint: NO_SECOND },
  'world-news': { label: 'World News', cat: 'Insights', help: 'For current and past dates, World News' },
  'daily-planner': { label: 'Daily Planner', cat: 'Planners', help: 'Daily Planner: Get personalized' },
  'learn-app': { label: 'Learn About the App', cat: 'Learn', help: '' },
};
for (const [key, v] of Object.entries(VIEWS)) {
  if (!v.label) continue;
  v.path = `/${key}`;
  v.title = `${v.label} | Nimbrel`;
}
const FIRST_OF = { Insights: 'personality', Planners: 'daily-planner', Learn: 'learn-app' };
// The person chooser: the other person, on the Personality view.
const CHOOSER = 'chooser';

/** Every ordered pair of distinct nodes once, as one closed walk from the home page. */
function walk(nodes) {
  const left = new Map(nodes.map((n) => [n, nodes.filter((m) => m !== n)]));
  const stack = ['home'];
  const order = [];
  while (stack.length) {
    const next = left.get(stack.at(-1));
    if (next.length) stack.push(next.shift());
    else order.push(stack.pop());
  }
  return order.reverse();
}

const nav = (page) => page.locator('nav[aria-label="Main navigation"]');
const navSelect = (page, label) => nav(page).locator(`select[aria-label="${label}"]`);

/** What the page shows of the frame now. */
function shown(page) {
  return page.evaluate(() => {
    const text = (el) => (el?.innerText ?? '').trim();
    const chat = document.querySelector('[data-testid="chat-messages"]');
    return {
      path: location.pathname,
      title: document.title,
      help: text(document.querySelector('[data-testid="help-banner"]')),
      dataPane: document.querySelector('[data-pane="raw-data"]') ? text(document.querySelector('[data-pane="raw-data"] .pane-title')) : null,
      greeting: chat ? text(chat.querySelector('.greeting strong')) || null : null,
      hint: chat ? text(chat.querySelector('.hint')) || null : null,
      cards: document.querySelectorAll('main .single a[data-card]').length,
      person: document.querySelector('nav select[aria-label="Person or event"]')?.value ?? null,
      menus: ['Category', 'View'].map((m) => text(document.querySelector(`nav select[aria-label="${m}"]`)?.selectedOptions[0])),
    };
  });
}

/** What view `key` must show for person `who`; the help is compared by its start. */
function expected(key, who) {
  const v = VIEWS[key];
  const framed = Boolean(v.label);
  return {
    path: v.path,
    title: v.title,
    help: v.help,
    dataPane: framed ? `Data: ${v.label}` : null,
    greeting: framed && !v.hint ? v.label : null,
    hint: v.hint ?? null,
    cards: key === 'home' ? 17 : 0,
    person: who,
    menus: framed ? [v.cat, v.label] : ['Category', 'View'],
  };
}

const matches = (s, want) =>
  Object.keys(want).every((k) =>
    k === 'help' ? (want.help ? s.help.startsWith(want.help) : s.help === '') : JSON.stringify(s[k]) === JSON.stringify(want[k]),
  );

async function arrive(page, key, who, step) {
  const want = expected(key, who);
  let last = null;
  await eventually(async () => matches((last = await shown(page)), want) || page.errors.length > 0, 5000);
  assert.deepEqual(page.errors.map(String), [], `${step}: the page threw`);
  assert.ok(matches(last, want), `${step}: ${JSON.stringify(last)} is not ${JSON.stringify(want)}`);
}

describe('going from view to view', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('replaces each view whole, for every ordered pair of views', async () => {
    const page = await h.openPage('/', {
      stores: {
        'nimbrel.dat': {
          birth_data_records: [personRecord('b', 'Bea', '1990-05-15'), personRecord('c', 'Cal', '1980-02-01')],
          birth_data_settings: { selectedBirthDataId: 'b' },
        },
      },
      commands: {
        validate_api_key: true,
        start_chat: null,
        cancel_chat: null,
        calculate_personality_view: 'Natal Chart',
      },
    });
    try {
      await waitForTitle(page, 'Nimbrel by Larkspan');
      let at = 'home';
      let who = 'b';
      await arrive(page, at, who, 'start');
      const order = walk([...Object.keys(VIEWS), CHOOSER]);
      for (const to of order.slice(1)) {
        const step = `${at} -> ${to}`;
        if (to === CHOOSER) {
          who = who === 'b' ? 'c' : 'b';
          await navSelect(page, 'Person or event').selectOption(who);
          at = 'personality';
          await arrive(page, at, who, `${step} (${PEOPLE[who]})`);
          continue;
        }
        const v = VIEWS[to];
        if (to === 'home') {
          await nav(page).getByRole('button', { name: 'Nimbrel by Larkspan' }).click();
        } else if (to === 'settings') {
          await nav(page).getByRole('button', { name: 'More options' }).click();
          await page.getByRole('menuitem', { name: 'Settings' }).click();
        } else {
          // The view menu lists the current category's views, or all where there is none.
          if (VIEWS[at].cat !== null && VIEWS[at].cat !== v.cat) {
            await navSelect(page, 'Category').selectOption({ label: v.cat });
            at = FIRST_OF[v.cat];
            await arrive(page, at, who, `${step} (by its category)`);
          }
          if (at !== to) await navSelect(page, 'View').selectOption(v.path);
        }
        at = to;
        await arrive(page, at, who, step);
      }

      // After the walk the frame still serves the view shown: Copy takes its
      // report, and a question goes out with it.
      await navSelect(page, 'View').selectOption('/personality');
      await arrive(page, 'personality', who, 'home -> personality, after the walk');
      await page.locator('[data-pane="raw-data"] .report').waitFor();
      await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
      await page.getByRole('button', { name: 'Copy data' }).click();
      assert.ok(await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)?.includes('Natal Chart'))));
      await page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...').fill('What about Mars?');
      await page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...').press('Enter');
      const sent = await eventually(async () => (await fakeCalls(page, 'start_chat')).at(-1)?.args.request);
      assert.ok(sent, 'the question went out');
      assert.match(sent.messages[0].content, /Here is the user's Personality:\n\n```\nNatal Chart\n/);
    } finally {
      await page.context().close();
    }
  });
});
