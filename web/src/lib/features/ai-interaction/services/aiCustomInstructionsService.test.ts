import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { AI_CUSTOM_INSTRUCTIONS_CONTENT } from '../constants';

type Mod = typeof import('./aiCustomInstructionsService');

// Each test gets a fresh settings store, loaded from its own file.
async function load(opts: { saved?: unknown; openError?: string } = {}): Promise<Mod> {
  installFakeShell({
    files: { 'settings.json': opts.saved === undefined ? {} : { 'ai.customInstructions': opts.saved } },
    openError: opts.openError,
  });
  return import('./aiCustomInstructionsService');
}

beforeEach(() => {
  vi.resetModules();
  vi.doMock('$lib/services/astrologService', () => ({ setRemoteEngineSettingSource: () => {} }));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.doUnmock('$lib/services/astrologService');
});

describe('getAICustomInstructions', () => {
  it('answers the saved instructions', async () => {
    const m = await load({ saved: 'Be terse.' });
    expect(await m.getAICustomInstructions()).toBe('Be terse.');
  });

  it.each([
    ['nothing saved', undefined],
    ['an empty text saved', ''],
  ])('with %s answers the built-in instructions', async (_, saved) => {
    const m = await load({ saved });
    expect(await m.getAICustomInstructions()).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
  });

  it('when the settings cannot be read answers the built-in instructions and says why', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = await load({ saved: 'Be terse.' });
    const settings = await import('../../settings/stores/settingsStore');
    vi.spyOn(settings.settingsStore, 'getSetting').mockRejectedValue(new Error('store gone'));

    expect(await m.getAICustomInstructions()).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
    expect(error).toHaveBeenCalledWith('Failed to load custom instructions:', expect.objectContaining({ message: 'store gone' }));
  });

  it('when the settings file cannot be opened answers the built-in instructions', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const m = await load({ saved: 'Be terse.', openError: 'permission denied' });
    expect(await m.getAICustomInstructions()).toBe(AI_CUSTOM_INSTRUCTIONS_CONTENT);
  });
});
