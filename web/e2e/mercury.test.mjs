// The Mercury retrograde page over the fake shell: a year's report in the
// person's zone, year stepping, the Copy button, a year typed into the
// field, and a failing command.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const REPORT_2023 = readFileSync(new URL('./fixtures/mercury-2023-new-york.txt', import.meta.url), 'utf8');
const REPORT_2024 = REPORT_2023.replaceAll('2023', '2024').replace('Total: 4', 'Total: 3');

function seed(answer) {
  return {
    stores: {
      'nimbrel.dat': {
        birth_data_records: [personRecord('ann', 'Ann', '1990-05-15')],
        birth_data_settings: { selectedBirthDataId: 'ann' },
      },
    },
    commands: { get_mercury_retrograde_year: answer },
  };
}

const button = (page, name) => page.getByRole('button', { name, exact: true });
const report = (page) => page.locator('[data-pane="raw-data"] .report');
const asked = async (page) =>
  (await fakeCalls(page, 'get_mercury_retrograde_year')).map(({ args }) => args);

describe('Mercury retrograde page', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it("shows the person's 2023 report, steps to 2024 and back, and copies the report with its texts", async () => {
    const answer = {
      $when: [
        { args: { year: 2023 }, answer: REPORT_2023 },
        { args: { year: 2024 }, answer: REPORT_2024 },
      ],
    };
    const page = await h.openPage('/mercury-retro', seed(answer), { now: '2023-06-10T12:00:00Z' });
    try {
      await waitForTitle(page, 'Mercury Retro Planner | Nimbrel');
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2023' }).waitFor();
      const shown = (await report(page).innerText()).split('\n').map((line) => line.trim());
      // Every line of the report, the crossing notes included, in its order
      // (the page keeps line breaks, not indentation).
      const lines = REPORT_2023.trimEnd().split('\n').map((line) => line.trim());
      assert.deepEqual(shown.slice(0, lines.length), lines);
      assert.match(shown.join('\n'), /This data contains Mercury Retrograde periods for the selected year/);
      assert.equal(await page.getByLabel('Year').inputValue(), '2023');
      assert.equal(await button(page, 'Current').isDisabled(), true);
      assert.deepEqual(await asked(page), [{ year: 2023, displayTimezone: 'America/New_York' }]);

      await page.evaluate(() => {
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
      await page.getByRole('button', { name: 'Copy data' }).click();
      const copied = await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)));
      assert.ok(copied.startsWith('```\n' + REPORT_2023 + '\n\nThis data contains Mercury Retrograde'), copied);
      assert.ok(copied.includes('ask me if I want the following: A downloadable ICS calendar file'));

      await button(page, 'Next').click();
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2024' }).waitFor();
      await button(page, 'Current').click();
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2023' }).waitFor();
      assert.deepEqual((await asked(page)).map((a) => a.year), [2023, 2024, 2023]);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('loads a year typed digit by digit once, when committed, and refuses one out of range without retrying', async () => {
    const answer = {
      $when: [
        { args: { year: 2023 }, answer: REPORT_2023 },
        { args: { year: 2030 }, answer: REPORT_2023.replaceAll('2023', '2030') },
        { args: { year: 2399 }, answer: REPORT_2023.replaceAll('2023', '2399') },
      ],
    };
    const page = await h.openPage('/mercury-retro', seed(answer), { now: '2023-06-10T12:00:00Z' });
    const year = page.getByLabel('Year');
    const retype = async (text) => {
      await year.fill('');
      await year.pressSequentially(text, { delay: 20 });
      await page.waitForTimeout(100);
    };
    try {
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2023' }).waitFor();

      await retype('2030');
      assert.deepEqual((await asked(page)).map((a) => a.year), [2023], 'no load while typing');
      assert.equal(await page.getByRole('alert').count(), 0);
      assert.equal(await year.isEditable(), true);
      await year.press('Enter');
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2030' }).waitFor();

      // Leaving the field commits too; a year the ephemeris does not cover is refused at once.
      await retype('2400');
      await year.press('Tab');
      const refusal = page.getByRole('alert');
      await refusal.filter({ hasText: 'Date must be between 1800 and 2399, got 2400' }).waitFor();
      assert.doesNotMatch(await refusal.innerText(), /network|retries/i);
      await page.waitForTimeout(200);
      assert.deepEqual((await asked(page)).map((a) => a.year), [2023, 2030], 'the refused year is never asked for');

      // The field's arrow steps back into range and loads that year.
      await year.press('ArrowDown');
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2399' }).waitFor();
      assert.equal(await year.inputValue(), '2399');
      assert.deepEqual((await asked(page)).map((a) => a.year), [2023, 2030, 2399]);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('shows a failed command as an error, stops after three tries, and asks again on Try Again', async () => {
    // Not a time-out: a run stopped at its time limit is never tried again on its own.
    const fail = { $reject: 'Failed to calculate Mercury stations: engine exited with status 1' };
    const page = await h.openPage('/mercury-retro', seed({ $sequence: [fail, fail, fail, REPORT_2023] }), {
      now: '2023-06-10T12:00:00Z',
    });
    try {
      await page.getByText('Retries exhausted. Check your network connection or try again later.').waitFor();
      const alert = page.getByRole('alert').filter({ hasText: 'Error Loading Data' });
      const text = await alert.innerText();
      assert.doesNotMatch(text, /Unknown error/);
      assert.match(text, /Failed to calculate Mercury stations: engine exited with status 1/);
      assert.equal(await page.getByText('No Data Available').count(), 0);
      assert.equal((await asked(page)).length, 3);

      await button(page, 'Try Again').click();
      await report(page).filter({ hasText: 'MERCURY RETROGRADE PERIODS: 2023' }).waitFor();
      assert.equal((await asked(page)).length, 4);
    } finally {
      await page.context().close();
    }
  });
});
