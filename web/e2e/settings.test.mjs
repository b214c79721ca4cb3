// The settings page over the fake shell: its sections and switches, the
// update section against a scripted updater, and the remote-engine
// connection test against a real "/health" server on 127.0.0.1.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { analyticsEvents, eventually, fakeCalls, startHarness, waitForTitle } from './harness.mjs';

const OFFER = { rid: 7, currentVersion: '0.9.1', version: '1.0.0', date: '2025-03-01', body: 'Faster charts.' };

const storedSettings = (page) => page.evaluate(() => window.__fakeStores()['settings.json'] ?? {});
const headings = (page) => page.locator('h1, h2').allInnerTexts();
const toggle = (page, name) => page.getByRole('switch', { name });
const button = (page, name) => page.getByRole('button', { name, exact: true });

async function openSettings(h, seed = {}, options = {}) {
  const page = await h.openPage('/settings', seed, options);
  await waitForTitle(page, 'Settings | Nimbrel');
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  return page;
}

/** A health endpoint whose answer the test sets; `hang` accepts and never answers. */
async function startHealthServer() {
  let answer = { status: 200, body: 'ok' };
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    if (answer === 'hang') return;
    res.writeHead(answer.status, { 'content-type': 'text/plain' });
    res.end(answer.body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    answer: (next) => (answer = next),
    close: () => {
      server.closeAllConnections();
      return new Promise((ok) => server.close(() => ok()));
    },
  };
}

