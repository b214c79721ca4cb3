// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, type FakeShell } from '$lib/platform/testing/fakeShell';
import { AI_CUSTOM_INSTRUCTIONS_CONTENT } from './constants';

const SAVED = 'Be terse. Name the planets.';

type Lib = typeof import('@testing-library/svelte');
let lib: Lib;
let flushSync: () => void;

// Fresh modules per test: the settings store loads its file once per page
// life. The renderer and the runtime are loaded with them, so the page and
// the renderer share one runtime.
async function setup(opts: { saved?: string; failSave?: boolean; keptAside?: string } = {}) {
  const shell: FakeShell = installFakeShell({
    files: { 'settings.json': opts.saved === undefined ? {} : { 'ai.customInstructions': opts.saved } },
    keptAside: opts.keptAside ? { 'settings.json': opts.keptAside } : {},
    fail: opts.failSave ? { 'plugin:store|save': 'disk full' } : {},
  });
  const { default: Page } = await import('./AICustomInstructionsPage.svelte');
  const { copyableContent } = await import('$lib/shared/stores/copyStore');
  const { settingsStore } = await import('../settings/stores/settingsStore');
  lib = await import('@testing-library/svelte');
  ({ flushSync } = await import('svelte'));
  lib.render(Page);
  await settle();
  return { shell, copied: () => get(copyableContent), settingsStore };
}

// Lets the chain of store calls finish without relying on real timers.
async function settle() {
  for (let i = 0; i < 50; i++) await Promise.resolve();
  flushSync();
}

const area = () => lib.screen.getByRole('textbox', { name: 'Custom instructions' }) as HTMLTextAreaElement;
const button = (name: string) => lib.screen.getByRole('button', { name }) as HTMLButtonElement;

async function type(value: string) {
  await lib.fireEvent.input(area(), { target: { value } });
}

beforeEach(() => {
  vi.resetModules();
  vi.doMock('$lib/services/astrologService', () => ({ setRemoteEngineSettingSource: () => {} }));
  vi.doMock('$lib/shared/stores/analyticsStore', () => ({ trackEvent: vi.fn() }));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  lib?.cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.doUnmock('$lib/services/astrologService');
  vi.doUnmock('$lib/shared/stores/analyticsStore');
});

describe('AICustomInstructionsPage', () => {
  it('shows the built-in text read-only when nothing is saved', async () => {
    const { copied } = await setup();
    expect(lib.screen.getByRole('heading', { name: 'AI Custom Instructions' })).toBeTruthy();
    expect(area().value).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
    expect(area().readOnly).toBe(true);
    expect(area().rows).toBe(20);
    expect(area().placeholder).toBe('Enter your custom instructions...');
    expect(copied()).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
    expect(lib.screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });

  it('edits, publishes every keystroke for copying, and Cancel restores the saved text', async () => {
    const { copied, shell } = await setup({ saved: SAVED });
    expect(area().value).toBe(SAVED);
    expect(copied()).toBe(SAVED);

    await lib.fireEvent.click(button('Edit'));
    expect(area().readOnly).toBe(false);
    await type('Draft');
    expect(copied()).toBe('Draft');

    await lib.fireEvent.click(button('Cancel'));
    expect(area().value).toBe(SAVED);
    expect(copied()).toBe(SAVED);
    expect(area().readOnly).toBe(true);
    expect(shell.onDisk('settings.json')['ai.customInstructions']).toBe(SAVED);
  });

  it('while saving disables both buttons, then confirms for exactly 3 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { shell, settingsStore } = await setup();
    // Hold the write open to see the page while it runs.
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const realSet = settingsStore.setSetting;
    vi.spyOn(settingsStore, 'setSetting').mockImplementation(async (key, value) => {
      await gate;
      return realSet(key, value);
    });

    await lib.fireEvent.click(button('Edit'));
    await type('New instructions');
    await lib.fireEvent.click(button('Save'));
    flushSync();
    expect(button('Saving...').disabled).toBe(true);
    expect(button('Cancel').disabled).toBe(true);

    release();
    await settle();
    expect(shell.onDisk('settings.json')['ai.customInstructions']).toBe('New instructions');
    expect(lib.screen.getByText('Custom instructions saved successfully!')).toBeTruthy();
    expect(area().readOnly).toBe(true);
    expect(area().value).toBe('New instructions');

    vi.advanceTimersByTime(2999);
    flushSync();
    expect(lib.screen.queryByText('Custom instructions saved successfully!')).not.toBeNull();
    vi.advanceTimersByTime(1);
    flushSync();
    expect(lib.screen.queryByText('Custom instructions saved successfully!')).toBeNull();
  });

  it('Edit clears the confirmation at once', async () => {
    await setup();
    await lib.fireEvent.click(button('Edit'));
    await lib.fireEvent.click(button('Save'));
    await settle();
    expect(lib.screen.queryByText('Custom instructions saved successfully!')).not.toBeNull();
    await lib.fireEvent.click(button('Edit'));
    expect(lib.screen.queryByText('Custom instructions saved successfully!')).toBeNull();
  });

  it('a failed save says so and keeps the user editing their text', async () => {
    const { shell } = await setup({ saved: SAVED, failSave: true });
    await lib.fireEvent.click(button('Edit'));
    await type('Unsaved work');
    await lib.fireEvent.click(button('Save'));
    await settle();

    expect(lib.screen.getByText('Failed to save custom instructions. Please try again.')).toBeTruthy();
    expect(lib.screen.queryByText('Custom instructions saved successfully!')).toBeNull();
    expect(area().readOnly).toBe(false);
    expect(area().value).toBe('Unsaved work');
    expect(button('Save').disabled).toBe(false);
    expect(shell.onDisk('settings.json')['ai.customInstructions']).toBe(SAVED);
  });

  it('saving an empty text stores it and shows the built-in instructions again', async () => {
    const { shell, copied } = await setup({ saved: SAVED });
    await lib.fireEvent.click(button('Edit'));
    await type('');
    await lib.fireEvent.click(button('Save'));
    await settle();

    expect(shell.onDisk('settings.json')['ai.customInstructions']).toBe('');
    expect(area().value).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
    expect(copied()).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
    // Cancel after the next edit goes back to the built-in text, not the old one.
    await lib.fireEvent.click(button('Edit'));
    await type('x');
    await lib.fireEvent.click(button('Cancel'));
    expect(area().value).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
  });

  it('Copy puts the text on the clipboard and flashes it', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    await setup({ saved: SAVED });
    await lib.fireEvent.click(button('Copy'));
    await settle();
    expect(writeText).toHaveBeenCalledWith(SAVED);
    expect(area().closest('.copyable-content')!.classList.contains('flashing')).toBe(true);
  });

  // The instructions of an unreadable file are in the kept copy: the page says so.
  it('tells where the instructions of an unreadable settings file went', async () => {
    await setup({ keptAside: 'settings.json.corrupt-20260101T000000Z' });
    const notice = lib.screen.getByTestId('settings-file-notice');
    expect(notice.textContent).toContain('Your settings file could not be read');
    expect(notice.textContent).toContain('"settings.json.corrupt-20260101T000000Z"');
    expect(notice.textContent).toContain('custom instructions are in that copy');
    await lib.fireEvent.click(button('Dismiss'));
    await settle();
    expect(lib.screen.queryByTestId('settings-file-notice')).toBeNull();
  });

  it('shows no notice for a settings file that was read', async () => {
    await setup({ saved: SAVED });
    expect(lib.screen.queryByTestId('settings-file-notice')).toBeNull();
  });
});
