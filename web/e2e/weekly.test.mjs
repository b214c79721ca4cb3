// The weekly planner page over the fake shell: a week's report for the
// selected person, week stepping, the zone choice, retries of a failing
// command, and the focus items kept per person across a reload.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const COMMAND = 'get_weekly_planner';
const FIXTURE = readFileSync(new URL('./fixtures/weekly-2024-03-10-new-york.txt', import.meta.url), 'utf8');
const NOW = { now: '2024-03-10T15:00:00Z', timezoneId: 'America/New_York' };

// The fixture's week, moved to the week asked for and written in the zone asked for.
function weekReport(startDate, zone) {
  return FIXTURE.replace('March 10, 2024 to March 16, 2024', `week of ${startDate}`).replace(
    'America/New_York',
    zone ?? 'none',
  );
}

// Two people with one name: only the record tells them apart.
const PEOPLE = [
  personRecord('ann', 'Ann', '1990-05-15'),
  personRecord('ann-2', 'Ann', '1971-11-02', { display_timezone: 'Asia/Tokyo', timezone: 'Asia/Tokyo' }),
];

function seed(answer, extraStores = {}) {
  return {
    stores: {
      'nimbrel.dat': { birth_data_records: PEOPLE, birth_data_settings: { selectedBirthDataId: 'ann' } },
      ...extraStores,
    },
    // The personality view is passed through on the way back from a pick.
    commands: { [COMMAND]: answer, calculate_personality_view: 'Natal chart' },
  };
}

// Every week and zone the cases visit, answered from the fixture.
const ANSWERS = {
  $when: ['2024-02-25', '2024-03-03', '2024-03-10', '2024-03-17'].flatMap((startDate) =>
    ['America/New_York', 'Europe/Paris', 'Asia/Tokyo'].map((zone) => ({
      args: { startDate, displayTimezone: zone },
      answer: weekReport(startDate, zone),
    })),
  ),
};

const button = (page, name) => page.getByRole('button', { name, exact: true });
const report = (page) => page.locator('[data-pane="raw-data"] .report');
const asked = async (page) => (await fakeCalls(page, COMMAND)).map(({ args }) => args);
async function pick(page, id) {
  await page.getByLabel('Person or event').selectOption(id);
  await waitForTitle(page, 'Personality | Nimbrel');
  await page.locator('nav[aria-label="Main navigation"] select[aria-label="Category"]').selectOption({ label: 'Planners' });
  await page.locator('nav[aria-label="Main navigation"] select[aria-label="View"]').selectOption({ label: 'Weekly Planner' });
  await waitForTitle(page, 'Weekly Planner | Nimbrel');
}
const week = (page, startDate, zone) => report(page).filter({ hasText: `week of ${startDate}\nDisplay timezone: ${zone}` }).waitFor();

