// The Mercury retrograde page over the fake shell: a year's report in the
// person's zone, year stepping, the Copy button, and a failing command.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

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
      const copied = await page.evaluate(() => window.__fakeClipboard.at(-1));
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

  it('shows a failed command as an error, stops after three tries, and asks again on Try Again', async () => {
    const fail = { $reject: 'Failed to calculate Mercury stations: engine timed out after 30 seconds' };
    const page = await h.openPage('/mercury-retro', seed({ $sequence: [fail, fail, fail, REPORT_2023] }), {
      now: '2023-06-10T12:00:00Z',
    });
    try {
      await page.getByText('Retries exhausted. Check your network connection or try again later.').waitFor();
      const alert = page.getByRole('alert').filter({ hasText: 'Error Loading Data' });
      const text = await alert.innerText();
      assert.match(text, /Unknown error/);
      assert.match(text, /Failed to calculate Mercury stations: engine timed out after 30 seconds/);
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
