// The two learn views: their text in the data pane, titled with the running
// version, and the Copy button taking the whole of it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, startHarness, waitForTitle } from './harness.mjs';

const VIEWS = [
  {
    path: '/learn-app',
    title: 'Learn About the App | Nimbrel',
    opening: 'Nimbrel UI Guide — current as of v1.2.3',
    labels: [
      'PURPOSE AND RATIONALE:',
      'THREE-PANE LAYOUT:',
      'NAVBAR:',
      'CATEGORIES AND VIEWS:',
      'AI CHAT:',
      'AI MODELS:',
      'SYSTEM PROMPT STRUCTURE:',
      'SETTINGS:',
      'KEY BEHAVIORS:',
      'FEATURES YOU MIGHT NOT KNOW ABOUT:',
      'TIPS AND TRICKS:',
      'FREQUENTLY ASKED QUESTIONS:',
      'WHY EACH FEATURE MATTERS:',
    ],
  },
  {
    path: '/learn-astrology',
    title: 'Learn Astrology | Nimbrel',
    opening: 'Astrology Learning Roadmap — current as of v1.2.x',
    labels: [
      'LEVEL 1 — FOUNDATIONS',
      'LEVEL 2 — CHART INTERPRETATION',
      'LEVEL 3 — PREDICTIVE TECHNIQUES',
      'LEVEL 4 — SPECIALIZED TOPICS',
      'NIMBREL FEATURE MAPPING:',
    ],
  },
];

describe('learn views', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  for (const { path, title, opening, labels } of VIEWS) {
    it(`${path} shows its text with the running version, and Copy takes all of it`, async () => {
      const page = await h.openPage(path, { commands: { 'plugin:app|version': '1.2.3' } });
      try {
        await waitForTitle(page, title);
        const text = page.locator('[data-pane="raw-data"] .copyable-content');
        await page.waitForFunction(
          (want) => document.querySelector('[data-pane="raw-data"] .copyable-content')?.textContent.startsWith(want),
          opening,
        );
        const shown = await text.textContent();
        const lines = shown.split('\n');
        for (const label of labels) assert.ok(lines.some((l) => l.startsWith(label)), label);

        await page.evaluate(() => {
          Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
        });
        await page.getByRole('button', { name: 'Copy data' }).click();
        await page.locator('.flashing').waitFor();
        const copied = await eventually(() => page.evaluate(() => window.__fakeClipboard.at(-1)));
        assert.equal(copied, shown);
        assert.ok(copied.includes('\n\n'), 'paragraph breaks are copied');
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }
});
