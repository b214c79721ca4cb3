// The quarterly and travel planner pages over the fake shell: month stepping
// across year ends with the report's columns intact, the time-unknown note,
// a person chosen while another's report is still loading, and a failed load
// that leaves nothing to copy.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const NOTE = 'Birth time unknown - house positions not considered.';

// Column-aligned like the native report: its runs of spaces are its layout.
const planReport = (month, year, date) =>
  `PLANNER ${month}/${year} FOR ${date}\n              Feb 1  Feb 2\nT.Jup Sqr N.Sun   .89.   .99.`;

const PEOPLE = [
  personRecord('ann', 'Ann', '1990-05-15'),
  personRecord('cal', 'Cal', '1980-02-01', { timeUnknown: true }),
];

const PAGES = [
  {
    label: 'Quarterly Planner',
    path: '/quarterly-planner',
    command: 'quarterly_planner',
    prompt: /As a predictive astrologer, write a complete report on this three-month period\./,
    // Opening in February 2026: back a quarter across the year end, back again, forward twice.
    walk: [['Previous', 11, 2025], ['Previous', 8, 2025], ['Next', 11, 2025], ['Next', 2, 2026]],
  },
  {
    label: 'Travel Planner',
    path: '/travel-planner',
    command: 'travel_planner',
    prompt: /As a travel astrologer, evaluate this month for travel/,
    walk: [['Previous', 1, 2026], ['Previous', 12, 2025], ['Next', 1, 2026], ['Next', 2, 2026]],
  },
];

const seed = (selected) => ({
  stores: { 'nimbrel.dat': { birth_data_records: PEOPLE, birth_data_settings: { selectedBirthDataId: selected } } },
  commands: { calculate_personality_view: 'Natal chart' },
});

const NOW = { now: '2026-02-15T15:00:00Z', timezoneId: 'America/New_York' };
const button = (page, name) => page.getByRole('button', { name, exact: true });
const report = (page) => page.locator('[data-pane="raw-data"] .report');
const asked = async (page, command) => (await fakeCalls(page, command)).map(({ args }) => args);
const showing = (page, month, year, date) =>
  report(page).filter({ hasText: `PLANNER ${month}/${year} FOR ${date}` }).waitFor();

async function openPlanner(page, label) {
  const nav = page.locator('nav[aria-label="Main navigation"]');
  await nav.locator('select[aria-label="Category"]').selectOption({ label: 'Planners' });
  await nav.locator('select[aria-label="View"]').selectOption({ label });
  await waitForTitle(page, `${label} | Nimbrel`);
}
// A pick in the bar opens the personality view; the menus lead back.
async function pick(page, id, label) {
  await page.getByLabel('Person or event').selectOption(id);
  await waitForTitle(page, 'Personality | Nimbrel');
  await openPlanner(page, label);
}

/**
 * Answers the planner command with a report naming the month and the person
 * asked for; the test can hold answers back (`__holding`, released by birth
 * date with `__release`) or make them fail (`__failing`).
 */
function plannerShell(command) {
  const bridge = window.__NIMBREL__;
  const real = bridge.invoke.bind(bridge);
  window.__held = [];
  window.__holding = false;
  window.__failing = false;
  bridge.invoke = (name, args = {}) => {
    if (name !== command) return real(name, args);
    window.__fakeCalls.push({ command: name, args: JSON.parse(JSON.stringify(args)) });
    const text =
      `PLANNER ${args.startMonth}/${args.startYear} FOR ${args.birthData.date}\n` +
      '              Feb 1  Feb 2\nT.Jup Sqr N.Sun   .89.   .99.';
    if (window.__failing) return Promise.reject('engine process exited with status 3');
    if (!window.__holding) return new Promise((ok) => setTimeout(() => ok(text), 0));
    return new Promise((ok) => window.__held.push({ who: args.birthData.date, go: () => ok(text) }));
  };
  window.__release = (who) => {
    for (const held of window.__held.filter((x) => x.who === who)) held.go();
    window.__held = window.__held.filter((x) => x.who !== who);
  };
}

// Opens on the personality view, so the planner's shell is in place before
// the planner page asks for anything; the menus lead to the planner.
async function openWithShell(h, command, selected = 'ann') {
  const page = await h.openPage('/personality', seed(selected), NOW);
  await waitForTitle(page, 'Personality | Nimbrel');
  await page.evaluate(plannerShell, command);
  return page;
}