describe('Weekly planner page', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it("loads the selected person's week, steps weeks back and forth, and reloads in a zone chosen in the bar", async () => {
    const page = await h.openPage('/weekly-planner', seed(ANSWERS), NOW);
    try {
      await waitForTitle(page, 'Weekly Planner | Nimbrel');
      await week(page, '2024-03-10', 'America/New_York');
      const shown = await report(page).innerText();
      assert.ok(shown.startsWith(weekReport('2024-03-10', 'America/New_York').trimEnd().split('\n')[0]), shown);
      assert.match(shown, /Mars \(Aqu\) Tri \(Gem\) natal Moon/);
      assert.match(shown, /As a mundane and psychological astrologer, write a complete weekly planning analysis/);
      const [first] = await asked(page);
      assert.equal(first.startDate, '2024-03-10');
      assert.equal(first.displayTimezone, 'America/New_York');
      assert.equal(first.birthData.name, 'Ann');
      assert.equal(first.birthData.date, '1990-05-15');
      assert.equal(await page.locator('#start-date').inputValue(), '03/10/2024');
      assert.equal(await button(page, 'Current').isDisabled(), true);

      // Seven days each way across the daylight-saving change of 10 March, and back to today.
      const steps = [['Next', '2024-03-17'], ['Previous', '2024-03-10'], ['Previous', '2024-03-03'], ['Previous', '2024-02-25'], ['Current', '2024-03-10']];
      for (const [label, date] of steps) {
        await button(page, label).click();
        await week(page, date, 'America/New_York');
        assert.equal(await page.locator('#start-date').inputValue(), `${date.slice(5, 7)}/${date.slice(8)}/${date.slice(0, 4)}`);
      }

      // A zone chosen in the bar is stored on the person and the week reloads in it.
      await button(page, 'America/New_York').click();
      await button(page, 'Europe/Paris').click();
      await week(page, '2024-03-10', 'Europe/Paris');
      const stored = await page.evaluate(() => window.__fakeStores()['nimbrel.dat'].birth_data_records);
      assert.equal(stored.find((r) => r.id === 'ann').display_timezone, 'Europe/Paris');
      assert.deepEqual(
        (await asked(page)).map((a) => `${a.startDate} ${a.displayTimezone}`),
        ['2024-03-10', '2024-03-17', '2024-03-10', '2024-03-03', '2024-02-25', '2024-03-10']
          .map((d) => `${d} America/New_York`)
          .concat('2024-03-10 Europe/Paris'),
      );
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  for (const [name, failure, stores, attempts, detail] of [
    [
      'a failing native command stops after three tries',
      { $reject: 'Critical command failures - cannot generate weekly planner' },
      {},
      3,
      'Critical command failures - cannot generate weekly planner',
    ],
    [
      'an unreachable remote engine stops after the first try',
      null,
      { 'settings.json': { 'engine.useRemoteEngine': true } },
      1,
      'Remote engine error: error sending request: connection refused',
    ],
  ]) {
    it(`shows the failure, never an empty week: ${name}, and Try Again starts over`, async () => {
      const remote = failure === null;
      const answer = remote ? ANSWERS : { $sequence: [failure, failure, failure, weekReport('2024-03-10', 'America/New_York')] };
      const s = seed(answer, stores);
      if (remote) s.commands['plugin:http|fetch'] = { $reject: 'error sending request: connection refused' };
      const page = await h.openPage('/weekly-planner', s, NOW);
      try {
        await page.getByText('Retries exhausted. Check your network connection or try again later.').waitFor();
        const alert = page.getByRole('alert').filter({ hasText: 'Error Loading Data' });
        assert.match(await alert.innerText(), new RegExp(detail.replace(/[()]/g, '\\$&')));
        assert.equal(await page.getByText('No Data', { exact: true }).count(), 0);
        assert.equal(await report(page).count(), 0);
        await page.waitForTimeout(200);
        const calls = remote ? (await fakeCalls(page, 'plugin:http|fetch')).filter((c) => c.args.url.includes('weekly-planner')) : await asked(page);
        assert.equal(calls.length, attempts);

        if (remote) return;
        await button(page, 'Try Again').click();
        await week(page, '2024-03-10', 'America/New_York');
        assert.equal((await asked(page)).length, attempts + 1);
      } finally {
        await page.context().close();
      }
    });
  }

  it('keeps focus items per person record across a reload and asks the chat to time them', async () => {
    const page = await h.openPage('/weekly-planner', seed(ANSWERS), NOW);
    try {
      await week(page, '2024-03-10', 'America/New_York');
      await page.getByText('Concerns, Tasks, and Goals for Ann').waitFor();
      const field = page.frameLocator('iframe[title="New focus item"]').getByPlaceholder('Add a new item...');
      assert.equal(await button(page, '+ Add').isDisabled(), true);
      // The field clears once the item is saved.
      const cleared = () => eventually(async () => (await field.inputValue()) === '');
      await field.fill('  Job interview  ');
      await field.press('Enter');
      assert.ok(await cleared());
      await field.fill('Move hose');
      await button(page, '+ Add').click();
      assert.ok(await cleared());

      // An edit keeps the item's place.
      await page.getByRole('button', { name: 'Click to edit: Move hose' }).click();
      await page.getByLabel('Edit focus item').fill('Move house');
      await page.getByLabel('Edit focus item').press('Enter');
      await page.getByRole('button', { name: 'Click to edit: Move house' }).waitFor();

      const stored = () => page.evaluate(() => window.__fakeStores()['focus_items.json']?.byPerson);
      assert.ok(await eventually(async () => (await stored())?.ann?.items?.length === 2));
      const entry = (await stored()).ann;
      assert.deepEqual(entry.items.map((i) => i.text), ['Job interview', 'Move house']);
      assert.equal(entry.personId, 'ann');
      assert.equal(entry.version, 1);

      await page.reload();
      await week(page, '2024-03-10', 'America/New_York');
      await page.getByRole('button', { name: 'Click to edit: Job interview' }).waitFor();
      const texts = await page.locator('.focus-items li').allInnerTexts();
      assert.deepEqual(texts.map((t) => t.replace('×', '').trim()), ['Job interview', 'Move house']);
      // The prompt the copy button gives ends with the numbered items.
      const shown = await report(page).innerText();
      assert.match(shown, /Here are current concerns, tasks, and goals for Ann\. Recommend/);
      assert.ok(shown.trimEnd().endsWith('1. Job interview\n2. Move house'), shown.slice(-200));

      // The other Ann is another record: her own (empty) list and her own week.
      // A pick in the bar opens the personality view; the menus lead back.
      await pick(page, 'ann-2');
      await week(page, '2024-03-10', 'Asia/Tokyo');
      await page.getByText('💡 Add priorities, projects, or concerns to track alongside astrological influences').waitFor();
      assert.equal((await asked(page)).at(-1).birthData.date, '1971-11-02');
      await pick(page, 'ann');
      await page.getByRole('button', { name: 'Click to edit: Move house' }).waitFor();
      assert.deepEqual(Object.keys(await stored()), ['ann']);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  // The window paints in software and paints itself whole each time a
  // field is emptied or takes its first letter. A blurred shadow around a
  // field cost a quarter of a second a time; an unblurred one (drawn
  // through a mask of its box) and a clip of a pane's content to its
  // rounded corners cost milliseconds more, on every such key.
  for (const colorScheme of ['light', 'dark']) {
    it(`draws neither a shadow nor a rounded clip around the chat box or the focus-item field (${colorScheme} theme)`, async () => {
      const page = await h.openPage('/weekly-planner', seed(ANSWERS), { ...NOW, colorScheme });
      try {
        await week(page, '2024-03-10', 'America/New_York');
        await page.frameLocator('iframe[title="Chat message"]').getByLabel('Chat message').waitFor();
        await page.frameLocator('iframe[title="New focus item"]').getByLabel('New focus item').waitFor();
        const costly = await page.evaluate(() => {
          // A field in a frame of its own counts as its frame.
          const fields = [...document.querySelectorAll('textarea, input[type="text"], iframe')];
          const name = (el) => el.tagName.toLowerCase() + [...el.classList].map((c) => `.${c}`).join('');
          const rounded = (st) =>
            ['TopLeft', 'TopRight', 'BottomLeft', 'BottomRight'].some((c) => parseFloat(st[`border${c}Radius`]) > 0);
          const found = [];
          for (const el of document.querySelectorAll('*')) {
            if (fields.includes(el) || !fields.some((f) => el.contains(f))) continue;
            const st = getComputedStyle(el);
            if (st.boxShadow !== 'none') found.push(`${name(el)}: shadow ${st.boxShadow}`);
            if ((st.overflowX !== 'visible' || st.overflowY !== 'visible') && rounded(st))
              found.push(`${name(el)}: overflow ${st.overflowX}/${st.overflowY} clipped to ${st.borderRadius}`);
          }
          return found;
        });
        assert.deepEqual(costly, []);
        // The report's tinted page still reaches the data pane's rounded
        // corners: it is the pane's own background.
        const tint = await page
          .locator('[data-pane="raw-data"]')
          .evaluate((pane) => [getComputedStyle(pane).backgroundColor, getComputedStyle(pane).borderBottomLeftRadius]);
        assert.deepEqual(tint, [colorScheme === 'light' ? 'rgb(249, 250, 251)' : 'rgb(17, 24, 39)', '8px']);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }

  // Each field has a frame of its own, as tall as the field: one made in a
  // collapsed pane, where nothing is laid out, is measured when shown.
  it('gives each field its frame at its height, also when its pane was collapsed as it was made', async () => {
    const collapsed = { 'settings.json': { 'pane-states': { 'raw-data': false, chat: false, discussion: false } } };
    const page = await h.openPage('/weekly-planner', seed(ANSWERS, collapsed), NOW);
    try {
      await page.getByRole('button', { name: 'Expand Data pane' }).waitFor();
      const fits = () =>
        page.evaluate(() =>
          ['Chat message', 'New focus item'].map((title) => {
            const frame = document.querySelector(`iframe[title="${title}"]`);
            const field = frame?.contentDocument?.querySelector('textarea, input');
            if (!field) return `${title}: none`;
            const inner = field.getBoundingClientRect();
            return `${title}: ${Math.round(frame.getBoundingClientRect().height - inner.height)} px of room`;
          }),
        );
      const want = ['Chat message: 6 px of room', 'New focus item: 6 px of room'];
      await page.getByRole('button', { name: 'Expand Data pane' }).click();
      await page.getByRole('button', { name: 'Expand AI pane' }).click();
      await week(page, '2024-03-10', 'America/New_York');
      assert.ok(await eventually(async () => JSON.stringify(await fits()) === JSON.stringify(want)), String(await fits()));
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it("paints the navigation bar's sky as one picture, drawn again to the bar's new size", async () => {
    const page = await h.openPage('/weekly-planner', seed(ANSWERS), NOW);
    try {
      await page.locator('nav.navbar.sky-drawn').waitFor();
      // No translucent element of its own: each would be painted through a
      // layer of its own whenever the window paints itself whole.
      const translucent = await page.evaluate(() =>
        [...document.querySelectorAll('nav.navbar *')].filter((el) => Number(getComputedStyle(el).opacity) < 1).length,
      );
      assert.equal(translucent, 0);
      const sky = () =>
        page.evaluate(() => {
          const canvas = document.querySelector('nav.navbar canvas');
          const { width, height } = canvas;
          const px = canvas.getContext('2d').getImageData(0, 0, width, height).data;
          const at = (x, y) => [...px.slice((y * width + x) * 4, (y * width + x) * 4 + 3)];
          let bright = 0;
          for (let i = 0; i < px.length; i += 4) if (px[i] > 120) bright++;
          const bar = document.querySelector('nav.navbar').getBoundingClientRect();
          return { width, barWidth: Math.round(bar.width * devicePixelRatio), corner: at(0, 0), bright };
        });
      for (const viewport of [null, { width: 900, height: 700 }]) {
        if (viewport) await page.setViewportSize(viewport);
        assert.ok(
          await eventually(async () => {
            const s = await sky();
            return s.width === s.barWidth;
          }),
        );
        const s = await sky();
        // The gradient starts at #0a0e1a in the upper left, and stars shine on it.
        assert.ok(s.corner.every((v, i) => Math.abs(v - [10, 14, 26][i]) <= 2), `corner ${s.corner}`);
        assert.ok(s.bright > 0, 'no star drawn');
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
