// The home page: a first run's welcome, the seventeen cards and where they
// lead, the two live cards at fixed moments, the notice about a people file
// the shell kept aside, and live cards whose command failed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, pathOf, personRecord, startHarness, waitForTitle } from './harness.mjs';

const MERCURY_2026 = readFileSync(new URL('./fixtures/mercury-2026-new-york.txt', import.meta.url), 'utf8');

const CARDS = [
  ['About the App', '/learn-app'],
  ['Using the Menus', '/learn-app'],
  ['Enter Birth Data', '/enter-birth-data'],
  ['See "Bad Astrology" Times', '/daily-planner'],
  ['Moon VOC Planner', '/moon-voc'],
  ['Mercury Retro Planner', '/mercury-retro'],
  ['Daily Planner', '/daily-planner'],
  ['Weekly Planner', '/weekly-planner'],
  ['Quarterly Planner', '/quarterly-planner'],
  ['Travel Planner', '/travel-planner'],
  ['Personality', '/personality'],
  ['Relationship', '/relationship'],
  ['World News', '/world-news'],
  ['Bitcoin News', '/bitcoin-news'],
  ['Settings', '/settings'],
  ['AI Custom Instructions', '/ai-instructions'],
  ['Learn Astrology', '/learn-astrology'],
];

const voc = (start, end) => ({
  start,
  end,
  duration: [(Date.parse(end) - Date.parse(start)) / 1000, 0],
  leaving_sign: 'Leo',
  entering_sign: 'Virgo',
  last_aspect: null,
});
const month = (m, y, periods) => ({
  args: { month: m, year: y },
  answer: {
    month: `${m}/${y}`,
    month_start: '',
    month_end: '',
    periods,
    generated_at: '2026-01-01T00:00:00Z',
    display_timezone: 'America/New_York',
  },
});

function people({ selected = 'ann', moon, mercury = MERCURY_2026, keptAside } = {}) {
  return {
    stores: {
      'nimbrel.dat': {
        birth_data_records: [personRecord('ann', 'Ann', '1990-05-15'), personRecord('bo', 'Bo', '1985-01-02')],
        birth_data_settings: { selectedBirthDataId: selected },
      },
    },
    commands: {
      get_monthly_moon_voc_planner: moon ?? { $when: [] },
      get_mercury_retrograde_year: mercury,
    },
    keptAside,
  };
}

