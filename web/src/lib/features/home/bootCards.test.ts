// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import FeatureCardGrid from './components/FeatureCardGrid.svelte';
import { bootCardsMarkup, withBootCards } from './bootCards';
import { homeCards } from './homeCardData';

afterEach(cleanup);

// The grid as the layout sees it: every element in order with its kind, its
// classes, the text of a leaf, and for a link where it leads and its colours.
const LAYOUT_CLASSES = ['feature-card', 'wide', 'alert', 'label', 'description', 'status', 'status-room', 'live-cards', 'live-room', 'live-ghost'];
type Shape = (string | null)[];
const shapes = (root: Element): Shape[] =>
  [...root.querySelectorAll('*')].map((e) => [
    e.tagName,
    [...e.classList].filter((c) => LAYOUT_CLASSES.includes(c)).join(' '),
    e.getAttribute('aria-hidden'),
    e.getAttribute('href'),
    (e as HTMLElement).style.getPropertyValue('--card-border'),
    (e as HTMLElement).style.getPropertyValue('--card-border-dark'),
    e.children.length ? null : e.textContent,
  ]);

describe('the static home cards', () => {
  it("are the grid's own cards before any status: the same elements, classes, texts, links and colours, in order", () => {
    installFakeShell();
    render(FeatureCardGrid, { birthData: null });
    const grid = document.querySelector('[data-testid="feature-cards"]')!;
    const copy = document.createElement('div');
    copy.innerHTML = bootCardsMarkup();
    expect(shapes(copy)).toEqual(shapes(grid));
    const links = [...grid.querySelectorAll('a')];
    expect(links).toHaveLength(homeCards.length);
    // The live cards keep the room of their status, and only they; and they
    // stand in a row of their own, each in a room with its unseen plain copy.
    expect(links.filter((a) => a.querySelector('.status-room')).map((a) => a.getAttribute('href'))).toEqual([
      '/moon-voc',
      '/mercury-retro',
    ]);
    const rooms = [...grid.querySelectorAll(':scope > .live-cards > .live-room')];
    expect(rooms.map((r) => [...r.children].map((e) => e.className.split(' ')[0] + (e.getAttribute('href') ?? '')))).toEqual([
      ['feature-card', 'feature-card/moon-voc'],
      ['feature-card', 'feature-card/mercury-retro'],
    ]);
  });

  it("take the grid's stylesheet into the page with them", () => {
    const page = withBootCards('<style>/*boot-card-styles*/</style><div><!--boot-cards--></div>');
    expect(page).toContain('.home-grid {');
    expect(page).toContain('.feature-card .status-room {');
    expect(page).toContain('.home-grid > .live-cards {');
    expect(page).not.toContain('/*boot-card-styles*/');
    expect(page).toContain(bootCardsMarkup());
  });
});
