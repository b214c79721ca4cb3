// Every text on every route, in the light and the dark theme, stands out
// from what is drawn behind it by at least 4.5 : 1 (the WCAG ratio for body
// text). The colours are the ones chromium computed; the background is the
// element's own and its ancestors', composited with their opacity, and a
// gradient counts by its worst stop.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { personRecord, startHarness, waitForTitle } from './harness.mjs';

const MIN_RATIO = 4.5;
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

// A question asked in the chat pane and an answer streamed back with a link,
// a list and code, as a model writes them.
async function chatAnswer(page) {
  const box = page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...');
  await box.fill('What does Mars in Leo mean?');
  await box.press('Enter');
  const id = await page.waitForFunction(() => {
    const calls = (window.__fakeCalls ?? []).filter((c) => c.command === 'start_chat');
    return calls.at(-1)?.args?.request?.conversation_id ?? null;
  });
  const conversation = await id.jsonValue();
  const answer =
    '## Mars in Leo\n\nSee [the guide](https://example.org/mars) and `code`.\n\n- one\n- two\n\n> quoted\n';
  await page.evaluate(
    ([c, text]) => {
      window.__fakeEmit(`llm:chunk:${c}`, { content: text, done: false });
      window.__fakeEmit(`llm:done:${c}`, { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
    },
    [conversation, answer],
  );
  await page.locator('[data-role="assistant"] a', { hasText: 'the guide' }).waitFor();
}

// Each route as a user first meets it with a person chosen; `act` brings
// out the texts that only appear once the user has typed.
const ROUTES = [
  { path: '/', title: 'Nimbrel by Larkspan' },
  { path: '/ai-instructions', title: 'AI Custom Instructions | Nimbrel' },
  { path: '/bitcoin-news', title: 'Bitcoin News | Nimbrel' },
  { path: '/daily-planner', title: 'Daily Planner | Nimbrel' },
  { path: '/edit-birth-data', title: 'Manage Birth Data | Nimbrel' },
  {
    path: '/enter-birth-data',
    title: 'Enter Birth Data | Nimbrel',
    act: async (page) => {
      await page.getByLabel('Year').fill('1990');
      await page.getByLabel('Month').fill('05');
      await page.getByLabel('Day').fill('15');
      await page.getByText('You typed:').waitFor();
    },
  },
  { path: '/learn-app', title: 'Learn About the App | Nimbrel' },
  { path: '/learn-astrology', title: 'Learn Astrology | Nimbrel' },
  { path: '/mercury-retro', title: 'Mercury Retro Planner | Nimbrel' },
  {
    path: '/moon-voc',
    title: 'Moon VOC Planner | Nimbrel',
    // The date bar's zone list, as every dated view has it.
    act: async (page) => {
      await page.locator('.timezone-select [aria-haspopup="dialog"]').click();
      await page.getByRole('dialog', { name: 'Time zones' }).waitFor();
    },
  },
  {
    path: '/personality',
    title: 'Personality | Nimbrel',
    // The chat's model list.
    act: (page) => page.getByRole('button', { name: /^AI model:/ }).click(),
  },
  { path: '/personality', title: 'Personality | Nimbrel', name: 'an answer in the chat', act: chatAnswer },
  { path: '/quarterly-planner', title: 'Quarterly Planner | Nimbrel' },
  {
    path: '/relationship',
    title: 'Relationship | Nimbrel',
    act: (page) => page.getByLabel('Second person').selectOption('c'),
  },
  { path: '/settings', title: 'Settings | Nimbrel' },
  { path: '/travel-planner', title: 'Travel Planner | Nimbrel' },
  { path: '/weekly-planner', title: 'Weekly Planner | Nimbrel' },
  { path: '/world-news', title: 'World News | Nimbrel' },
  { path: '/no-such-view', title: '404 | Nimbrel' },
];

/**
 * Runs in the page: every visible text with the colour it is drawn in, the
 * colours behind it and the worst contrast among them. Texts of disabled
 * controls are left out (an inactive control is exempt from the ratio).
 */
function audit() {
  const parse = (css) => {
    let m = css.match(/^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/);
    if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
    m = css.match(/^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\)$/);
    if (m) return [m[1] * 255, m[2] * 255, m[3] * 255, m[4] === undefined ? 1 : +m[4]];
    throw new Error(`unread colour ${css}`);
  };
  // `top` drawn with its alpha over the opaque `under`.
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const mix = (a, b, t) => [0, 1, 2].map((i) => a[i] * t + b[i] * (1 - t)).concat(1);
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (l1 + 0.05) / (l2 + 0.05);
  };
  const hex = (c) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

  // What is drawn under the text: one colour, or several for a gradient.
  function behind(el, textColour) {
    const chain = [];
    // A field in a frame of its own lies over the frame and what holds it.
    for (let e = el; e; e = e.parentElement ?? e.ownerDocument.defaultView.frameElement) chain.unshift(e);
    let unders = [[255, 255, 255, 1]]; // the canvas
    let texts = null;
    const groups = []; // [opacity, the backdrop before that element] for translucent elements
    for (const e of chain) {
      const style = e.ownerDocument.defaultView.getComputedStyle(e);
      const opacity = +style.opacity;
      if (opacity < 1) groups.push([opacity, unders]);
      const fill = parse(style.backgroundColor);
      unders = unders.map((u) => over(fill, u));
      const stops = style.backgroundImage.match(/rgba?\([^)]*\)/g);
      if (stops) unders = stops.flatMap((s) => unders.map((u) => over(parse(s), u)));
    }
    texts = unders.map((u) => over(textColour, u));
    // Translucent groups fade their content, text and background alike, into their backdrop.
    for (const [opacity, backdrop] of groups.reverse()) {
      unders = unders.map((u, i) => mix(u, backdrop[i % backdrop.length], opacity));
      texts = texts.map((t, i) => mix(t, backdrop[i % backdrop.length], opacity));
    }
    return unders.map((u, i) => ({ text: texts[i], under: u }));
  }

  const visible = (el) =>
    el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) &&
    el.getClientRects().length > 0 &&
    !el.closest('[aria-hidden="true"]');
  const inactive = (el) => el.matches(':disabled') || !!el.closest('fieldset:disabled, [aria-disabled="true"]');
  // Glyphs that carry no colour of their own (emoji) or are not words are not text to read.
  const readable = (t) => /[\p{L}\p{N}]/u.test(t);

  const found = [];
  const check = (el, text, colour, what) => {
    if (!readable(text) || !visible(el) || inactive(el)) return;
    let worst = null;
    for (const { text: t, under } of behind(el, parse(colour))) {
      const r = ratio(t, under);
      if (!worst || r < worst.ratio) worst = { ratio: r, text: hex(t), under: hex(under) };
    }
    const where = el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '');
    found.push({ what, where, sample: text.trim().replace(/\s+/g, ' ').slice(0, 60), ...worst });
  };

  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || seen.has(el) || !n.data.trim() || el.closest('svg, option, script, style, noscript')) continue;
    seen.add(el);
    check(el, el.innerText || n.data, getComputedStyle(el).color, 'text');
  }
  const frames = [...document.querySelectorAll('iframe')].map((f) => f.contentDocument).filter(Boolean);
  for (const el of [document, ...frames].flatMap((d) => [...d.querySelectorAll('input, textarea, select')])) {
    const getComputedStyle = el.ownerDocument.defaultView.getComputedStyle.bind(el.ownerDocument.defaultView);
    if (el.type === 'hidden' || el.type === 'checkbox' || el.type === 'radio' || el.type === 'range') continue;
    const value = el.tagName === 'SELECT' ? (el.selectedOptions[0]?.text ?? '') : el.value;
    if (value) check(el, value, getComputedStyle(el).color, 'value');
    else if (el.placeholder) check(el, el.placeholder, getComputedStyle(el, '::placeholder').color, 'placeholder');
  }
  return found;
}

for (const colorScheme of ['light', 'dark']) {
  describe(`contrast in the ${colorScheme} theme`, () => {
    let h;
    before(async () => (h = await startHarness()));
    after(() => h?.close());

    for (const { path, title, act, name } of ROUTES) {
      it(`every text on ${path}${name ? ` with ${name}` : ''} reaches ${MIN_RATIO}:1`, async () => {
        const page = await h.openPage(path, seed, { colorScheme, now: '2025-12-29T12:00:00Z', timezoneId: 'UTC' });
        try {
          await waitForTitle(page, title);
          assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), colorScheme === 'dark');
          await act?.(page);
          // The views' reports and the help text arrive just after the title.
          await page.waitForLoadState('networkidle');
          await page.waitForTimeout(500);
          const texts = await page.evaluate(audit);
          assert.ok(texts.length > 3, `too few texts found: ${JSON.stringify(texts)}`);
          const faint = texts.filter((t) => t.ratio < MIN_RATIO);
          assert.deepEqual(
            faint.map((t) => `${t.where} "${t.sample}" (${t.what}) ${t.text} on ${t.under}: ${t.ratio.toFixed(2)}`),
            [],
          );
        } finally {
          await page.context().close();
        }
      });
    }
  });
}