// How many pixels of two screenshots differ by more than edge smoothing does
// (a few steps of a channel, `steps`); decoded by the browser itself.
function pixelsApart(page, a, b, steps = 8) {
  return page.evaluate(
    async ([x, y, steps]) => {
      const pixels = async (base64) => {
        const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [p, q] = [await pixels(x), await pixels(y)];
      if (p.length !== q.length) return Infinity;
      let apart = 0;
      for (let i = 0; i < p.length; i += 4)
        if (Math.max(...[0, 1, 2].map((c) => Math.abs(p[i + c] - q[i + c]))) > steps) apart += 1;
      return apart;
    },
    [a.toString('base64'), b.toString('base64'), steps],
  );
}

const card = (page, path) => page.locator(`a[data-card="${path}"]`);
const statusOf = (page, path) => card(page, path).locator('.status');

/** What a card shows: its status line, width, pulse and light-mode border. */
function look(page, path) {
  return card(page, path).evaluate((a) => ({
    status: a.querySelector('.status')?.textContent ?? '',
    wide: a.classList.contains('wide'),
    alert: a.classList.contains('alert'),
    border: getComputedStyle(a).borderTopColor,
  }));
}

describe('home page', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('welcomes a first run and leads to the birth-data entry', async () => {
    const page = await h.openPage('/');
    try {
      await waitForTitle(page, 'Nimbrel by Larkspan');
      await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).waitFor();
      await page
        .getByText(
          'To get started, enter birth data for a person or event. Nimbrel uses birth data to generate personalized astrological insights, daily planners, and more.',
        )
        .waitFor();
      assert.equal(await page.locator('a[data-card]').count(), 0);
      await page.getByRole('button', { name: 'Enter Birth Data' }).click();
      await page.waitForURL((u) => u.pathname === '/enter-birth-data');
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it("paints a first run's welcome and a returning user's cards before any code runs, pixel for pixel where the application draws them", async () => {
    // Below the navigation bar, whose static frame has no menus yet.
    const belowBar = (page) => page.screenshot({ clip: { x: 0, y: 53, width: 1280, height: 640 } });
    const noBanners = { 'settings.json': { 'display.showHelpBanners': false } };
    // With nobody selected the live cards stay plain, as they are in the
    // application's first frame before any status has come.
    const returning = (stores = {}) => {
      const seed = people({ selected: null });
      return { ...seed, stores: { ...seed.stores, ...stores } };
    };
    const cases = [
      ['first-run help', 'light', {}],
      ['first-run help', 'dark', {}],
      ['first-run', 'light', { stores: noBanners }],
      ['cards help', 'light', returning()],
      ['cards help', 'dark', returning()],
      ['cards', 'light', returning(noBanners)],
    ];
    for (const [marks, colorScheme, seed] of cases) {
      const context = await h.browser.newContext({ baseURL: h.baseUrl, colorScheme });
      try {
        // The page as the shell serves it, its start-up script taken out.
        await context.route(`${h.baseUrl}/`, async (route) => {
          const html = await (await route.fetch()).text();
          const marked = html
            .replace('<html lang="en">', `<html data-start="${marks}" lang="en">`)
            .replace(/<div style="display: contents">[\s\S]*?<\/div>\s*<\/body>/, '</body>');
          assert.notEqual(marked, html);
          await route.fulfill({ body: marked, contentType: 'text/html' });
        });
        const bare = await context.newPage();
        await bare.goto('/');
        await bare.locator('#boot-start').waitFor();
        if (marks.includes('cards')) {
          assert.equal(await bare.locator('#boot-start .welcome').isVisible(), false);
          const copied = await bare.locator('#boot-start a.boot-card').evaluateAll((links) =>
            links.map((a) => [a.querySelector('.label').textContent, a.getAttribute('href')]),
          );
          assert.deepEqual(copied, CARDS);
        } else {
          assert.equal(await bare.locator('#boot-start a.boot-card').first().isVisible(), false);
        }
        const before = await belowBar(bare);

        const page = await h.openPage('/', seed);
        try {
          await page.emulateMedia({ colorScheme });
          if (marks.includes('cards')) assert.ok(await eventually(async () => (await page.locator('a[data-card]').count()) === 17));
          else await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).waitFor();
          if (marks.includes('help')) await page.getByText('calculates astrological data').waitFor();
          await page.waitForTimeout(100);
          const differing = await pixelsApart(page, before, await belowBar(page));
          // The cards' last rows start at quarter pixels, and the application's
          // scrolled sheet smooths a few of their rounded corners' pixels
          // differently (8 at most, seen); a copy off by even 0.1rem moves
          // whole edges, hundreds of pixels.
          const allowed = marks.includes('cards') ? 12 : 0;
          assert.ok(differing <= allowed, `${marks}, ${colorScheme}: ${differing} pixels differ`);
          // Once the application runs, only its own screen is left.
          assert.equal(await page.locator('#boot-start').count(), 0);
        } finally {
          await page.context().close();
        }
        // Without marks (any other start) the static screen stays hidden.
        const unmarked = await context.newPage();
        await context.unroute(`${h.baseUrl}/`);
        await unmarked.route(`${h.baseUrl}/`, async (route) => {
          const html = (await (await route.fetch()).text()).replace(
            /<div style="display: contents">[\s\S]*?<\/div>\s*<\/body>/,
            '</body>',
          );
          await route.fulfill({ body: html, contentType: 'text/html' });
        });
        await unmarked.goto('/');
        assert.equal(await unmarked.locator('#boot-start').isVisible(), false);
      } finally {
        await context.close();
      }
    }
  });

  it("gives the cards their soft resting shadow without a blur, which a software-drawn window paints slowly", async () => {
    const page = await h.openPage('/', people({ selected: null }));
    try {
      assert.ok(await eventually(async () => (await page.locator('a[data-card]').count()) === 17));
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        const first = page.locator('a[data-card]').first();
        const shadows = await first.evaluate((a) => getComputedStyle(a).boxShadow);
        // "rgba(0, 0, 0, 0.02) 0px 1px 0px 1px, ...": x, y, blur, spread.
        const blurs = shadows.split(/,(?![^(]*\))/).map((one) => Number(one.match(/(-?[\d.]+)px/g)[2].slice(0, -2)));
        assert.ok(blurs.length > 0 && blurs.every((b) => b === 0), `${colorScheme}: ${shadows}`);
        // Its pixels are those of the one blurred shadow it stands for (6%
        // black, 1px down, 2px of blur): the same in the window's engine
        // along the edges, within a step in its corners; the browser here
        // blurs a little more tightly, two steps at most.
        const box = await first.boundingBox();
        const clip = { x: box.x - 6, y: box.y - 6, width: box.width + 12, height: box.height + 12 };
        const sharp = await page.screenshot({ clip });
        await first.evaluate((a) => {
          a.style.transition = 'none';
          a.style.boxShadow = '0 1px 2px rgb(0 0 0 / 0.06)';
        });
        const soft = await page.screenshot({ clip });
        await first.evaluate((a) => a.style.removeProperty('box-shadow'));
        assert.equal(await pixelsApart(page, sharp, soft, 2), 0, colorScheme);
      }
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('shows the seventeen cards in order with their destinations, and a card opens its view in place', async () => {
    const page = await h.openPage('/', people({ selected: null }));
    try {
      await waitForTitle(page, 'Nimbrel by Larkspan');
      const cards = page.locator('a[data-card]');
      assert.ok(await eventually(async () => (await cards.count()) === 17));
      const shown = await cards.evaluateAll((links) =>
        links.map((a) => [a.querySelector('.label').textContent, a.getAttribute('href')]),
      );
      assert.deepEqual(shown, CARDS);
      assert.equal(await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).count(), 0);
      // With nobody selected the live cards are plain links and ask nothing.
      await page.waitForTimeout(200);
      assert.equal(await page.locator('a[data-card] .status').count(), 0);
      assert.deepEqual(await fakeCalls(page, 'get_monthly_moon_voc_planner'), []);
      assert.deepEqual(await fakeCalls(page, 'get_mercury_retrograde_year'), []);

      await page.evaluate(() => (window.__sameDocument = true));
      await card(page, '/weekly-planner').click();
      await waitForTitle(page, 'Weekly Planner | Nimbrel');
      assert.equal(pathOf(page), '/weekly-planner');
      assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the click reloaded the page');
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  // Where every card stands: its path and rectangle, in order.
  const rects = (page) =>
    page.locator('a[data-card]').evaluateAll((links) =>
      links.map((a) => {
        const r = a.getBoundingClientRect();
        return [a.getAttribute('href'), r.left, r.top, r.width, r.height];
      }),
    );
  const LIVE = ['/moon-voc', '/mercury-retro'];
  let plainRects;

  // The person sees New York's calendar; the machine runs on Tokyo's. A card
  // with news widens over the room its row kept for it: no other card moves.
  const RED = 'rgb(239, 68, 68)';
  const ORANGE = 'rgb(249, 115, 22)';
  const STATES = [
    {
      name: 'active: early on 1 March, in a period begun on the last evening of February',
      now: '2026-03-01T05:30:00Z',
      months: [
        month(2, 2026, [voc('2026-02-28T22:10:00-05:00', '2026-03-01T03:40:00-05:00')]),
        month(3, 2026, [voc('2026-03-03T09:00:00-05:00', '2026-03-03T11:00:00-05:00')]),
      ],
      asked: ['2/2026', '3/2026'],
      moon: { status: 'Moon is currently Void of Course. Ends in 3h 10m.', wide: true, alert: true, border: RED },
      mercury: { status: 'Mercury is currently retrograde until March 20, 2026.', wide: true, alert: true, border: RED },
    },
    {
      name: 'soon: hours before a Moon period and days before a station',
      now: '2026-06-24T12:00:00Z',
      months: [month(5, 2026, []), month(6, 2026, [voc('2026-06-24T11:40:00-04:00', '2026-06-24T15:00:00-04:00')])],
      asked: ['5/2026', '6/2026'],
      moon: { status: 'Next VOC in 3h 40m.', wide: true, alert: false, border: ORANGE },
      mercury: {
        status: 'Mercury stations retrograde in 5 days (June 29).',
        wide: true,
        alert: false,
        border: ORANGE,
      },
    },
    {
      name: 'normal: the next Moon period days away, the next station months away',
      now: '2026-08-10T16:00:00Z',
      months: [month(7, 2026, []), month(8, 2026, [voc('2026-08-12T14:30:00-04:00', '2026-08-12T18:00:00-04:00')])],
      asked: ['7/2026', '8/2026'],
      moon: { status: 'Next VOC: Wed, Aug 12 2:30 PM.', wide: false, alert: false, border: 'rgb(234, 179, 8)' },
      mercury: { status: 'Next retrograde: October 24, 2026.', wide: false, alert: false, border: 'rgb(59, 130, 246)' },
    },
  ];

  for (const { name, now, months, asked, moon, mercury } of STATES) {
    it(`shows the live cards ${name}`, async () => {
      const page = await h.openPage('/', people({ moon: { $when: months } }), { now, timezoneId: 'Asia/Tokyo' });
      try {
        await waitForTitle(page, 'Nimbrel by Larkspan');
        await statusOf(page, '/moon-voc').filter({ hasText: moon.status }).waitFor();
        await statusOf(page, '/mercury-retro').filter({ hasText: mercury.status }).waitFor();
        assert.deepEqual(await look(page, '/moon-voc'), moon);
        assert.deepEqual(await look(page, '/mercury-retro'), mercury);
        // Every other card where it stands with nobody selected; a live card
        // where it stood, over one column or the two of its room.
        plainRects ??= await (async () => {
          const plain = await h.openPage('/', people({ selected: null }));
          try {
            assert.ok(await eventually(async () => (await plain.locator('a[data-card]').count()) === 17));
            return await rects(plain);
          } finally {
            await plain.context().close();
          }
        })();
        const shown = await rects(page);
        assert.deepEqual(
          shown.filter(([path]) => !LIVE.includes(path)),
          plainRects.filter(([path]) => !LIVE.includes(path)),
        );
        const column = plainRects.find(([path]) => path === '/daily-planner')[3];
        for (const [path, wide] of [['/moon-voc', moon.wide], ['/mercury-retro', mercury.wide]]) {
          const [, left, top, width, height] = shown.find(([p]) => p === path);
          const [, left0, top0, width0, height0] = plainRects.find(([p]) => p === path);
          assert.deepEqual([left, top, height], [left0, top0, height0], `${path} moved`);
          assert.equal(width0, column, `${path} plain is one column wide`);
          // Two columns and the gap between them (1rem).
          assert.equal(width, wide ? 2 * column + 16 : column, `${path} width`);
        }
        // An alert card pulses a few times and then rests tinted: an
        // endless animation would repaint it every frame while nothing moves.
        for (const path of ['/moon-voc', '/mercury-retro']) {
          const pulse = await card(page, path).evaluate((a) =>
            a.getAnimations().map((x) => {
              const iterations = x.effect.getTiming().iterations;
              x.finish();
              return iterations;
            }),
          );
          const alerting = path === '/moon-voc' ? moon.alert : mercury.alert;
          assert.ok(pulse.every((n) => Number.isFinite(n)), `${path} pulses without end: ${pulse}`);
          assert.equal(pulse.length > 0, alerting, `${path} pulses only while it alerts`);
          const rest = await card(page, path).evaluate((a) => getComputedStyle(a).backgroundColor);
          assert.equal(rest, alerting ? 'rgb(254, 242, 242)' : 'rgb(255, 255, 255)', `${path} at rest`);
        }
        const moonCalls = await fakeCalls(page, 'get_monthly_moon_voc_planner');
        assert.deepEqual(
          moonCalls.map(({ args }) => `${args.month}/${args.year}`),
          asked,
        );
        assert.ok(moonCalls.every(({ args }) => args.displayTimezone === 'America/New_York'));
        const [year] = await fakeCalls(page, 'get_mercury_retrograde_year');
        assert.deepEqual(year.args, { year: 2026, displayTimezone: 'America/New_York' });
        assert.deepEqual(page.errors, []);
      } finally {
        await page.context().close();
      }
    });
  }

  it('keeps each live card plain when its command fails, and logs why', async () => {
    const page = await h.openPage(
      '/',
      people({
        moon: { $reject: 'Failed to generate Moon VOC planner data: engine exited with status 1' },
        mercury: { $reject: 'Failed to get app data directory: no home folder' },
      }),
      { now: '2026-03-01T05:30:00Z' },
    );
    try {
      await waitForTitle(page, 'Nimbrel by Larkspan');
      const failed = (source) => page.consoleLines.find((l) => l.type === 'error' && l.text.startsWith(`[${source}]`));
      assert.ok(await eventually(() => failed('MoonVocCard') && failed('MercuryRetroCard')), 'both cards logged');
      assert.ok(failed('MoonVocCard').text.startsWith('[MoonVocCard] Failed to fetch VOC status: '));
      assert.ok(failed('MercuryRetroCard').text.startsWith('[MercuryRetroCard] Failed to fetch retrograde status: '));
      // Loading over, nothing in its place: the card as it is with nobody selected.
      await statusOf(page, '/moon-voc').waitFor({ state: 'detached' });
      await statusOf(page, '/mercury-retro').waitFor({ state: 'detached' });
      assert.deepEqual(await look(page, '/moon-voc'), { status: '', wide: false, alert: false, border: 'rgb(234, 179, 8)' });
      assert.deepEqual(await look(page, '/mercury-retro'), {
        status: '',
        wide: false,
        alert: false,
        border: 'rgb(59, 130, 246)',
      });
      assert.ok((await fakeCalls(page, 'get_mercury_retrograde_year')).length > 0);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('names the kept copy of an unreadable settings file, until dismissed', async () => {
    const kept = 'settings.json.corrupt-20261216T040000Z';
    const page = await h.openPage('/', { keptAside: { 'settings.json': kept } });
    try {
      const notice = page.getByTestId('settings-file-notice');
      await notice.waitFor();
      assert.match(await notice.innerText(), /Your settings file could not be read/);
      assert.ok((await notice.innerText()).includes(`"${kept}"`));
      await notice.getByRole('button', { name: 'Dismiss' }).click();
      assert.equal(await notice.count(), 0);
    } finally {
      await page.context().close();
    }
  });

  it('names the kept copy of an unreadable people file in place of the welcome, until dismissed', async () => {
    const kept = 'nimbrel.dat.corrupt-20261216T040000Z';
    const page = await h.openPage('/', { keptAside: { 'nimbrel.dat': kept } });
    try {
      const notice = page.getByTestId('kept-aside-notice');
      await notice.waitFor();
      assert.match(await notice.innerText(), /Your people file could not be read/);
      assert.ok((await notice.innerText()).includes(`"${kept}"`));
      assert.equal(await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).count(), 0);
      // The people file is asked about once (the settings store asks about its own file).
      const asked = await fakeCalls(page, 'plugin:store|kept_aside');
      assert.deepEqual(
        asked.map((c) => c.args).filter((a) => a.path !== 'settings.json'),
        [{ path: 'nimbrel.dat' }],
      );

      await notice.getByRole('button', { name: 'Dismiss' }).click();
      await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).waitFor();
      assert.equal(await notice.count(), 0);

      // Dismissed for the rest of the run: back home from another view, it stays away.
      await page.locator('select[aria-label="Category"]').selectOption({ label: 'Learn' });
      await page.waitForURL((u) => u.pathname === '/learn-app');
      await page.getByRole('button', { name: 'Nimbrel by Larkspan' }).click();
      await page.getByRole('heading', { name: 'Welcome to Nimbrel' }).waitFor();
      assert.equal(await notice.count(), 0);
    } finally {
      await page.context().close();
    }
  });

  it('starts a silent update check each time it is shown, under the update banner', async () => {
    const offer = { rid: 3, currentVersion: '0.9.1', version: '1.0.0', date: null, body: 'Faster charts.' };
    const page = await h.openPage('/', { ...people({ selected: null }), commands: { 'plugin:updater|check': offer } });
    try {
      await page.getByRole('alert').filter({ hasText: 'Update Available: 1.0.0' }).waitFor();
      assert.ok(await eventually(async () => (await fakeCalls(page, 'plugin:updater|check')).length === 1));
      await card(page, '/weekly-planner').click();
      await waitForTitle(page, 'Weekly Planner | Nimbrel');
      await page.getByRole('button', { name: 'Nimbrel by Larkspan' }).click();
      await waitForTitle(page, 'Nimbrel by Larkspan');
      assert.ok(await eventually(async () => (await fakeCalls(page, 'plugin:updater|check')).length === 2));
    } finally {
      await page.context().close();
    }
  });
});