describe('Quarterly and travel planner pages', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  for (const p of PAGES) {
    it(`${p.label}: steps months across the year end, takes a typed year, and keeps the report's columns`, async () => {
      const page = await openWithShell(h, p.command);
      try {
        await openPlanner(page, p.label);
        await showing(page, 2, 2026, '1990-05-15');
        const shown = await report(page).innerText();
        assert.ok(shown.startsWith(planReport(2, 2026, '1990-05-15')), shown);
        assert.match(shown, p.prompt);
        assert.equal(await button(page, 'Current').isDisabled(), true);

        for (const [label, month, year] of p.walk) {
          await button(page, label).click();
          await showing(page, month, year, '1990-05-15');
          assert.equal(await page.getByLabel('Month').inputValue(), String(month));
          assert.equal(await page.getByLabel('Year').inputValue(), String(year));
        }
        // A year is taken when committed, not at each keystroke.
        const year = page.getByLabel('Year');
        await year.fill('');
        await year.pressSequentially('2027');
        await page.waitForTimeout(100);
        assert.equal((await asked(page, p.command)).length, p.walk.length + 1);
        await year.press('Enter');
        await showing(page, 2, 2027, '1990-05-15');
        assert.equal(await button(page, 'Current').isDisabled(), false);
        await button(page, 'Current').click();
        await showing(page, 2, 2026, '1990-05-15');
        assert.equal(await button(page, 'Current').isDisabled(), true);
        assert.deepEqual(
          (await asked(page, p.command)).map((a) => `${a.startMonth}/${a.startYear}`),
          ['2/2026', ...p.walk.map(([, m, y]) => `${m}/${y}`), '2/2027', '2/2026'],
        );
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }

  it("Quarterly Planner: gives a person chosen while another's report loads their own report", async () => {
    const page = await openWithShell(h, 'quarterly_planner');
    const held = () => page.evaluate(() => window.__held.map((x) => x.who));
    try {
      await page.evaluate(() => (window.__holding = true));
      await openPlanner(page, 'Quarterly Planner');
      await page.getByText('Loading quarterly planner data...').waitFor();
      await pick(page, 'cal', 'Quarterly Planner');
      assert.ok(await eventually(async () => (await held()).length === 2), String(await held()));
      assert.deepEqual(await held(), ['1990-05-15', '1980-02-01']);

      // The first report arrives first and is not shown for the next person.
      await page.evaluate(() => window.__release('1990-05-15'));
      await page.waitForTimeout(200);
      await page.getByText('Loading quarterly planner data...').waitFor();
      assert.equal(await report(page).count(), 0);

      await page.evaluate(() => window.__release('1980-02-01'));
      await showing(page, 2, 2026, '1980-02-01');
      await page.waitForTimeout(200);
      const shown = await report(page).innerText();
      // Cal's birth time is unknown: the note sits under the report's first line.
      assert.ok(shown.startsWith(`PLANNER 2/2026 FOR 1980-02-01\n${NOTE}\n              Feb 1`), shown);
      const calls = await asked(page, 'quarterly_planner');
      assert.deepEqual(calls.map((a) => [a.birthData.date, a.birthData.time_unknown]), [
        ['1990-05-15', false],
        ['1980-02-01', true],
      ]);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('Travel Planner: after a failed load shows the error and leaves nothing to copy; Try Again loads', async () => {
    const page = await openWithShell(h, 'travel_planner');
    try {
      await openPlanner(page, 'Travel Planner');
      await showing(page, 2, 2026, '1990-05-15');
      // Without the web clipboard the copy goes through the shell, where the test reads it.
      await page.evaluate(() => {
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
      const copy = page.getByRole('button', { name: 'Copy data' });
      await copy.click();
      const copied = await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)));
      assert.ok(copied.startsWith('```\n' + planReport(2, 2026, '1990-05-15') + '\n\nThis data contains monthly'), copied);
      assert.ok(copied.endsWith('\n```'), copied);

      await page.evaluate(() => (window.__failing = true));
      await button(page, 'Next').click();
      const alert = page.getByRole('alert').filter({ hasText: 'Error Loading Data' });
      await alert.waitFor();
      assert.match(await alert.innerText(), /An unexpected error occurred\. Please try again\./);
      assert.doesNotMatch(await alert.innerText(), /engine process/);
      await copy.click();
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => window.__fakeClipboard.length), 1);
      // Not retried by itself.
      assert.equal((await asked(page, 'travel_planner')).length, 2);

      await page.evaluate(() => (window.__failing = false));
      await button(page, 'Try Again').click();
      await showing(page, 3, 2026, '1990-05-15');
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
