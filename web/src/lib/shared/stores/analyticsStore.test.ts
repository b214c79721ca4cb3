import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('$lib/services/installationService', async (importOriginal) => ({
  ...(await importOriginal<typeof import('$lib/services/installationService')>()),
  getInstallationId: vi.fn(async () => 'install-1'),
}));

import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { queuedEvents, resetAnalyticsForTests } from '$lib/platform/analyticsTransport';
import { flushAnalytics, initAnalytics, isNewSession, registerUnloadFlush, trackEvent } from './analyticsStore';

function fakeShell(fetchReply: () => Promise<unknown>) {
  return installFakeShell({ commands: { 'plugin:http|fetch': () => fetchReply() } });
}

const fetches = (shell: ReturnType<typeof fakeShell>) => shell.calls('plugin:http|fetch').length;

async function settle(): Promise<void> {
  for (let i = 0; i < 200; i++) await Promise.resolve();
}

describe('analytics store', () => {
  beforeEach(() => resetAnalyticsForTests());
  afterEach(() => resetAnalyticsForTests());

  it('records the start-up pair in one new session', async () => {
    fakeShell(async () => ({ status: 200 }));
    await initAnalytics();
    expect(isNewSession()).toBe(true);
    trackEvent('app_launched');
    trackEvent('session_started');
    const [a, b] = queuedEvents();
    expect([a.event_type, b.event_type]).toEqual(['app_launched', 'session_started']);
    expect(b.session_id).toBe(a.session_id);
    expect(isNewSession()).toBe(false);
  });

  it('never lets a broken backend or shell reach the caller', async () => {
    const shell = fakeShell(() => Promise.reject(new Error('refused')));
    await initAnalytics();
    expect(() => trackEvent('copy_button_clicked', { content_type: 'data' })).not.toThrow();
    expect(() => flushAnalytics()).not.toThrow();
    await settle();
    expect(fetches(shell)).toBe(1);
    (globalThis as unknown as { window: unknown }).window = {};
    expect(() => trackEvent('view_loaded', { view: 'home' })).not.toThrow();
    expect(() => flushAnalytics()).not.toThrow();
    await settle();
  });

  it('flushes when the page unloads until the registration is removed', async () => {
    const shell = fakeShell(async () => ({ status: 500 }));
    await initAnalytics();
    const page = new EventTarget();
    const unregister = registerUnloadFlush(page);
    trackEvent('view_loaded', { view: 'moon-voc' });
    page.dispatchEvent(new Event('beforeunload'));
    await settle();
    expect(fetches(shell)).toBe(1);
    unregister();
    page.dispatchEvent(new Event('beforeunload'));
    await settle();
    expect(fetches(shell)).toBe(1);
  });
});
