// The chat pane in chromium over the fake shell: the error box's Retry, the
// message icons as the installed fonts draw them, and a conversation that
// lasts as long as the view's data does (the Moon page reloading its month).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const REPORT = 'Natal Chart for Bea\nSun: 24° 13\' Taurus';
const vocReport = ({ month, year }) => `MOON VOID OF COURSE PERIODS ${month}/${year}\nPeriod 1: ...`;

function seed(commands = {}) {
  return {
    stores: {
      'nimbrel.dat': {
        birth_data_records: [personRecord('b', 'Bea', '1990-05-15')],
        birth_data_settings: { selectedBirthDataId: 'b' },
      },
    },
    commands: { validate_api_key: true, start_chat: null, cancel_chat: null, calculate_personality_view: REPORT, ...commands },
  };
}

const chatBox = (page) => page.frameLocator('iframe[title="Chat message"]').getByPlaceholder('Type your message...');
const thread = (page, role) => page.locator(`[data-testid="chat-messages"] [data-role="${role}"]`);
const requests = async (page) => (await fakeCalls(page, 'start_chat')).map(({ args }) => args.request);

async function ask(page, question) {
  await chatBox(page).fill(question);
  await chatBox(page).press('Enter');
  assert.ok(await eventually(async () => (await requests(page)).length > 0));
}

/** Delivers a stream event of the conversation the page's last request belongs to. */
async function emit(page, kind, payload) {
  const id = (await requests(page)).at(-1).conversation_id;
  await page.evaluate(([event, p]) => window.__fakeEmit(event, p), [`llm:${kind}:${id}`, payload]);
}

/**
 * Whether `selector`'s text draws as something other than the box of a
 * missing glyph: painted in the element's own font, it must differ from a
 * code point that no font has.
 */
function drawsGlyph(page, selector) {
  return page.locator(selector).evaluate((el) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 64;
    const g = canvas.getContext('2d');
    const paint = (text) => {
      g.clearRect(0, 0, 64, 64);
      g.font = getComputedStyle(el).font;
      g.fillText(text, 8, 40);
      return g.getImageData(0, 0, 64, 64).data.join();
    };
    const text = el.textContent.trim();
    return text !== '' && paint(text) !== paint('\u{10FFFD}');
  });
}

