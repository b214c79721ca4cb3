// The daily planner page over the fake shell: a day's report for the
// selected person with its columns intact, day stepping across month ends in
// a machine zone west and east of UTC, "Today", the zone choice, and a person
// chosen while another's report is still loading.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const COMMAND = 'calculate_daily_planning_view';

// Column-aligned like the native report: its runs of spaces are its layout.
const dayReport = (date, zone) =>
  `DAILY PLANNING ${date}\nDisplay timezone: ${zone}\nEXACT TRANSITS:\nMoon    Tri  Sun      10:15pm\nVenus   Sqr  Saturn    3:40am`;

// Two people with one name: only the record tells them apart.
const PEOPLE = [
  personRecord('ann', 'Ann', '1990-05-15'),
  personRecord('ann-2', 'Ann', '1971-11-02', { display_timezone: 'Asia/Tokyo', timezone: 'Asia/Tokyo' }),
];

// Every day and zone the cases visit.
const ANSWERS = {
  $when: ['2025-02-28', '2025-03-01', '2025-03-31', '2025-04-01', '2027-03-20', '2027-03-21'].flatMap((date) =>
    ['America/New_York', 'Europe/Paris', 'Asia/Tokyo'].map((zone) => ({
      args: { date, displayTimezone: zone },
      answer: dayReport(date, zone),
    })),
  ),
};

const seed = () => ({
  stores: { 'nimbrel.dat': { birth_data_records: PEOPLE, birth_data_settings: { selectedBirthDataId: 'ann' } } },
  // The personality view is passed through on the way back from a pick.
  commands: { [COMMAND]: ANSWERS, calculate_personality_view: 'Natal chart' },
});

const button = (page, name) => page.getByRole('button', { name, exact: true });
const report = (page) => page.locator('[data-pane="raw-data"] .report');
const asked = async (page) => (await fakeCalls(page, COMMAND)).map(({ args }) => args);
const day = (page, date, zone) =>
  report(page).filter({ hasText: `DAILY PLANNING ${date}\nDisplay timezone: ${zone}` }).waitFor();
async function openDaily(page) {
  const nav = page.locator('nav[aria-label="Main navigation"]');
  await nav.locator('select[aria-label="Category"]').selectOption({ label: 'Planners' });
  await nav.locator('select[aria-label="View"]').selectOption({ label: 'Daily Planner' });
  await waitForTitle(page, 'Daily Planner | Nimbrel');
}
// A pick in the bar opens the personality view; the menus lead back.
async function pick(page, id) {
  await page.getByLabel('Person or event').selectOption(id);
  await waitForTitle(page, 'Personality | Nimbrel');
  await openDaily(page);
}

