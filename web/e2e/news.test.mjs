// The World News and Bitcoin News pages over the fake shell: day stepping
// across a year end and a leap day in a machine zone west and east of UTC
// with the sections' columns intact, "Today", and a failing load tried three
// times, then stopped until "Try Again".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const NATIVE_FAILURE = 'The engine could not calculate the sky for this date.';
const EXHAUSTED = 'Retries exhausted. Check your network connection or try again later.';

// Column-aligned like the engine's tables: their runs of spaces are their layout.
const TABLE = "Sun     Cap 10°  House 10\nMars    Leo  2°  House 5";
const ASPECTS = "Sun  Tri  Mars    0°12' +";

const PAGES = [
  {
    label: 'World News',
    path: '/world-news',
    command: 'calculate_world_news_data',
    reply: (date) => ({
      planetary_positions: `POSITIONS FOR ${date}\n${TABLE}`,
      mundane_aspects: ASPECTS,
      ai_prompt: 'Relate the sky of the day to the news.',
    }),
  },
  {
    label: 'Bitcoin News',
    path: '/bitcoin-news',
    command: 'calculate_bitcoin_news_data',
    reply: (date) => ({
      genesis_chart: TABLE,
      exact_transits: `TRANSITS FOR ${date}\nT.Sat  Sqr  N.Sun   3:40pm`,
      long_term_transits: 'T.Plu  Con  N.Sun',
      mundane_aspects: ASPECTS,
      ai_prompt: 'Relate the sky of the day to the market.',
    }),
  },
];

// Late in the evening of 31 December west of UTC and just after midnight
// east of it: the UTC date is another day than the local one.
const ZONES = [
  ['America/Los_Angeles', '2025-01-01T07:30:00Z'],
  ['Pacific/Auckland', '2024-12-30T11:30:00Z'],
];
const DAYS = ['2024-12-31', '2025-01-01', '2024-03-01', '2024-02-29'];

const seed = (command, answer) => ({
  stores: {
    'nimbrel.dat': {
      birth_data_records: [personRecord('ann', 'Ann', '1990-05-15')],
      birth_data_settings: { selectedBirthDataId: 'ann' },
    },
  },
  commands: { [command]: answer },
});

const button = (page, name) => page.getByRole('button', { name, exact: true });
const pane = (page) => page.locator('[data-pane="raw-data"]');
const heading = (label, date) => `=== ${label.toUpperCase()}: ${date} ===`;
const showing = (page, label, date) =>
  pane(page).locator('.title').filter({ hasText: heading(label, date) }).waitFor();
const asked = async (page, command) => (await fakeCalls(page, command)).map(({ args }) => args);

describe('News pages', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  for (const p of PAGES) {
    for (const [timezoneId, now] of ZONES) {
      it(`${p.label} in ${timezoneId}: steps days across the year end and a leap day, and keeps the columns`, async () => {
        const answer = { $when: DAYS.map((date) => ({ args: { date }, answer: p.reply(date) })) };
        const page = await h.openPage(p.path, seed(p.command, answer), { now, timezoneId });
        try {
          await waitForTitle(page, `${p.label} | Nimbrel`);
          await showing(page, p.label, '2024-12-31');
          const shown = await pane(page).innerText();
          assert.ok(shown.includes(TABLE), shown);
          assert.ok(shown.includes(ASPECTS), shown);
          assert.equal(await page.getByLabel('Date').inputValue(), '12/31/2024');

          await button(page, 'Next').click();
          await showing(page, p.label, '2025-01-01');
          await page.getByLabel('Date').fill('03/01/2024');
          await page.getByLabel('Date').press('Enter');
          await showing(page, p.label, '2024-03-01');
          await button(page, 'Previous').click();
          await showing(page, p.label, '2024-02-29');
          await button(page, 'Today').click();
          await showing(page, p.label, '2024-12-31');
          assert.deepEqual(await asked(page, p.command), [
            ...['2024-12-31', '2025-01-01', '2024-03-01', '2024-02-29', '2024-12-31'].map((date) => ({
              date,
              displayTimezone: 'America/New_York',
            })),
          ]);
          assert.deepEqual(page.errors, []);
        } finally {
          await page.context().close();
        }
      });
    }

    it(`${p.label}: a failing load is tried three times, then waits for Try Again`, async () => {
      const failure = { $reject: NATIVE_FAILURE };
      const answer = { $sequence: [...Array(6).fill(failure), p.reply('2025-03-10')] };
      const page = await h.openPage(p.path, seed(p.command, answer), {
        now: '2025-03-10T15:00:00Z',
        timezoneId: 'America/New_York',
      });
      try {
        await waitForTitle(page, `${p.label} | Nimbrel`);
        await page.getByText(EXHAUSTED).waitFor();
        await page.getByText(NATIVE_FAILURE).waitFor();
        await page.waitForTimeout(300);
        assert.equal((await asked(page, p.command)).length, 3);

        await button(page, 'Try Again').click();
        assert.ok(await eventually(async () => (await asked(page, p.command)).length === 6));
        await page.getByText(EXHAUSTED).waitFor();
        await page.waitForTimeout(300);
        assert.equal((await asked(page, p.command)).length, 6);

        await button(page, 'Try Again').click();
        await showing(page, p.label, '2025-03-10');
        assert.equal(await page.getByText(EXHAUSTED).count(), 0);
        assert.equal((await asked(page, p.command)).length, 7);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });

    it(`${p.label}: an engine time-out is shown as one and not tried again on its own`, async () => {
      const timedOut = 'Calculation timed out. Please try again.';
      const answer = { $sequence: [{ $reject: timedOut }, p.reply('2025-03-10')] };
      const page = await h.openPage(p.path, seed(p.command, answer), {
        now: '2025-03-10T15:00:00Z',
        timezoneId: 'America/New_York',
      });
      try {
        await waitForTitle(page, `${p.label} | Nimbrel`);
        await page.getByText(timedOut).first().waitFor();
        await page.waitForTimeout(500);
        assert.equal((await asked(page, p.command)).length, 1);
        assert.equal(await page.getByText(EXHAUSTED).count(), 0);

        await button(page, 'Try Again').click();
        await showing(page, p.label, '2025-03-10');
        assert.equal((await asked(page, p.command)).length, 2);
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }
});
