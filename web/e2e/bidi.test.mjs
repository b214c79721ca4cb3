// A name or place holding a right-to-left override, as a user may type or
// paste one: it reverses its own letters at most, never the words shown
// after it (the badge after a name in the people table, the country after
// a city), and the chooser's entry keeps it isolated in its text.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { personRecord, startHarness, waitForTitle } from './harness.mjs';

const RLO = '\u202E';

describe('names and places with bidirectional controls', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('leave the text after them in its order and place', async () => {
    const record = personRecord('ann', `Ann ${RLO}evil`, '1990-05-15', { city: `${RLO}Cairo`, country: 'EG' });
    const page = await h.openPage('/edit-birth-data', {
      stores: { 'nimbrel.dat': { birth_data_records: [record], birth_data_settings: { selectedBirthDataId: 'ann' } } },
      // Every record is flagged, so that its badge follows its name.
      commands: { is_legacy_timezone_format: true, convert_legacy_timezone: null },
    });
    try {
      await waitForTitle(page, 'Manage Birth Data | Nimbrel');
      const badge = page.locator('tbody tr td').first().locator('.badge');
      await badge.waitFor();
      // Where the given words of a cell's text are drawn, from left to right.
      const boxes = (cell, words) =>
        page.locator('tbody tr td').nth(cell).evaluate((td, words) => {
          const walker = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
          const found = {};
          for (let node = walker.nextNode(); node; node = walker.nextNode())
            for (const word of words) {
              const at = node.data.indexOf(word);
              if (at < 0 || word in found) continue;
              const range = document.createRange();
              range.setStart(node, at);
              range.setEnd(node, at + word.length);
              const rects = [...range.getClientRects()];
              found[word] = [Math.min(...rects.map((r) => r.left)), Math.max(...rects.map((r) => r.right))];
            }
          return words.map((w) => found[w]);
        }, words);
      const [ann, evil, timezone, needed] = await boxes(0, ['Ann', 'evil', 'Timezone', 'Needed']);
      assert.ok(ann[1] <= evil[0], `the override is the name's own: ${ann} ${evil}`);
      assert.ok(evil[1] <= timezone[0], `the badge comes after the name: ${evil} ${timezone}`);
      assert.ok(timezone[1] <= needed[0], `the badge reads in order: ${timezone} ${needed}`);
      const [cairo, country] = await boxes(5, ['Cairo', 'EG']);
      assert.ok(cairo[1] <= country[0], `the country comes after the city: ${cairo} ${country}`);

      // An option holds no elements: its text carries the isolate, closed.
      const entry = await page
        .locator('nav[aria-label="Main navigation"] select[aria-label="Person or event"]')
        .locator('option[value="ann"]')
        .evaluate((o) => o.text);
      assert.ok(entry.startsWith(`\u2068Ann ${RLO}evil\u202C\u2069 (`), JSON.stringify(entry));
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
