// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import ChatInput from './ChatInput.svelte';

afterEach(() => cleanup());

describe('ChatInput', () => {
  it("keeps a half-typed question with the view it was typed in, and sends only that view's", async () => {
    const onSend = vi.fn();
    // The box lives in a frame of its own, named for it.
    const box = () =>
      (screen.getByTitle('Chat message') as HTMLIFrameElement).contentDocument!.querySelector('textarea')!;
    const props = { onSend, onStop: () => {} };
    const shown = render(ChatInput, { ...props, draftKey: 'weekly-planner' });
    await fireEvent.input(box(), { target: { value: 'What about Tues' } });
    await shown.rerender({ ...props, draftKey: 'daily-planner' });
    expect(box().value).toBe('');
    await fireEvent.input(box(), { target: { value: 'And today?' } });
    await fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onSend).toHaveBeenCalledWith('And today?');
    expect(box().value).toBe('');
    await shown.rerender({ ...props, draftKey: 'weekly-planner' });
    expect(box().value).toBe('What about Tues');
    // A view left for a page without the chat and opened again.
    shown.unmount();
    render(ChatInput, { ...props, draftKey: 'weekly-planner' });
    expect(box().value).toBe('What about Tues');
    cleanup();
    render(ChatInput, { ...props, draftKey: 'daily-planner' });
    expect(box().value).toBe('');
  });
});
