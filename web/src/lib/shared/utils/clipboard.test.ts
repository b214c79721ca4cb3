import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

const trackEvent = vi.fn();
vi.mock('../stores/analyticsStore', () => ({ trackEvent: (...args: unknown[]) => trackEvent(...args) }));

const { copyToClipboard } = await import('./clipboard');
const { flashStore } = await import('../stores/flashStore');

function fakeClipboard(writeText: (text: string) => Promise<void>) {
  const fn = vi.fn(writeText);
  vi.stubGlobal('navigator', { clipboard: { writeText: fn } });
  return fn;
}
function fakeShell(result: () => Promise<unknown>) {
  const invoke = vi.fn(result);
  vi.stubGlobal('window', { __NIMBREL__: { invoke, listen: vi.fn(), unlisten: vi.fn() } });
  return invoke;
}

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers();
  trackEvent.mockReset();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('copyToClipboard', () => {
  it('does nothing with an empty text', async () => {
    const writeText = fakeClipboard(async () => {});
    expect(await copyToClipboard('')).toBe(false);
    expect(warn).toHaveBeenCalledWith('[clipboard] No content to copy');
    expect(writeText).not.toHaveBeenCalled();
    expect(trackEvent).not.toHaveBeenCalled();
    expect(get(flashStore)).toBe(false);
  });

  it('writes the text, records the copy with its content type and flashes for 500 ms', async () => {
    const writeText = fakeClipboard(async () => {});
    expect(await copyToClipboard('```\nreport\n```')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('```\nreport\n```');
    expect(trackEvent).toHaveBeenCalledWith('copy_button_clicked', { content_type: 'data' });
    expect(get(flashStore)).toBe(true);
    vi.advanceTimersByTime(500);
    expect(get(flashStore)).toBe(false);

    await copyToClipboard('x', 'instructions');
    expect(trackEvent).toHaveBeenLastCalledWith('copy_button_clicked', { content_type: 'instructions' });
  });

  it('goes through the shell when the webview has no clipboard interface', async () => {
    vi.stubGlobal('navigator', {});
    const invoke = fakeShell(async () => null);
    expect(await copyToClipboard('text')).toBe(true);
    expect(invoke).toHaveBeenCalledWith('plugin:clipboard|write_text', { text: 'text' });
    expect(trackEvent).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the webview clipboard', () => fakeClipboard(async () => Promise.reject(new Error('denied')))],
    [
      'the shell',
      () => {
        vi.stubGlobal('navigator', {});
        fakeShell(async () => Promise.reject(new Error('denied')));
      },
    ],
  ])('answers false with no event and no flash when %s fails', async (_name, setup) => {
    setup();
    expect(await copyToClipboard('text')).toBe(false);
    expect(error).toHaveBeenCalledWith('[clipboard] Failed to copy content:', new Error('denied'));
    expect(trackEvent).not.toHaveBeenCalled();
    expect(get(flashStore)).toBe(false);
  });
});
