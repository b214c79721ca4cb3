// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet } from 'svelte';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import PaneWrapper from './PaneWrapper.svelte';

afterEach(cleanup);

const snippet = (html: string) => createRawSnippet(() => ({ render: () => html }));

function pane(id = 'raw-data') {
  return document.querySelector(`[data-pane="${id}"]`) as HTMLElement;
}

describe('PaneWrapper', () => {
  it('shows the header with title, actions and minimize button while open', () => {
    const onminimize = vi.fn();
    const onexpand = vi.fn();
    render(PaneWrapper, {
      id: 'raw-data',
      title: 'Data: Personality',
      ribbonLabel: 'Data',
      children: snippet('<p>report</p>'),
      actions: snippet('<button>Copy</button>'),
      onminimize,
      onexpand,
    });
    expect(pane().dataset.open).toBe('true');
    expect(pane().getAttribute('role')).toBeNull();
    expect(document.querySelector('.pane-title')?.textContent).toBe('Data: Personality');
    const minimize = screen.getByRole('button', { name: 'Minimize Data: Personality pane' });
    expect(minimize.getAttribute('title')).toBe('Minimize pane');
    expect(minimize.textContent).toBe('✕');
    // Actions come before the minimize button.
    const buttons = Array.from(document.querySelectorAll('.pane-actions button')).map((b) => b.textContent);
    expect(buttons).toEqual(['Copy', '✕']);

    fireEvent.click(minimize);
    expect(onminimize).toHaveBeenCalledWith({ id: 'raw-data' });
    // The click on the button is not also a click on the pane.
    fireEvent.click(pane());
    expect(onexpand).not.toHaveBeenCalled();
  });

  it.each([
    ['the ribbon label', 'Data', 'Expand Data pane'],
    ['the title when there is no label', '', 'Expand Discussion pane'],
  ])('collapsed, is a button named after %s', (_name, ribbonLabel, accessibleName) => {
    render(PaneWrapper, { id: 'discussion', title: 'Discussion', ribbonLabel, isOpen: false });
    const ribbon = screen.getByRole('button', { name: accessibleName });
    expect(ribbon).toBe(pane('discussion'));
    expect(ribbon.tabIndex).toBe(0);
    expect(ribbon.getAttribute('aria-expanded')).toBe('false');
    expect(ribbon.dataset.open).toBe('false');
    expect(screen.queryByRole('button', { name: /^Minimize/ })).toBeNull();
  });

  it.each([
    ['a click', (el: HTMLElement) => fireEvent.click(el)],
    ['Enter', (el: HTMLElement) => fireEvent.keyDown(el, { key: 'Enter' })],
    ['Space', (el: HTMLElement) => fireEvent.keyDown(el, { key: ' ' })],
  ])('collapsed, emits expand on %s', async (_name, act) => {
    const onexpand = vi.fn();
    render(PaneWrapper, { id: 'chat', title: 'AI', isOpen: false, onexpand });
    await act(pane('chat'));
    expect(onexpand).toHaveBeenCalledExactlyOnceWith({ id: 'chat' });
  });

  it('ignores other keys and keys while open', async () => {
    const onexpand = vi.fn();
    const { rerender } = render(PaneWrapper, { id: 'chat', title: 'AI', isOpen: false, onexpand });
    await fireEvent.keyDown(pane('chat'), { key: 'a' });
    await rerender({ isOpen: true });
    await fireEvent.keyDown(pane('chat'), { key: 'Enter' });
    expect(onexpand).not.toHaveBeenCalled();
  });

  it.each([
    ['the first action', snippet('<span><button>Copy</button></span>'), snippet('<p><a href="/x">link</a></p>'), 'Copy'],
    ['the first focusable content', undefined, snippet('<div><span tabindex="-1">no</span><input aria-label="field" /></div>'), 'field'],
  ])('after an expand, moves focus to %s', async (_name, actions, children, expected) => {
    const onexpand = vi.fn();
    const { rerender } = render(PaneWrapper, { id: 'raw-data', title: 'Data', isOpen: false, actions, children, onexpand });
    await fireEvent.click(pane());
    await rerender({ isOpen: true });
    const focused = document.activeElement as HTMLElement;
    expect(focused.textContent || focused.getAttribute('aria-label')).toBe(expected);
  });

  it('after an expand, focuses the header when the pane has nothing focusable', async () => {
    const { rerender } = render(PaneWrapper, { id: 'discussion', title: 'Discussion', isOpen: false, children: snippet('<div></div>') });
    await fireEvent.keyDown(pane('discussion'), { key: 'Enter' });
    await rerender({ isOpen: true });
    expect(document.activeElement).toBe(document.querySelector('.pane-header'));
  });

  it('does not move focus when it opens without having asked to', async () => {
    const { rerender } = render(PaneWrapper, { id: 'raw-data', title: 'Data', isOpen: false, actions: snippet('<button>Copy</button>') });
    await rerender({ isOpen: true });
    expect(document.activeElement).toBe(document.body);
  });

  it('keeps its content mounted while collapsed', async () => {
    const { rerender } = render(PaneWrapper, { id: 'chat', title: 'AI', children: snippet('<p>conversation</p>') });
    const content = screen.getByText('conversation');
    await rerender({ isOpen: false });
    expect(screen.getByText('conversation')).toBe(content);
  });
});
