// The navigation bar's menus and buttons, and the usage events that the
// start and the changes of view record.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { analyticsEvents, pathOf, startHarness, waitForTitle } from './harness.mjs';

const MENU_VIEWS = [
  ['Personality', '/personality'],
  ['Relationship', '/relationship'],
  ['World News', '/world-news'],
  ['Daily Planner', '/daily-planner'],
  ['Weekly Planner', '/weekly-planner'],
  ['Quarterly Planner', '/quarterly-planner'],
  ['Travel Planner', '/travel-planner'],
  ['Moon VOC Planner', '/moon-voc'],
  ['Mercury Retro Planner', '/mercury-retro'],
  ['Bitcoin News', '/bitcoin-news'],
  ['Learn About the App', '/learn-app'],
  ['Learn Astrology', '/learn-astrology'],
];

const CATEGORIES = [
  ['Insights', '/personality'],
  ['Planners', '/daily-planner'],
  ['Financial', '/bitcoin-news'],
  ['Learn', '/learn-app'],
];

const category = (page) => page.locator('nav[aria-label="Main navigation"] select[aria-label="Category"]');
const view = (page) => page.locator('nav[aria-label="Main navigation"] select[aria-label="View"]');
const moreOptions = (page) => page.getByRole('button', { name: 'More options' });
const menu = (page) => page.getByRole('menu');

function options(select) {
  return select.evaluate((el) => [...el.options].map((o) => ({ label: o.textContent.trim(), disabled: o.disabled })));
}

async function home(page) {
  await page.goto('/');
  await waitForTitle(page, 'Nimbrel by Larkspan');
}

const viewsLoaded = (events) => events.filter((e) => e.event_type === 'view_loaded').map((e) => e.event_data.view);