describe('chat pane', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('sends the failed question again on Retry, with no empty answer left behind the failure', async () => {
    const page = await h.openPage('/personality', seed());
    try {
      await waitForTitle(page, 'Personality | Nimbrel');
      await page.getByText('Or type your own question below.').waitFor();
      await ask(page, 'What about Mars?');
      await emit(page, 'error', { code: 'NETWORK_ERROR', message: 'Network error. Check your connection.' });
      const box = page.getByRole('alert').filter({ hasText: 'Network error. Check your connection.' });
      await box.waitFor();
      assert.equal(await thread(page, 'assistant').count(), 0, 'no empty answer bubble');

      await box.getByRole('button', { name: 'Retry' }).click();
      assert.ok(await eventually(async () => (await requests(page)).length === 2), 'Retry sent the question');
      await box.waitFor({ state: 'detached' });
      const again = (await requests(page)).at(-1);
      assert.deepEqual(again.messages.slice(1), [{ role: 'user', content: 'What about Mars?' }]);
      assert.deepEqual(await thread(page, 'user').locator('.plain').allInnerTexts(), ['What about Mars?']);

      await emit(page, 'chunk', { content: 'Mars is strong.', done: false });
      await emit(page, 'done', { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
      await thread(page, 'assistant').filter({ hasText: 'Mars is strong.' }).waitFor();
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  // The box has a document of its own: emptying a field or typing its first
  // letter makes WebKit lay out and repaint the field's whole document, which
  // would be the whole window with its report.
  it('keeps the chat box in a document of its own that types, grows, sends and passes keys on as a box of the page', async () => {
    const page = await h.openPage('/personality', seed());
    try {
      await waitForTitle(page, 'Personality | Nimbrel');
      await page.getByText('Or type your own question below.').waitFor();
      const frame = page.locator('iframe[title="Chat message"]');
      const own = await frame.evaluate((f) => {
        const box = f.contentDocument.querySelector('textarea');
        return { own: box.ownerDocument !== document, label: box.getAttribute('aria-label'), inPage: document.querySelectorAll('textarea').length };
      });
      assert.deepEqual(own, { own: true, label: 'Chat message', inPage: 0 });
      // The frame holds the box with room for its focus ring all round, and
      // follows its height as lines come, up to the box's greatest height.
      const fit = () =>
        frame.evaluate((f) => {
          const box = f.contentDocument.querySelector('textarea').getBoundingClientRect();
          const outer = f.getBoundingClientRect();
          return [box.left, box.top, outer.width - box.right, outer.height - box.bottom, box.height].map(Math.round);
        });
      const oneLine = (await fit())[4];
      assert.deepEqual((await fit()).slice(0, 4), [3, 3, 3, 3]);
      await chatBox(page).click();
      const heights = [];
      for (const lines of [2, 12, 15]) {
        await chatBox(page).fill(Array.from({ length: lines }, (_, i) => `line ${i + 1}`).join('\n'));
        const [left, top, right, bottom, height] = await fit();
        assert.deepEqual([left, top, right, bottom], [3, 3, 3, 3], `${lines} lines`);
        heights.push(height);
      }
      assert.ok(heights[0] > oneLine && heights[1] > heights[0], `${oneLine} ${heights}`);
      assert.equal(heights[2], heights[1], 'no taller than its greatest height');
      await chatBox(page).fill('');
      // Keys the box does not take reach the page: "/" is typed, not taken
      // for the page's jump to the box; Ctrl+Shift+L comes back to it.
      await chatBox(page).pressSequentially('a/b');
      assert.equal(await chatBox(page).inputValue(), 'a/b');
      await page.getByRole('button', { name: 'Copy data' }).focus();
      await page.keyboard.press('Control+Shift+L');
      assert.ok(await eventually(() => frame.evaluate((f) => f.contentDocument.hasFocus() && f.contentDocument.activeElement.tagName === 'TEXTAREA')));
      await page.keyboard.press('Shift+Enter');
      await page.keyboard.type('c');
      assert.equal(await chatBox(page).inputValue(), 'a/b\nc');
      await page.keyboard.press('Enter');
      assert.ok(await eventually(async () => (await requests(page)).length === 1));
      assert.deepEqual((await requests(page))[0].messages.slice(1), [{ role: 'user', content: 'a/b\nc' }]);
      assert.equal(await chatBox(page).inputValue(), '');
      assert.equal((await fit())[4], oneLine);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it("draws every icon of a message with the installed fonts, the copy icon's tick included", async () => {
    const page = await h.openPage('/personality', seed());
    try {
      await waitForTitle(page, 'Personality | Nimbrel');
      await page.getByText('Or type your own question below.').waitFor();
      await ask(page, 'Hi');
      await emit(page, 'chunk', { content: 'Hello.', done: false });
      await emit(page, 'done', { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
      await thread(page, 'assistant').filter({ hasText: 'Hello.' }).waitFor();
      for (const name of ['Copy message', 'Retry with current model', 'Open in fullscreen']) {
        assert.equal(await drawsGlyph(page, `button[aria-label="${name}"]`), true, `${name} draws`);
      }
      await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
      await page.getByRole('button', { name: 'Copy message' }).click();
      assert.equal(await drawsGlyph(page, 'button[aria-label="Copied!"]'), true, 'the tick draws');
    } finally {
      await page.context().close();
    }
  });

  it('keeps the conversation when the Moon page reloads the same month, and starts anew for another month', async () => {
    const page = await h.openPage(
      '/moon-voc',
      seed({ get_monthly_moon_voc_planner_formatted: { $when: [1, 2].map((month) => ({ args: { month }, answer: vocReport({ month, year: 2025 }) })) } }),
      { now: '2025-01-15T12:00:00Z' },
    );
    const report = page.locator('[data-pane="raw-data"] .report');
    const loads = () => fakeCalls(page, 'get_monthly_moon_voc_planner_formatted');
    try {
      await waitForTitle(page, 'Moon VOC Planner | Nimbrel');
      await report.filter({ hasText: 'MOON VOID OF COURSE PERIODS 1/2025' }).waitFor();
      await page.getByText('Or type your own question below.').waitFor();
      await ask(page, 'When is the next void?');
      await emit(page, 'chunk', { content: 'On the 17th.', done: false });
      await emit(page, 'done', { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
      await thread(page, 'assistant').filter({ hasText: 'On the 17th.' }).waitFor();

      // Another day of the same month: the same report comes again.
      const before = (await loads()).length;
      await page.getByLabel('Date').fill('01/20/2025');
      await page.getByLabel('Date').press('Enter');
      assert.ok(await eventually(async () => (await loads()).length === before + 1), 'the month was loaded again');
      await report.filter({ hasText: 'MOON VOID OF COURSE PERIODS 1/2025' }).waitFor();
      await page.waitForTimeout(200);
      assert.deepEqual(await thread(page, 'user').locator('.plain').allInnerTexts(), ['When is the next void?']);
      assert.equal(await thread(page, 'assistant').filter({ hasText: 'On the 17th.' }).count(), 1);

      // A new month is new data: a new conversation about it.
      await page.getByRole('button', { name: 'Next', exact: true }).click();
      await report.filter({ hasText: 'MOON VOID OF COURSE PERIODS 2/2025' }).waitFor();
      await page.getByText('Or type your own question below.').waitFor();
      assert.equal(await thread(page, 'user').count(), 0);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
