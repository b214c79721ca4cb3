// The three panes of a chart view: their stored open states, collapsing to
// a ribbon, saving, and where focus lands when a pane comes back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, startHarness } from './harness.mjs';

const PANES = ['raw-data', 'chat', 'discussion'];

async function paneStates(page) {
  await page.locator('[data-pane="discussion"]').waitFor({ state: 'attached' });
  const states = {};
  for (const id of PANES) states[id] = await page.locator(`[data-pane="${id}"]`).getAttribute('data-open');
  return states;
}

const open = (data, chat, discussion) => ({
  'raw-data': String(data),
  chat: String(chat),
  discussion: String(discussion),
});

describe('panes on /personality', () => {
  let h;
  before(async () => {
    h = await startHarness();
  });
  after(() => h?.close());

  const SEEDS = [
    { name: 'nothing stored', stored: undefined, want: open(true, true, false) },
    { name: 'only {"chat": false}', stored: { chat: false }, want: open(true, false, false) },
    {
      name: 'every pane saved',
      stored: { 'raw-data': false, chat: true, discussion: true },
      want: open(false, true, true),
    },
    { name: 'a number', stored: 5, want: open(true, true, false) },
    { name: 'a text', stored: 'closed', want: open(true, true, false) },
  ];
  for (const { name, stored, want } of SEEDS) {
    it(`opens as stored: ${name}`, async () => {
      const seed = stored === undefined ? {} : { stores: { 'settings.json': { 'pane-states': stored } } };
      const page = await h.openPage('/personality', seed);
      try {
        assert.deepEqual(await paneStates(page), want);
      } finally {
        await page.context().close();
      }
    });
  }

  it('shows each collapsed pane as a ribbon button and each open one with its minimize button', async () => {
    const page = await h.openPage('/personality');
    try {
      await page.getByRole('button', { name: 'Minimize Data: Personality pane' }).waitFor();
      await page.getByRole('button', { name: 'Minimize AI: Personality pane' }).waitFor();
      const ribbon = page.getByRole('button', { name: 'Expand Discussion pane' });
      await ribbon.waitFor();
      assert.equal(await ribbon.getAttribute('aria-expanded'), 'false');
      assert.equal(await page.getByRole('button', { name: 'Minimize Discussion pane' }).count(), 0);
      await page.getByRole('button', { name: 'Copy data' }).waitFor();
    } finally {
      await page.context().close();
    }
  });

  it('minimizing saves the states, survives a reload, and Enter on the ribbon brings focus to Copy', async () => {
    const page = await h.openPage('/personality');
    try {
      await page.getByRole('button', { name: 'Minimize Data: Personality pane' }).click();
      const ribbon = page.getByRole('button', { name: 'Expand Data pane' });
      await ribbon.waitFor();
      assert.deepEqual(await paneStates(page), open(false, true, false));
      assert.equal(await page.getByRole('button', { name: 'Copy data' }).count(), 0);

      // Written under "pane-states" of "settings.json", then the file saved.
      const calls = await eventually(async () => {
        const all = await fakeCalls(page);
        const set = all.findIndex(
          (c) => c.command === 'plugin:store|set' && c.args.rid === 'settings.json' && c.args.key === 'pane-states',
        );
        const saved = set >= 0 && all.slice(set).some((c) => c.command === 'plugin:store|save');
        return saved ? all.slice(set) : null;
      });
      assert.ok(calls, 'pane-states was never written and saved');
      assert.deepEqual(calls[0].args.value, { 'raw-data': false, chat: true, discussion: false });

      await page.reload();
      await page.getByRole('button', { name: 'Expand Data pane' }).waitFor();
      assert.deepEqual(await paneStates(page), open(false, true, false));

      await page.getByRole('button', { name: 'Expand Data pane' }).focus();
      await page.keyboard.press('Enter');
      const copy = page.getByRole('button', { name: 'Copy data' });
      await copy.waitFor();
      assert.deepEqual(await paneStates(page), open(true, true, false));
      assert.ok(
        await eventually(() => copy.evaluate((el) => el === document.activeElement)),
        'focus did not move to the Copy button',
      );
      const last = (await fakeCalls(page, 'plugin:store|set')).filter((c) => c.args.key === 'pane-states').at(-1);
      assert.deepEqual(last.args.value, { 'raw-data': true, chat: true, discussion: false });
    } finally {
      await page.context().close();
    }
  });

  it('Space on a ribbon expands it too', async () => {
    const page = await h.openPage('/personality');
    try {
      await page.getByRole('button', { name: 'Expand Discussion pane' }).focus();
      await page.keyboard.press('Space');
      await page.getByRole('button', { name: 'Minimize Discussion pane' }).waitFor();
      assert.deepEqual(await paneStates(page), open(true, true, true));
    } finally {
      await page.context().close();
    }
  });
});
