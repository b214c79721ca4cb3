// The chart views in the three-pane frame: the report in the data pane, the
// Copy button with its flash, and what the chat is handed.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { analyticsEvents, eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const REPORT = 'Natal Chart for Bea\nBorn: 1990-05-15 at 14:30:00\nSun: 24° 13\' Taurus';

function seed() {
  return {
    stores: {
      'nimbrel.dat': {
        birth_data_records: [personRecord('b', 'Bea', '1990-05-15'), personRecord('c', 'Cal', '1980-02-01')],
        birth_data_settings: { selectedBirthDataId: 'b' },
      },
    },
    commands: { calculate_personality_view: REPORT },
  };
}

describe('chart views', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('shows the personality report and copies it with its description and prompt, flashing the text', async () => {
    const page = await h.openPage('/personality', seed());
    try {
      await waitForTitle(page, 'Personality | Nimbrel');
      const report = page.locator('[data-pane="raw-data"] .report');
      await report.waitFor();
      assert.equal(await report.innerText(), REPORT);
      const runs = await fakeCalls(page, 'calculate_personality_view');
      assert.equal(runs.length, 1);
      assert.equal(runs[0].args.birthData.name, 'Bea');
      assert.equal(runs[0].args.options.include_minor_objects, false);

      // The page's own clipboard may refuse in a headless browser; the shell's is the fallback.
      await page.evaluate(() => {
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
      await page.getByRole('button', { name: 'Copy data' }).click();
      await page.locator('.flashing').waitFor();
      const copied = await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)));
      assert.ok(copied.startsWith('```\n' + REPORT + '\n\nThis data contains a natal chart'), copied);
      assert.ok(copied.endsWith('\n```'));
      await page.locator('.flashing').waitFor({ state: 'detached' });
      const events = await analyticsEvents(page, (e) => e.some((x) => x.event_type === 'copy_button_clicked'));
      assert.deepEqual(events.find((e) => e.event_type === 'copy_button_clicked').event_data, { content_type: 'data' });
    } finally {
      await page.context().close();
    }
  });

  it('asks for a second person on the relationship view', async () => {
    const page = await h.openPage('/relationship', seed());
    try {
      await waitForTitle(page, 'Relationship | Nimbrel');
      const chooser = page.getByLabel('Second person');
      assert.ok(await eventually(async () => (await chooser.locator('option').count()) === 2));
      await page.getByText('No Data').waitFor();
    } finally {
      await page.context().close();
    }
  });
});
