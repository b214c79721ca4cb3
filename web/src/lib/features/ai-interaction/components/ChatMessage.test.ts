// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';

const render_ = (message: ReturnType<typeof answer>) => render(ChatMessage, { message });
import { tick } from 'svelte';
import ChatMessage from './ChatMessage.svelte';
import * as markdown from './markdown';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const at = new Date('2026-12-17T12:00:00Z');
const answer = (content: string, isStreaming: boolean) => ({ id: 'a1', role: 'assistant' as const, content, timestamp: at, isStreaming });

// One animation frame, as the window draws them.
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

describe('a streaming answer', () => {
  it('renders its finished blocks once and keeps their nodes, then renders the finished answer whole', async () => {
    const rendered = vi.spyOn(markdown, 'renderMarkdown');
    const { container, rerender } = render(ChatMessage, { message: answer('## Mars\n\nMars is **str', true) });
    const reply = () => container.querySelector('[data-role="assistant"] .markdown')!;
    await nextFrame();
    await tick();
    const heading = reply().querySelector('h2')!;
    expect(heading.textContent).toBe('Mars');

    // Chunks of one frame are taken together; the heading is not rendered again.
    rendered.mockClear();
    await rerender({ message: answer('## Mars\n\nMars is **strong**', true) });
    await rerender({ message: answer('## Mars\n\nMars is **strong** here.', true) });
    await nextFrame();
    await tick();
    expect(rendered.mock.calls.map(([text]) => text)).toEqual(['Mars is **strong** here.']);
    expect(reply().querySelector('h2')).toBe(heading);
    expect(reply().querySelector('strong')?.textContent).toBe('strong');

    rendered.mockClear();
    await rerender({ message: answer('## Mars\n\nMars is **strong** here.', false) });
    await tick();
    expect(rendered.mock.calls.map(([text]) => text)).toEqual(['## Mars\n\nMars is **strong** here.']);
    expect(reply().innerHTML).toBe('<h2>Mars</h2>\n<p>Mars is <strong>strong</strong> here.</p>\n');
  });

  it('holds the next take back while taking the text costs much, so the page stays live', async () => {
    const render = markdown.renderMarkdown;
    // Each render of the block being written costs 100 ms, as a huge paragraph does.
    const rendered = vi.spyOn(markdown, 'renderMarkdown').mockImplementation((text) => {
      const until = performance.now() + 100;
      while (performance.now() < until);
      return render(text);
    });
    const { container, rerender } = render_(answer('One', true));
    const reply = () => container.querySelector('[data-role="assistant"] .markdown')!;
    await rerender({ message: answer('One two', true) });
    await nextFrame();
    await tick();
    expect(reply().textContent).toContain('One two');

    rendered.mockClear();
    await rerender({ message: answer('One two three', true) });
    await nextFrame();
    await nextFrame();
    await tick();
    expect(rendered).not.toHaveBeenCalled();
    expect(reply().textContent).not.toContain('three');

    await new Promise((resolve) => setTimeout(resolve, 600));
    await nextFrame();
    await tick();
    expect(reply().textContent).toContain('One two three');
  });
});
