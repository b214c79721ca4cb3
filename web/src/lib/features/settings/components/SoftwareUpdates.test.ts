// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { checkForUpdatesSilently, dismissUpdateNotification, resetUpdateStore } from '$lib/shared/stores/updateStore';
import SoftwareUpdates from './SoftwareUpdates.svelte';

const OFFER = { rid: 4, currentVersion: '0.9.1', version: '1.0.0', date: null, body: 'Faster charts.' };

let answer: () => unknown;

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
  flushSync();
}

const button = (name: string) => screen.queryByRole('button', { name });
const offered = () => screen.queryByText('Version 1.0.0 available');

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  resetUpdateStore();
  answer = () => OFFER;
  installFakeShell({ commands: { 'plugin:updater|check': () => answer() } });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('SoftwareUpdates', () => {
  it('offers at once an update the quiet check already found, even one whose banner was dismissed', async () => {
    await checkForUpdatesSilently();
    dismissUpdateNotification();
    render(SoftwareUpdates);
    expect(offered()).not.toBeNull();
    expect(screen.getByText('Faster charts.')).toBeTruthy();
    expect(button('Update & Restart')).not.toBeNull();
  });

  it('Later puts the update away for good in this section, and Check for Updates shows it again', async () => {
    await checkForUpdatesSilently();
    render(SoftwareUpdates);
    await fireEvent.click(button('Later')!);
    // The shared store still holds the update; the section must not bounce back.
    await settle(60_000);
    expect(offered()).toBeNull();
    expect(button('Check for Updates')).not.toBeNull();

    await fireEvent.click(button('Check for Updates')!);
    await settle();
    expect(offered()).not.toBeNull();
  });

  it('says "✓ Up to date" for 3 seconds, then offers the check again', async () => {
    answer = () => null;
    render(SoftwareUpdates);
    await fireEvent.click(button('Check for Updates')!);
    await settle();
    expect(screen.getByText('✓ Up to date')).toBeTruthy();
    await settle(2_999);
    expect(screen.queryByText('✓ Up to date')).not.toBeNull();
    await settle(1);
    expect(screen.queryByText('✓ Up to date')).toBeNull();
    expect(button('Check for Updates')).not.toBeNull();
  });

  it('leaves "Checking..." after 30 seconds without an answer and offers Retry', async () => {
    answer = () => new Promise(() => {});
    render(SoftwareUpdates);
    await fireEvent.click(button('Check for Updates')!);
    await settle();
    expect((button('Checking...') as HTMLButtonElement).disabled).toBe(true);
    await settle(30_000);
    expect(screen.getByText('Update check timed out after 30 seconds')).toBeTruthy();

    answer = () => OFFER;
    await fireEvent.click(button('Retry')!);
    await settle();
    expect(offered()).not.toBeNull();
  });

  it.each([
    ['its text', () => Promise.reject('Update server answered HTTP 502'), 'Update server answered HTTP 502'],
    ['no text', () => Promise.reject(''), 'Failed to check for updates'],
  ])('shows a failed check with %s', async (_, fail, message) => {
    answer = fail;
    render(SoftwareUpdates);
    await fireEvent.click(button('Check for Updates')!);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(button('Retry')).not.toBeNull();
  });
});
