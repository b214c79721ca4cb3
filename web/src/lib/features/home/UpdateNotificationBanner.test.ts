// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { get } from 'svelte/store';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import {
  checkForUpdatesManually,
  checkForUpdatesSilently,
  resetUpdateStore,
  updateStore,
} from '$lib/shared/stores/updateStore';

const goto = vi.hoisted(() => vi.fn(async () => {}));
vi.mock('$app/navigation', () => ({ goto }));

import UpdateNotificationBanner from './UpdateNotificationBanner.svelte';

let offered: Record<string, unknown> | null;

function offer(version: string, body: string | null = 'Faster charts and a calmer chat pane.') {
  offered = { rid: 1, currentVersion: '0.9.1', version, date: null, body };
}

async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  flushSync();
}

const banner = () => screen.queryByRole('alert');

beforeEach(() => {
  vi.useFakeTimers();
  resetUpdateStore();
  offered = null;
  installFakeShell({ commands: { 'plugin:updater|check': () => offered } });
  goto.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('UpdateNotificationBanner', () => {
  it('shows nothing until a check finds an update, then the version and the notes', async () => {
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    expect(banner()).toBeNull();

    offer('1.0.0');
    await checkForUpdatesSilently();
    flushSync();
    expect(banner()?.textContent).toContain('Update Available: 1.0.0');
    expect(screen.getByText('Faster charts and a calmer chat pane.')).toBeTruthy();
  });

  it('shows the fixed sentence for an update without notes', async () => {
    offer('1.0.0', null);
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    expect(screen.getByText('A new version is available with improvements and bug fixes.')).toBeTruthy();
  });

  it('goes away by itself after 10 seconds, stays away on a new silent check, and a manual check brings it back', async () => {
    offer('1.0.0');
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    await advance(9_999);
    expect(banner()).not.toBeNull();
    await advance(1);
    expect(banner()).toBeNull();

    // Back on the home page in the same run: the check finds the update again.
    cleanup();
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    expect(get(updateStore).updateAvailable).toBe(true);
    expect(banner()).toBeNull();

    await checkForUpdatesManually();
    flushSync();
    expect(banner()).not.toBeNull();
    await advance(10_000);
    expect(banner()).toBeNull();
  });

  it('restarts its timer, never doubles it, when the offered update changes while shown', async () => {
    offer('1.0.0');
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    await advance(6_000);
    offer('1.0.1');
    await checkForUpdatesManually();
    flushSync();
    expect(banner()?.textContent).toContain('Update Available: 1.0.1');
    await advance(9_999);
    expect(banner()).not.toBeNull();
    await advance(1);
    expect(banner()).toBeNull();
  });

  it('Update Now leads to the settings page and stops the timer; Dismiss hides it', async () => {
    offer('1.0.0');
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    await fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    expect(goto).toHaveBeenCalledWith('/settings');
    await advance(10_000);
    expect(get(updateStore).dismissed).toBe(false);

    await fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(get(updateStore).dismissed).toBe(true);
    expect(banner()).toBeNull();
  });

  it('leaving the page stops the timer', async () => {
    offer('1.0.0');
    render(UpdateNotificationBanner);
    await checkForUpdatesSilently();
    flushSync();
    cleanup();
    await advance(10_000);
    expect(get(updateStore).dismissed).toBe(false);
  });
});
