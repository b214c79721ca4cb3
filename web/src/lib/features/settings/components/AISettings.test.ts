// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/platform/testing/fakeShell';
import { SUPPORTED_MODELS } from '../models';

const trackEvent = vi.hoisted(() => vi.fn());

type Lib = typeof import('@testing-library/svelte');
let lib: Lib;

// Fresh modules per test: the settings store reads its file once per page life.
async function setup(opts: { stored?: string; failSave?: boolean } = {}) {
  const shell: FakeShell = installFakeShell({
    files: {
      'settings.json': {
        'settings.migrationComplete': true,
        ...(opts.stored ? { 'ai.selectedModel': opts.stored } : {}),
      },
    },
    fail: opts.failSave ? { 'plugin:store|save': 'disk full' } : {},
  });
  const { default: AISettings } = await import('./AISettings.svelte');
  const { settingsStore } = await import('../stores/settingsStore');
  lib = await import('@testing-library/svelte');
  await settingsStore.init();
  lib.render(AISettings);
  return shell;
}

const select = () => lib.screen.getByRole('combobox', { name: 'AI Model' }) as HTMLSelectElement;

async function choose(id: string) {
  select().value = id;
  await lib.fireEvent.change(select());
  const settled = () =>
    trackEvent.mock.calls.length > 0 ||
    vi.mocked(console.error).mock.calls.some(([m]) => m === 'Failed to save model selection:');
  await vi.waitFor(() => expect(settled()).toBe(true));
}

beforeEach(() => {
  vi.resetModules();
  vi.doMock('$lib/shared/stores/analyticsStore', () => ({ trackEvent }));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  trackEvent.mockClear();
});
afterEach(() => {
  lib?.cleanup();
  vi.restoreAllMocks();
  vi.doUnmock('$lib/shared/stores/analyticsStore');
});

describe('AISettings', () => {
  it('lists the supported models by display name, in order, with the stored one chosen', async () => {
    await setup({ stored: 'x-ai/grok-4.1-fast' });
    expect([...select().options].map((o) => [o.value, o.textContent])).toEqual(
      SUPPORTED_MODELS.map((m) => [m.id, m.displayName]),
    );
    expect(select().value).toBe('x-ai/grok-4.1-fast');
    expect(lib.screen.getByText('Select which AI model to use for interpretations.')).toBeTruthy();
  });

  it.each([
    ['another model', 'anthropic/claude-opus-4.6'],
    ['the model already chosen', 'openai/gpt-5.2'],
  ])('stores %s, then records the change', async (_, id) => {
    const shell = await setup();
    await choose(id);
    expect(shell.onDisk('settings.json')['ai.selectedModel']).toBe(id);
    expect(trackEvent).toHaveBeenCalledWith('model_changed', {
      from_model: 'openai/gpt-5.2',
      to_model: id,
      source: 'settings',
    });
  });

  it('records nothing when the choice cannot be saved', async () => {
    await setup({ failSave: true });
    await choose('deepseek/deepseek-v3.2');
    expect(trackEvent).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('Failed to save model selection:', 'disk full');
  });
});
