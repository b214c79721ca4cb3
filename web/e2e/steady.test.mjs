// What the user looks at stays where it is while text around it comes and
// goes: a banner that times out, a pager's text, a zone's name in a date bar
// and a line under a field each keep their room, so a click aimed at a
// button lands on it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { personRecord, startHarness, waitForTitle } from './harness.mjs';

const STORE = 'nimbrel.dat';
const button = (p, name) => p.getByRole('button', { name, exact: true });
const box = async (locator) => {
  const b = await locator.boundingBox();
  assert.ok(b, 'the element is on the screen');
  return { x: Math.round(b.x), y: Math.round(b.y), height: Math.round(b.height) };
};

let h;
before(async () => (h = await startHarness()));
after(() => h?.close());

describe('nothing moves under the pointer', () => {
  it('keeps the people table in place while the banner comes and goes, and the pager buttons from page to page', async () => {
    const many = Array.from({ length: 120 }, (_, i) =>
      personRecord(`p${i}`, `Person ${String(i).padStart(3, '0')}`, `${1950 + (i % 60)}-01-01`),
    );
    const page = await h.openPage('/edit-birth-data', { stores: { [STORE]: { birth_data_records: many } } });
    try {
      await waitForTitle(page, 'Manage Birth Data | Nimbrel');
      const firstRow = page.locator('tbody tr').first();
      await firstRow.waitFor();
      const before = await box(firstRow);

      await page.locator('tbody tr').nth(1).getByRole('button', { name: 'Delete' }).click();
      await page.getByRole('dialog', { name: 'Delete birth data' }).getByRole('button', { name: 'Yes, Delete' }).click();
      const banner = page.getByRole('status').filter({ hasText: 'Success!' });
      await banner.waitFor();
      assert.deepEqual(await box(firstRow), before, 'the banner came without moving the rows');
      await banner.waitFor({ state: 'detached', timeout: 6000 });
      assert.deepEqual(await box(firstRow), before, 'the banner went without moving the rows');

      const pager = page.getByRole('navigation', { name: 'Pages of the table' });
      const places = async () => ({
        next: (await box(button(pager, 'Next'))).x,
        last: (await box(button(pager, 'Last'))).x,
        previous: (await box(button(pager, 'Previous'))).x,
      });
      const onFirst = await places();
      await button(pager, 'Next').click();
      await page.getByText('Rows 51–100 of 119 (page 2 of 3)').waitFor();
      assert.deepEqual(await places(), onFirst);
      await button(pager, 'Last').click();
      await page.getByText('Rows 101–119 of 119 (page 3 of 3)').waitFor();
      assert.deepEqual(await places(), onFirst);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it("keeps the date bar's buttons in place when a longer zone's name replaces a shorter one", async () => {
    const seed = {
      stores: {
        [STORE]: {
          birth_data_records: [personRecord('ann', 'Ann', '1990-05-15', { display_timezone: 'Asia/Tokyo' })],
          birth_data_settings: { selectedBirthDataId: 'ann' },
        },
      },
      commands: { get_weekly_planner: 'WEEKLY PLANNER' },
    };
    const page = await h.openPage('/weekly-planner', seed, { now: '2024-03-10T15:00:00Z' });
    try {
      await waitForTitle(page, 'Weekly Planner | Nimbrel');
      const zone = page.locator('.timezone-select button.toggle');
      await zone.filter({ hasText: 'Asia/Tokyo' }).waitFor();
      const shortName = await box(button(page, 'Previous'));
      await zone.click();
      const zones = page.getByRole('dialog', { name: 'Time zones' }).locator('.zones button');
      const longest = (await zones.allTextContents()).reduce((a, b) => (b.length > a.length ? b : a));
      await zones.filter({ hasText: longest }).first().click();
      await zone.filter({ hasText: longest }).waitFor();
      assert.deepEqual(await box(button(page, 'Previous')), shortName);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('keeps the entry form the same height when the date is confirmed and the unknown time is noted', async () => {
    const page = await h.openPage('/enter-birth-data', {});
    try {
      await waitForTitle(page, 'Enter Birth Data | Nimbrel');
      const form = page.locator('form.birth-data-entry-form');
      const hour = page.getByLabel('Hour', { exact: true });
      const empty = await box(form);
      const hourAt = await box(hour);
      await page.getByLabel('Year').fill('1990');
      await page.getByLabel('Month').fill('07');
      await page.getByLabel('Day').fill('04');
      await page.getByText('You typed: Jul 4, 1990').waitFor();
      assert.deepEqual(await box(hour), hourAt, 'the fields below the date stay put');
      await page.getByLabel('Birth Time Unknown').check();
      await page.getByText('Uses 12:00 PM (noon).', { exact: false }).waitFor();
      assert.equal((await box(form)).height, empty.height);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