describe('settings page', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('shows its sections in order, and each switch stores the opposite of its key', async () => {
    const page = await openSettings(h, {
      stores: { 'settings.json': { 'display.showMinorObjects': true, 'pane-states': { chat: false } } },
      commands: { 'plugin:app|version': '1.2.3' },
    });
    try {
      assert.deepEqual((await headings(page)).slice(0, 6), [
        'Settings',
        'Software Updates',
        'Display',
        'AI Model',
        'Calculation Engine',
        'About',
      ]);
      await page.getByText('Version 1.2.3').waitFor();
      for (const hint of [
        'When enabled, the AI uses standard technical astrology terms. When disabled, the AI explains terms in plain language.',
        'Include Chiron, Lilith, etc, in data. Adds complexity and clutter.',
        'Route chart calculations through the remote Calculation Engine instead of the local Astrolog subprocess.',
      ]) {
        assert.ok(await page.getByText(hint, { exact: true }).isVisible(), hint);
      }

      const SWITCHES = [
        ['Toggle help banners', 'display.showHelpBanners', true],
        ['Toggle astrological terminology', 'display.showAstroTerminology', true],
        ['Toggle minor objects', 'display.showMinorObjects', true],
        ['Toggle remote engine', 'engine.useRemoteEngine', false],
      ];
      for (const [name, , was] of SWITCHES) {
        assert.equal(await toggle(page, name).getAttribute('aria-checked'), String(was), name);
      }
      for (const [name] of SWITCHES) await toggle(page, name).click();

      const stored = await eventually(async () => {
        const s = await storedSettings(page);
        return SWITCHES.every(([, key, was]) => s[key] === !was) && s;
      });
      assert.ok(stored, JSON.stringify(await storedSettings(page)));
      assert.deepEqual(stored['pane-states'], { chat: false }, 'other keys of the file are left alone');
      for (const [name, , was] of SWITCHES) {
        assert.equal(await toggle(page, name).getAttribute('aria-checked'), String(!was), name);
      }
      // The help banner follows its switch at once.
      assert.equal(await page.locator('[data-testid="help-banner"]').count(), 0);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('stores the chosen AI model and records the change', async () => {
    const page = await openSettings(h);
    try {
      const models = page.getByRole('combobox', { name: 'AI Model' });
      assert.equal(await models.inputValue(), 'openai/gpt-5.2');
      const labels = await models.locator('option').allInnerTexts();
      assert.equal(labels[0], 'GPT-5.2 – OpenAI – best for astrology');
      assert.ok(labels.length > 1);

      await models.selectOption('anthropic/claude-opus-4.6');
      assert.ok(
        await eventually(async () => (await storedSettings(page))['ai.selectedModel'] === 'anthropic/claude-opus-4.6'),
      );
      const events = await analyticsEvents(page, (e) => e.some((x) => x.event_type === 'model_changed'));
      assert.deepEqual(events.find((e) => e.event_type === 'model_changed').event_data, {
        from_model: 'openai/gpt-5.2',
        to_model: 'anthropic/claude-opus-4.6',
        source: 'settings',
      });
    } finally {
      await page.context().close();
    }
  });
});

describe('software updates section', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('finds an update, puts it off with Later, finds it again, installs it with progress and restarts', async () => {
    const page = await openSettings(h, {
      commands: { 'plugin:updater|check': OFFER },
      updater: {
        progress: [
          { event: 'Started', data: { contentLength: 2000 } },
          { event: 'Progress', data: { chunkLength: 1000 } },
          '$pause',
          { event: 'Progress', data: { chunkLength: 1000 } },
          { event: 'Finished' },
        ],
      },
    });
    try {
      await button(page, 'Check for Updates').click();
      await page.getByText('Version 1.0.0 available').waitFor();
      await page.getByText('Faster charts.').waitFor();

      await button(page, 'Later').click();
      await button(page, 'Check for Updates').waitFor();
      assert.equal(await page.getByText('Version 1.0.0 available').count(), 0);
      await button(page, 'Check for Updates').click();
      await page.getByText('Version 1.0.0 available').waitFor();

      await button(page, 'Update & Restart').click();
      await page.getByText('Downloading update... 50%').waitFor();
      assert.equal(await page.getByRole('progressbar').getAttribute('aria-valuenow'), '50');
      assert.deepEqual(await fakeCalls(page, 'plugin:process|restart'), []);

      await page.evaluate(() => window.__fakeRelease());
      assert.ok(await eventually(async () => (await fakeCalls(page, 'plugin:process|restart')).length === 1));
      const [install] = await fakeCalls(page, 'plugin:updater|download_and_install');
      assert.equal(install.args.rid, 7);
      assert.match(install.args.onEvent, /^[A-Za-z0-9_-]+$/);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('says "✓ Up to date" for 3 seconds when nothing is offered', async () => {
    const page = await openSettings(h, {}, { clock: true });
    try {
      await button(page, 'Check for Updates').click();
      await page.getByText('✓ Up to date').waitFor();
      await page.clock.fastForward(3_000);
      await button(page, 'Check for Updates').waitFor();
      assert.equal(await page.getByText('✓ Up to date').count(), 0);
    } finally {
      await page.context().close();
    }
  });

  it('shows a failed check with Retry, which checks again', async () => {
    const page = await openSettings(h, {
      commands: { 'plugin:updater|check': { $sequence: [{ $reject: 'No update signing key is configured' }, null] } },
    });
    try {
      await button(page, 'Check for Updates').click();
      await page.getByText('No update signing key is configured').waitFor();
      await button(page, 'Retry').click();
      await page.getByText('✓ Up to date').waitFor();
      assert.equal((await fakeCalls(page, 'plugin:updater|check')).length, 2);
    } finally {
      await page.context().close();
    }
  });

  it('keeps the running version when the install fails', async () => {
    const page = await openSettings(h, {
      commands: { 'plugin:updater|check': OFFER },
      updater: { progress: [{ event: 'Started', data: {} }], installError: 'Signature verification failed' },
    });
    try {
      await button(page, 'Check for Updates').click();
      await button(page, 'Update & Restart').click();
      await page.getByText('Signature verification failed').waitFor();
      await button(page, 'Retry').waitFor();
      assert.deepEqual(await fakeCalls(page, 'plugin:process|restart'), []);
    } finally {
      await page.context().close();
    }
  });
});

describe('remote engine connection test', () => {
  let h;
  let engine;
  before(async () => {
    h = await startHarness();
    engine = await startHealthServer();
  });
  after(async () => {
    await h?.close();
    await engine?.close();
  });

  it('reads the health answer of a real server, each result for its time, and gives up on silence after 10 seconds', async () => {
    const page = await openSettings(h, { httpForward: { '/health': engine.origin } }, { clock: true });
    try {
      const CASES = [
        [{ status: 200, body: 'ok' }, 'Connected', null, 3_000],
        [{ status: 200, body: 'ok\n' }, 'Connected', null, 3_000],
        [{ status: 200, body: 'OK' }, 'Error', 'Unexpected response', 5_000],
        [{ status: 500, body: 'ok' }, 'Error', 'HTTP 500', 5_000],
      ];
      for (const [answer, shown, message, shownFor] of CASES) {
        engine.answer(answer);
        await button(page, 'Test Connection').click();
        await button(page, shown).waitFor();
        const alert = page.getByRole('alert');
        if (message) assert.equal(await alert.innerText(), message, JSON.stringify(answer));
        else assert.equal(await alert.count(), 0);
        await page.clock.fastForward(shownFor - 100);
        assert.ok(await button(page, shown).isVisible(), `${shown} is still shown`);
        await page.clock.fastForward(100);
        await button(page, 'Test Connection').waitFor();
        assert.equal(await page.getByRole('alert').count(), 0);
      }
      assert.deepEqual(engine.requests, CASES.map(() => 'GET /health'));
      const asked = await fakeCalls(page, 'plugin:http|fetch');
      const health = asked.filter((c) => new URL(c.args.url).pathname === '/health');
      assert.equal(health.length, CASES.length);
      assert.ok(health.every((c) => c.args.method === 'GET'));

      engine.answer('hang');
      await button(page, 'Test Connection').click();
      const testing = page.getByRole('button', { name: 'Testing...' });
      await testing.waitFor();
      assert.equal(await testing.isDisabled(), true);
      await eventually(() => engine.requests.length === CASES.length + 1);
      await page.clock.fastForward(10_000);
      await page.getByText('Connection timed out after 10 seconds').waitFor();
      assert.ok(await button(page, 'Error').isVisible());
    } finally {
      await page.context().close();
    }
  });

  it("says in plain words that the engine cannot be reached, with the client's text in the log", async () => {
    const page = await openSettings(h, { commands: { 'plugin:http|fetch': { $reject: "Couldn't resolve host name" } } });
    try {
      await button(page, 'Test Connection').click();
      await button(page, 'Error').waitFor();
      const shown = await page.getByRole('alert').innerText();
      assert.match(shown, /^Could not reach the remote engine\./);
      assert.doesNotMatch(shown, /resolve|host/i);
      const logged = page.consoleLines.filter((l) => l.type === 'warning').map((l) => l.text);
      assert.ok(logged.some((t) => t.includes("Couldn't resolve host name")), JSON.stringify(logged));
    } finally {
      await page.context().close();
    }
  });
});
