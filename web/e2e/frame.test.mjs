// The frame around every route: navigation bar, document title, help banner,
// the error page and the settings page's Escape key.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { analyticsEvents, pathOf, startHarness, waitForTitle } from './harness.mjs';

// Help texts open with their bold lead; "" marks routes whose banner is an empty strip.
const ROUTES = [
  { path: '/', title: 'Nimbrel by Larkspan', help: 'Nimbrel calculates astrological data so AI can give' },
  {
    path: '/ai-instructions',
    title: 'AI Custom Instructions | Nimbrel',
    help: 'Custom instructions improve how an AI model responds.',
  },
  { path: '/bitcoin-news', title: 'Bitcoin News | Nimbrel', help: 'Bitcoin News View:' },
  {
    path: '/daily-planner',
    title: 'Daily Planner | Nimbrel',
    help: 'Daily Planner: Get personalized astrological guidance for any day.',
  },
  { path: '/edit-birth-data', title: 'Manage Birth Data | Nimbrel', help: '' },
  { path: '/enter-birth-data', title: 'Enter Birth Data | Nimbrel', help: '' },
  { path: '/learn-app', title: 'Learn About the App | Nimbrel', help: '' },
  { path: '/learn-astrology', title: 'Learn Astrology | Nimbrel', help: '' },
  { path: '/mercury-retro', title: 'Mercury Retro Planner | Nimbrel', help: 'Mercury Retro Planner.' },
  {
    path: '/moon-voc',
    title: 'Moon VOC Planner | Nimbrel',
    help: 'Moon VOC Planner. View Moon Void-of-Course periods for any month.',
  },
  { path: '/personality', title: 'Personality | Nimbrel', help: 'Natal charts show planetary positions at birth.' },
  { path: '/quarterly-planner', title: 'Quarterly Planner | Nimbrel', help: 'Quarterly Planner.' },
  {
    path: '/relationship',
    title: 'Relationship | Nimbrel',
    help: "Relationship insights compare two people's birth charts.",
  },
  { path: '/settings', title: 'Settings | Nimbrel', help: 'Settings. Configure display preferences' },
  { path: '/travel-planner', title: 'Travel Planner | Nimbrel', help: 'Travel Planner.' },
  { path: '/weekly-planner', title: 'Weekly Planner | Nimbrel', help: 'Weekly Planner.' },
  {
    path: '/world-news',
    title: 'World News | Nimbrel',
    help: 'For current and past dates, World News provides an astrological analysis',
  },
];

const squash = (text) => text.replace(/\s+/g, ' ').trim();
const banner = (page) => page.locator('[data-testid="help-banner"]');

describe('frame', () => {
  let h;
  let page;
  before(async () => {
    h = await startHarness();
    page = await h.openPage('/');
  });
  after(() => h?.close());

  it('covers every route of the table once', () => {
    assert.equal(new Set(ROUTES.map((r) => r.path)).size, 17);
  });

  for (const { path, title, help } of ROUTES) {
    it(`${path} renders in the frame titled "${title}"`, async () => {
      page.errors.length = 0;
      await page.goto(path);
      await waitForTitle(page, title);
      assert.ok(await page.locator('nav[aria-label="Main navigation"]').isVisible());
      assert.equal(pathOf(page), path);

      await banner(page).waitFor();
      // The help text is installed on mount; give it a moment to arrive.
      if (help) {
        await page.waitForFunction(
          (want) => {
            const el = document.querySelector('[data-testid="help-banner"]');
            return el && el.textContent.replace(/\s+/g, ' ').trim().startsWith(want);
          },
          help,
        );
      } else {
        await page.waitForTimeout(100);
        assert.equal(squash(await banner(page).textContent()), '');
      }
      assert.deepEqual(page.errors, []);
    });
  }

  it('leaving a route takes its help text away', async () => {
    await page.goto('/moon-voc');
    await page.locator('[data-testid="help-banner"]', { hasText: 'Moon VOC Planner.' }).waitFor();
    // Client-side navigation, so the help store must be cleared, not reloaded.
    await page.locator('select[aria-label="Category"]').selectOption({ label: 'Learn' });
    await page.waitForURL((u) => u.pathname === '/learn-app');
    await waitForTitle(page, 'Learn About the App | Nimbrel');
    await page.waitForTimeout(100);
    assert.equal(squash(await banner(page).textContent()), '');
  });

  it('hides the help banner when the setting is off', async () => {
    const off = await h.openPage('/moon-voc', { stores: { 'settings.json': { 'display.showHelpBanners': false } } });
    try {
      await waitForTitle(off, 'Moon VOC Planner | Nimbrel');
      await off.waitForTimeout(300);
      assert.equal(await banner(off).count(), 0);
    } finally {
      await off.context().close();
    }
  });

  it('shows a 404 heading for a path outside the route table', async () => {
    await page.goto('/no-such-view');
    await page.getByRole('heading', { name: /404/ }).waitFor();
    assert.ok(await page.locator('nav[aria-label="Main navigation"]').isVisible());
  });

  it('a link to a path outside the route table opens the error page in place, without reloading', async () => {
    const fresh = await h.openPage('/');
    try {
      await waitForTitle(fresh, 'Nimbrel by Larkspan');
      const launches = (events) => events.filter((e) => e.event_type === 'app_launched').length;
      assert.equal(launches(await analyticsEvents(fresh, (e) => launches(e) > 0)), 1);
      // A mark on the window lives only as long as this page does.
      await fresh.evaluate(() => {
        window.__stillHere = true;
        const link = document.createElement('a');
        link.href = '/no-such-view';
        link.textContent = 'Somewhere else';
        document.querySelector('main').prepend(link);
      });
      await fresh.getByRole('link', { name: 'Somewhere else' }).click();
      await fresh.getByRole('heading', { name: '404' }).waitFor();
      assert.equal(pathOf(fresh), '/no-such-view');
      await waitForTitle(fresh, '404 | Nimbrel');
      assert.equal(await fresh.getByText('Not Found', { exact: true }).count(), 1);
      assert.ok(await fresh.locator('nav[aria-label="Main navigation"]').isVisible());
      assert.equal(await fresh.evaluate(() => window.__stillHere), true, 'the page was reloaded');
      const events = await analyticsEvents(fresh, (e) => e.some((x) => x.event_data?.view === 'no-such-view'));
      assert.equal(launches(events), 1, 'the start-up events were sent again');

      // The menus still lead back into the application from there.
      await fresh.locator('select[aria-label="Category"]').selectOption({ label: 'Learn' });
      await waitForTitle(fresh, 'Learn About the App | Nimbrel');
      assert.equal(await fresh.evaluate(() => window.__stillHere), true);
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.context().close();
    }
  });

  it('Escape on /settings goes home', async () => {
    await page.goto('/settings');
    await waitForTitle(page, 'Settings | Nimbrel');
    await page.keyboard.press('Escape');
    await page.waitForURL((u) => u.pathname === '/');
    await waitForTitle(page, 'Nimbrel by Larkspan');
  });

  it('Escape elsewhere stays put', async () => {
    await page.goto('/moon-voc');
    await waitForTitle(page, 'Moon VOC Planner | Nimbrel');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(200);
    assert.equal(pathOf(page), '/moon-voc');
  });
});
