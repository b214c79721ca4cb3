// axe-core's checks over every route, in the light and the dark theme, as a
// user first meets it with a person chosen, and with the menus, lists and
// chat answer that only show after a click: nothing it finds is left.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';
import { personRecord, startHarness, waitForTitle } from './harness.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const WEEKLY = readFileSync(
  new URL('../../core/tests/fixtures/reports/weekly_2025-12-29_person.txt', import.meta.url),
  'utf8',
);
const PEOPLE = [personRecord('b', 'Bea', '1990-05-15'), personRecord('c', 'Cal', '1980-02-01')];
const REPORT = 'Report for Bea\nSun       2Ari07 [ 5th house]';
const seed = {
  stores: { 'nimbrel.dat': { birth_data_records: PEOPLE, birth_data_settings: { selectedBirthDataId: 'b' } } },
  commands: {
    calculate_personality_view: REPORT,
    calculate_relationship_chart_view: REPORT,
    get_weekly_planner: WEEKLY,
    get_daily_planner: REPORT,
    validate_api_key: true,
    start_chat: null,
    cancel_chat: null,
  },
};

async function chatAnswer(page) {
  const box = page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...');
  await box.fill('What does Mars in Leo mean?');
  await box.press('Enter');
  const id = await page.waitForFunction(() => {
    const calls = (window.__fakeCalls ?? []).filter((c) => c.command === 'start_chat');
    return calls.at(-1)?.args?.request?.conversation_id ?? null;
  });
  const conversation = await id.jsonValue();
  await page.evaluate((c) => {
    window.__fakeEmit(`llm:chunk:${c}`, { content: '## Mars in Leo\n\nSee [the guide](https://example.org/mars).\n\n- one\n', done: false });
    window.__fakeEmit(`llm:done:${c}`, { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
  }, conversation);
  await page.locator('[data-role="assistant"] a', { hasText: 'the guide' }).waitFor();
}

const ROUTES = [
  { path: '/', title: 'Nimbrel by Larkspan' },
  { path: '/', title: 'Nimbrel by Larkspan', name: 'the overflow menu', act: (p) => p.getByRole('button', { name: /more/i }).first().click() },
  { path: '/ai-instructions', title: 'AI Custom Instructions | Nimbrel' },
  { path: '/bitcoin-news', title: 'Bitcoin News | Nimbrel' },
  { path: '/daily-planner', title: 'Daily Planner | Nimbrel' },
  { path: '/edit-birth-data', title: 'Manage Birth Data | Nimbrel' },
  { path: '/enter-birth-data', title: 'Enter Birth Data | Nimbrel' },
  { path: '/learn-app', title: 'Learn About the App | Nimbrel' },
  { path: '/learn-astrology', title: 'Learn Astrology | Nimbrel' },
  { path: '/mercury-retro', title: 'Mercury Retro Planner | Nimbrel' },
  {
    path: '/moon-voc',
    title: 'Moon VOC Planner | Nimbrel',
    name: 'the zone list',
    act: async (page) => {
      await page.locator('.timezone-select [aria-haspopup="dialog"]').click();
      await page.getByRole('dialog', { name: 'Time zones' }).waitFor();
    },
  },
  { path: '/personality', title: 'Personality | Nimbrel' },
  { path: '/personality', title: 'Personality | Nimbrel', name: 'an answer in the chat', act: chatAnswer },
  { path: '/quarterly-planner', title: 'Quarterly Planner | Nimbrel' },
  { path: '/relationship', title: 'Relationship | Nimbrel' },
  { path: '/settings', title: 'Settings | Nimbrel' },
  { path: '/travel-planner', title: 'Travel Planner | Nimbrel' },
  { path: '/weekly-planner', title: 'Weekly Planner | Nimbrel' },
  { path: '/world-news', title: 'World News | Nimbrel' },
  { path: '/no-such-view', title: '404 | Nimbrel' },
];

for (const colorScheme of ['light', 'dark']) {
  describe(`axe-core in the ${colorScheme} theme`, () => {
    let h;
    before(async () => (h = await startHarness()));
    after(() => h?.close());

    for (const { path, title, act, name } of ROUTES) {
      it(`finds nothing on ${path}${name ? ` with ${name}` : ''}`, async () => {
        const page = await h.openPage(path, seed, { colorScheme, now: '2025-12-29T12:00:00Z', timezoneId: 'UTC' });
        try {
          await waitForTitle(page, title);
          await act?.(page);
          await page.waitForLoadState('networkidle');
          await page.waitForTimeout(500);
          // Into the frames too (a field may have a document of its own), or axe waits on them.
          for (const frame of page.frames()) await frame.addScriptTag({ path: AXE });
          const found = await page.evaluate(async () => {
            const result = await window.axe.run(document, { resultTypes: ['violations'] });
            return result.violations.map(
              (v) => `${v.id} (${v.impact}): ${v.help} — ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`,
            );
          });
          assert.deepEqual(found, []);
        } finally {
          await page.context().close();
        }
      });
    }
  });
}
