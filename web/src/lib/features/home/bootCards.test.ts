// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import FeatureCardGrid from './components/FeatureCardGrid.svelte';
import { bootCardsMarkup, withBootCards } from './bootCards';
import { homeCards } from './homeCardData';

afterEach(cleanup);

// A card as the layout sees it: the link, its look, and every element in it.
const shape = (a: Element) => ({
  href: a.getAttribute('href'),
  border: (a as HTMLElement).style.getPropertyValue('--card-border'),
  darkBorder: (a as HTMLElement).style.getPropertyValue('--card-border-dark'),
  classes: [...a.classList].filter((c) => c === 'feature-card' || c === 'wide' || c === 'alert'),
  parts: [...a.querySelectorAll('*')].map((e) => [
    [...e.classList].filter((c) => !c.startsWith('svelte-')).join(' '),
    e.children.length ? null : e.textContent,
  ]),
});

describe('the static home cards', () => {
  it("are the grid's own cards before any status: the same elements, classes, texts, links and colours, in order", () => {
    installFakeShell();
    render(FeatureCardGrid, { birthData: null });
    const live = [...document.querySelectorAll('[data-testid="feature-cards"] > a')].map(shape);
    const copy = document.createElement('div');
    copy.innerHTML = bootCardsMarkup();
    expect([...copy.children].map(shape)).toEqual(live);
    expect(live).toHaveLength(homeCards.length);
    // The live cards keep the room of their status, and only they.
    expect(live.filter((c) => c.parts.some(([cls]) => cls === 'status-room')).map((c) => c.href)).toEqual([
      '/moon-voc',
      '/mercury-retro',
    ]);
  });

  it("take the grid's stylesheet into the page with them", () => {
    const page = withBootCards('<style>/*boot-card-styles*/</style><div><!--boot-cards--></div>');
    expect(page).toContain('.home-grid {');
    expect(page).toContain('.feature-card .status-room {');
    expect(page).not.toContain('/*boot-card-styles*/');
    expect(page).toContain(bootCardsMarkup());
  });
});
