// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';

const render_ = (message: ReturnType<typeof answer> & { stopped?: boolean }) => render(ChatMessage, { message });
import { tick } from 'svelte';
import ChatMessage from './ChatMessage.svelte';
import * as markdown from './markdown';
import { PART_LIMIT } from './answerParts';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const at = new Date('2026-12-17T12:00:00Z');
const answer = (content: string, isStreaming: boolean) => ({ id: 'a1', role: 'assistant' as const, content, timestamp: at, isStreaming });

// One animation frame, as the window draws them.
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));

describe('a streaming answer', () => {
  it('draws each final part once and keeps its nodes; the finished answer is not rendered again', async () => {
    const rendered = vi.spyOn(markdown, 'renderMarkdown');
    const { container, rerender } = render(ChatMessage, { message: answer('## Mars\n\nMars is **str', true) });
    const reply = () => container.querySelector('[data-role="assistant"] .markdown')!;
    await nextFrame();
    await tick();
    const heading = reply().querySelector('h2')!;
    expect(heading.textContent).toBe('Mars');

    // Chunks of one frame are drawn together; the heading is not drawn again.
    rendered.mockClear();
    await rerender({ message: answer('## Mars\n\nMars is **strong**', true) });
    await rerender({ message: answer('## Mars\n\nMars is **strong** here.', true) });
    await vi.waitFor(() => expect(reply().textContent).toContain('here.'), { timeout: 5000 });
    expect(rendered.mock.calls.map(([text]) => text)).toEqual(['Mars is **strong** here.']);
    expect(reply().querySelector('h2')).toBe(heading);
    expect(reply().querySelector('strong')?.textContent).toBe('strong');

    // Its end draws only what was being written, as final.
    rendered.mockClear();
    await rerender({ message: answer('## Mars\n\nMars is **strong** here.', false) });
    await vi.waitFor(() => expect(rendered).toHaveBeenCalled(), { timeout: 5000 });
    expect(rendered.mock.calls.map(([text]) => text)).toEqual(['Mars is **strong** here.']);
    expect(reply().querySelector('h2')).toBe(heading);
    expect(reply().innerHTML).toBe('<h2>Mars</h2>\n<p>Mars is <strong>strong</strong> here.</p>\n');
    rendered.mockClear();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(rendered).not.toHaveBeenCalled();
  });

  it('draws a huge answer in parts over several frames, a frame at a time within its budget', async () => {
    const rendered = vi.spyOn(markdown, 'renderMarkdown');
    const inline = vi.spyOn(markdown, 'renderMarkdownInline');
    // One paragraph of 256 Ki characters without a line end, as a flood brings it.
    let text = '';
    for (let n = 1; text.length < 256 * 1024; n++) text += `Sentence ${n} of an answer that goes on. `;
    const { container } = render_(answer(text, false));
    const reply = () => container.querySelector('[data-role="assistant"] .markdown')!;
    await vi.waitFor(() => expect(reply().textContent!.length).toBeGreaterThan(0), { timeout: 5000 });
    const words = (t: string) => t.replace(/\s+/g, ' ').trim();
    const first = reply().textContent!.length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(text.length);
    await vi.waitFor(() => expect(words(reply().textContent!)).toBe(words(text)), { timeout: 30_000 });

    const sizes = [...rendered.mock.calls, ...inline.mock.calls].map(([t]) => t.length);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(PART_LIMIT);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(text.length);
    // The parts read as one paragraph.
    expect(reply().querySelectorAll('p.joined').length).toBe(reply().querySelectorAll('p').length - 1);
  }, 60_000);

  it('says that an answer was stopped', async () => {
    const { container } = render_({ ...answer('Half an', false), stopped: true });
    expect(container.querySelector('.meta')?.textContent).toContain('Stopped');
    cleanup();
    const whole = render_(answer('Whole.', false));
    expect(whole.container.querySelector('.meta')?.textContent).not.toContain('Stopped');
  });
});