describe('navigation bar', () => {
  let h;
  let page;
  before(async () => {
    h = await startHarness();
    page = await h.openPage('/');
  });
  after(() => h?.close());

  it('starts by recording app_launched, session_started and view_loaded home, in that order', async () => {
    const fresh = await h.openPage('/');
    try {
      const events = await analyticsEvents(fresh, (e) => e.some((x) => x.event_type === 'view_loaded'));
      assert.deepEqual(
        events.slice(0, 3).map((e) => [e.event_type, e.event_data]),
        [
          ['app_launched', {}],
          ['session_started', {}],
          ['view_loaded', { view: 'home' }],
        ],
      );
      assert.equal(new Set(events.slice(0, 3).map((e) => e.session_id)).size, 1);
    } finally {
      await fresh.context().close();
    }
  });

  it('offers the four categories after a disabled "Category" and shows it on the home page', async () => {
    await home(page);
    assert.deepEqual(await options(category(page)), [
      { label: 'Category', disabled: true },
      { label: 'Insights', disabled: false },
      { label: 'Planners', disabled: false },
      { label: 'Financial', disabled: false },
      { label: 'Learn', disabled: false },
    ]);
    assert.equal(await category(page).evaluate((el) => el.selectedOptions[0]?.textContent.trim()), 'Category');
  });

  for (const [label, path] of CATEGORIES) {
    it(`category ${label} opens ${path} and records its view`, async () => {
      await home(page);
      await category(page).selectOption({ label });
      await page.waitForURL((u) => u.pathname === path);
      assert.equal(await category(page).evaluate((el) => el.selectedOptions[0]?.textContent.trim()), label);
      const events = await analyticsEvents(page, (e) => viewsLoaded(e).includes(path.slice(1)));
      assert.ok(viewsLoaded(events).includes(path.slice(1)), `no view_loaded for ${path}`);
    });
  }

  it('lists the twelve menu views on the home page after a disabled "View"', async () => {
    await home(page);
    assert.equal(await view(page).isDisabled(), false);
    assert.deepEqual(await options(view(page)), [
      { label: 'View', disabled: true },
      ...MENU_VIEWS.map(([label]) => ({ label, disabled: false })),
    ]);
  });

  for (const [label, path] of MENU_VIEWS) {
    it(`view ${label} opens ${path}`, async () => {
      await home(page);
      await view(page).selectOption({ label });
      await page.waitForURL((u) => u.pathname === path);
      assert.equal(await view(page).evaluate((el) => el.selectedOptions[0]?.textContent.trim()), label);
    });
  }

  it('narrows the view menu to the current category', async () => {
    await page.goto('/moon-voc');
    await waitForTitle(page, 'Moon VOC Planner | Nimbrel');
    const labels = (await options(view(page))).map((o) => o.label);
    assert.deepEqual(labels, ['View', ...MENU_VIEWS.slice(3, 9).map(([l]) => l)]);
  });

  it('offers no category and an empty, disabled view menu on /edit-birth-data', async () => {
    await page.goto('/edit-birth-data');
    await waitForTitle(page, 'Manage Birth Data | Nimbrel');
    assert.equal(await category(page).evaluate((el) => el.selectedOptions[0]?.textContent.trim()), 'Category');
    assert.equal(await view(page).isDisabled(), true);
    assert.deepEqual((await options(view(page))).map((o) => o.label), ['View']);
  });

  for (const [label, path] of [
    ['Settings', '/settings'],
    ['AI Custom Instructions', '/ai-instructions'],
  ]) {
    it(`overflow ${label} opens ${path} and closes the menu`, async () => {
      await home(page);
      await moreOptions(page).click();
      await menu(page).waitFor();
      const items = await menu(page).getByRole('menuitem').allTextContents();
      assert.deepEqual(
        items.map((t) => t.trim()),
        ['Help', 'AI Custom Instructions', 'Settings'],
      );
      await menu(page).getByRole('menuitem', { name: label }).click();
      await page.waitForURL((u) => u.pathname === path);
      await menu(page).waitFor({ state: 'hidden' });
    });
  }

  it('closes the overflow menu on Escape and on a click outside it, staying on the page', async () => {
    await home(page);
    await moreOptions(page).click();
    await menu(page).waitFor();
    await page.keyboard.press('Escape');
    await menu(page).waitFor({ state: 'hidden' });
    assert.equal(pathOf(page), '/');

    await moreOptions(page).click();
    await menu(page).waitFor();
    await page.mouse.click(5, 400);
    await menu(page).waitFor({ state: 'hidden' });
    assert.equal(pathOf(page), '/');
  });

  it('"Help" on the home page keeps "/" and records no second view_loaded', async () => {
    const fresh = await h.openPage('/');
    try {
      await analyticsEvents(fresh, (e) => viewsLoaded(e).length > 0);
      await moreOptions(fresh).click();
      await menu(fresh).getByRole('menuitem', { name: 'Help' }).click();
      await menu(fresh).waitFor({ state: 'hidden' });
      assert.equal(pathOf(fresh), '/');
      // Wait out a flush or two: a wrongly recorded event would show up here.
      const events = await analyticsEvents(fresh, () => false, 800);
      assert.deepEqual(viewsLoaded(events), ['home']);
    } finally {
      await fresh.context().close();
    }
  });

  it('brand and home buttons lead home', async () => {
    for (const role of ['button', 'link']) {
      await page.goto('/moon-voc');
      await waitForTitle(page, 'Moon VOC Planner | Nimbrel');
      // The brand is named by its words and says where it leads in its tooltip.
      const nav = page.locator('nav[aria-label="Main navigation"]');
      const target =
        role === 'button' ? nav.getByRole(role, { name: 'Nimbrel by Larkspan' }) : nav.getByRole(role, { name: 'Go to home' });
      if (role === 'button') {
        const text = await target.textContent();
        assert.match(text, /Nimbrel/);
        assert.match(text, /by Larkspan/);
        assert.equal(await target.getAttribute('title'), 'Go to home');
      } else {
        assert.equal(await target.getAttribute('href'), '/');
      }
      await target.click();
      await page.waitForURL((u) => u.pathname === '/');
    }
  });
});
