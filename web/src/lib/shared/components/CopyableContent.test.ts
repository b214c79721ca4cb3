// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet, flushSync } from 'svelte';
import { cleanup, render, screen } from '@testing-library/svelte';
import CopyableContent from './CopyableContent.svelte';
import { flashStore } from '../stores/flashStore';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('CopyableContent', () => {
  it('highlights its content while the flash is raised', () => {
    vi.useFakeTimers();
    render(CopyableContent, {
      className: 'report',
      children: createRawSnippet(() => ({ render: () => '<pre>text</pre>' })),
    });
    const wrapper = screen.getByText('text').parentElement!;
    expect(wrapper.classList.contains('report')).toBe(true);
    expect(wrapper.classList.contains('flashing')).toBe(false);
    flashStore.flash();
    flushSync();
    expect(wrapper.classList.contains('flashing')).toBe(true);
    vi.advanceTimersByTime(500);
    flushSync();
    expect(wrapper.classList.contains('flashing')).toBe(false);
  });
});