describe('Daily planner page', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  // Late in the evening west of UTC and just after midnight east of it, the
  // UTC date is another day than the local 31 March.
  for (const [timezoneId, now] of [
    ['America/Los_Angeles', '2025-04-01T06:30:00Z'],
    ['Pacific/Auckland', '2025-03-30T11:30:00Z'],
  ]) {
    it(`in ${timezoneId}: steps days across month ends, comes back with Today, and keeps the report's columns`, async () => {
      const page = await h.openPage('/daily-planner', seed(), { now, timezoneId });
      try {
        await waitForTitle(page, 'Daily Planner | Nimbrel');
        await day(page, '2025-03-31', 'America/New_York');
        const shown = await report(page).innerText();
        assert.ok(shown.startsWith(dayReport('2025-03-31', 'America/New_York')), shown);
        assert.match(shown, /As a mundane and psychological astrologer, write a complete daily planning analysis/);
        const [first] = await asked(page);
        assert.equal(first.birthData.date, '1990-05-15');
        assert.equal(first.includeMinorObjects, false);
        assert.equal(await page.locator('#daily-date').inputValue(), '03/31/2025');
        assert.equal(await button(page, 'Today').isDisabled(), true);

        await button(page, 'Next').click();
        await day(page, '2025-04-01', 'America/New_York');
        assert.equal(await button(page, 'Today').isDisabled(), false);
        // A day typed key by key in the order shown, without separators,
        // over the day the click selected; a day that does not exist is
        // refused with its reason and asks for nothing.
        const field = page.locator('#daily-date');
        await field.click();
        await field.pressSequentially('02302025');
        await field.press('Enter');
        assert.equal(await page.getByRole('alert').innerText(), 'February 2025 has 28 days');
        assert.equal(await field.inputValue(), '02302025');
        await day(page, '2025-04-01', 'America/New_York');
        await field.selectText();
        await field.pressSequentially('03012025');
        assert.equal((await asked(page)).length, 2);
        await field.press('Enter');
        await day(page, '2025-03-01', 'America/New_York');
        assert.equal(await field.inputValue(), '03/01/2025');
        assert.equal(await page.getByRole('alert').count(), 0);
        await button(page, 'Previous').click();
        await day(page, '2025-02-28', 'America/New_York');
        assert.equal(await page.locator('#daily-date').inputValue(), '02/28/2025');
        // Typed while the calendar is open, with separators; then a pick in it.
        await button(page, 'Calendar').click();
        await field.pressSequentially('3/20/2027');
        await field.press('Enter');
        await day(page, '2027-03-20', 'America/New_York');
        await button(page, 'Calendar').click();
        await page.getByRole('dialog', { name: 'Calendar' }).getByRole('button', { name: 'March 21, 2027' }).click();
        await day(page, '2027-03-21', 'America/New_York');
        assert.equal(await field.inputValue(), '03/21/2027');
        await button(page, 'Today').click();
        await day(page, '2025-03-31', 'America/New_York');
        assert.equal(await button(page, 'Today').isDisabled(), true);
        assert.deepEqual(
          (await asked(page)).map((a) => a.date),
          ['2025-03-31', '2025-04-01', '2025-03-01', '2025-02-28', '2027-03-20', '2027-03-21', '2025-03-31'],
        );

        // A zone chosen in the bar is stored on the person and the day reloads in it.
        await button(page, 'America/New_York').click();
        await button(page, 'Europe/Paris').click();
        await day(page, '2025-03-31', 'Europe/Paris');
        const stored = await page.evaluate(() => window.__fakeStores()['nimbrel.dat'].birth_data_records);
        assert.equal(stored.find((r) => r.id === 'ann').display_timezone, 'Europe/Paris');
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }

  it("gives a person chosen while another's report loads their own report", async () => {
    const page = await h.openPage('/personality', seed(), { now: '2025-03-31T16:00:00Z', timezoneId: 'America/New_York' });
    try {
      await waitForTitle(page, 'Personality | Nimbrel');
      // The shell holds each daily answer until the test lets it through.
      await page.evaluate(() => {
        const bridge = window.__NIMBREL__;
        const real = bridge.invoke.bind(bridge);
        window.__held = [];
        bridge.invoke = (command, args = {}) =>
          command !== 'calculate_daily_planning_view'
            ? real(command, args)
            : new Promise((ok, fail) => window.__held.push({ who: args.birthData.date, go: () => real(command, args).then(ok, fail) }));
        window.__release = (who) => {
          for (const held of window.__held.filter((x) => x.who === who)) held.go();
          window.__held = window.__held.filter((x) => x.who !== who);
        };
      });
      const held = () => page.evaluate(() => window.__held.map((x) => x.who));

      await openDaily(page);
      await page.getByText('Generating daily planning...').waitFor();
      await pick(page, 'ann-2');
      assert.ok(await eventually(async () => (await held()).length === 2), String(await held()));
      assert.deepEqual(await held(), ['1990-05-15', '1971-11-02']);

      // The first Ann's report arrives first and is not shown for the second.
      await page.evaluate(() => window.__release('1990-05-15'));
      await page.waitForTimeout(200);
      await page.getByText('Generating daily planning...').waitFor();
      assert.equal(await report(page).count(), 0);

      await page.evaluate(() => window.__release('1971-11-02'));
      await day(page, '2025-03-31', 'Asia/Tokyo');
      await page.waitForTimeout(200);
      assert.match(await report(page).innerText(), /Display timezone: Asia\/Tokyo/);
      // Without the web clipboard the copy goes through the shell, where the test reads it.
      await page.evaluate(() => {
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
      await page.getByRole('button', { name: 'Copy data' }).click();
      const copied = await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)));
      assert.ok(copied.startsWith('```\n' + dayReport('2025-03-31', 'Asia/Tokyo')), copied);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
