import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { flashStore } from './flashStore';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe('flashStore', () => {
  it('is raised for the given time, 500 ms by default', () => {
    expect(get(flashStore)).toBe(false);
    flashStore.flash();
    vi.advanceTimersByTime(499);
    expect(get(flashStore)).toBe(true);
    vi.advanceTimersByTime(1);
    expect(get(flashStore)).toBe(false);

    flashStore.flash(100);
    vi.advanceTimersByTime(100);
    expect(get(flashStore)).toBe(false);
  });

  it('does not extend a flash with a second one; each timer lowers the flag', () => {
    flashStore.flash();
    vi.advanceTimersByTime(300);
    flashStore.flash();
    vi.advanceTimersByTime(199);
    expect(get(flashStore)).toBe(true);
    vi.advanceTimersByTime(1); // 500 ms: the first timer ends the highlight
    expect(get(flashStore)).toBe(false);

    vi.advanceTimersByTime(100); // 600 ms: a third flash
    flashStore.flash();
    expect(get(flashStore)).toBe(true);
    vi.advanceTimersByTime(200); // 800 ms: the second timer lowers it again
    expect(get(flashStore)).toBe(false);
  });
});
