// Typing cost in chromium over the fake shell: forty keys into the chat box
// of the weekly planner (its long report beside it) and forty into the
// weekly focus-item field; prints the median main-thread time a key costs
// the page, and the slowest key, for each field.
// Usage (after `npx vite build` in web/): node bench/typing.mjs
import { readFileSync } from 'node:fs';
import { personRecord, startHarness, waitForTitle } from '../web/e2e/harness.mjs';

const KEYS = 40;
const report = readFileSync(new URL('../web/e2e/fixtures/weekly-2024-03-10-new-york.txt', import.meta.url), 'utf8');
const seed = {
  stores: {
    'nimbrel.dat': {
      birth_data_records: [personRecord('ann', 'Ann', '1990-05-15')],
      birth_data_settings: { selectedBirthDataId: 'ann' },
    },
  },
  commands: { validate_api_key: true, start_chat: null, cancel_chat: null, get_weekly_planner: report },
};

// The web process's main-thread time (CDP's TaskDuration) that each key
// costs: read before the key and after its frame has been drawn, less what
// the same wait costs with no key at all (animations, timers).
async function typeTimed(page, locator) {
  await locator.click();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  // Each key gets its frame and a little more, as a person typing gives it.
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
  const idle = [];
  for (let i = 0; i < 10; i++) {
    const before = await busy();
    await settle();
    idle.push((await busy()) - before);
  }
  const costs = [];
  const text = 'the quick brown fox jumps over the lazy dog'.slice(0, KEYS);
  for (const key of text) {
    const before = await busy();
    await page.keyboard.press(key === ' ' ? 'Space' : key);
    await settle();
    costs.push((await busy()) - before);
  }
  await cdp.detach();
  const base = median(idle);
  return costs.map((c) => Math.max(0, c - base));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function summary(name, costs) {
  const slowest = Math.max(...costs);
  console.log(`${name}: median ${median(costs).toFixed(1)} ms a key, slowest ${slowest.toFixed(1)} ms (${costs.length} keys)`);
}

const h = await startHarness();
try {
  const page = await h.openPage('/weekly-planner', seed, { now: '2024-03-10T15:00:00Z', timezoneId: 'America/New_York' });
  await waitForTitle(page, 'Weekly Planner | Nimbrel');
  await page.locator('[data-pane="raw-data"] .report').filter({ hasText: 'WEEKLY' }).first().waitFor();
  const chat = page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...');
  await page.waitForFunction(() => {
    const box = document.querySelector('iframe[title="Chat message"]')?.contentDocument?.querySelector('textarea');
    return box && !box.disabled;
  });
  summary('chat box', await typeTimed(page, chat));
  summary('focus-item field', await typeTimed(page, page.frameLocator('iframe[title="New focus item"]').getByLabel('New focus item')));
} finally {
  await h.close();
}
