// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet } from 'svelte';
import { get } from 'svelte/store';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import ThreePaneLayout from './ThreePaneLayout.svelte';
import { paneStates, resetPaneStore } from '../stores/paneStore';

beforeEach(() => {
  resetPaneStore();
  // Saves go to a shell that accepts everything.
  (window as unknown as { __NIMBREL__: unknown }).__NIMBREL__ = {
    invoke: vi.fn(async () => 'rid'),
    listen: vi.fn(),
    unlisten: vi.fn(),
  };
});
afterEach(cleanup);

const titles = () => Array.from(document.querySelectorAll('.pane-title')).map((t) => t.textContent);
const openStates = () =>
  Array.from(document.querySelectorAll<HTMLElement>('[data-pane]')).map((p) => [p.dataset.pane, p.dataset.open]);

describe('ThreePaneLayout', () => {
  it.each([
    ['', ['Data', 'AI', 'Discussion']],
    ['Personality', ['Data: Personality', 'AI: Personality', 'Discussion']],
  ])('titles the panes for view name %j', (viewName, expected) => {
    render(ThreePaneLayout, { viewName });
    expect(titles()).toEqual(expected);
  });

  it('opens panes from the pane states and changes them from the panes', async () => {
    render(ThreePaneLayout, {
      viewName: 'Daily',
      data: createRawSnippet(() => ({ render: () => '<p>the report</p>' })),
    });
    expect(openStates()).toEqual([
      ['raw-data', 'true'],
      ['chat', 'true'],
      ['discussion', 'false'],
    ]);
    expect(screen.getByText('the report')).toBeTruthy();

    await fireEvent.click(screen.getByRole('button', { name: 'Minimize AI: Daily pane' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Expand Discussion pane' }));
    expect(get(paneStates)).toMatchObject({ 'raw-data': true, chat: false, discussion: true });
    expect(openStates()).toEqual([
      ['raw-data', 'true'],
      ['chat', 'false'],
      ['discussion', 'true'],
    ]);
    expect(screen.getByRole('button', { name: 'Expand AI pane' })).toBeTruthy();
  });
});
