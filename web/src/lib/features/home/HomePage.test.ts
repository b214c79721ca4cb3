// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import {
  birthDataLoadError,
  initializeBirthDataUI,
  isInitialized,
} from '$lib/features/birth-data/stores/birthDataStore';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { resetUpdateStore, updateStore } from '$lib/shared/stores/updateStore';

const goto = vi.hoisted(() => vi.fn(async () => {}));
vi.mock('$app/navigation', () => ({ goto }));

import HomePage from './HomePage.svelte';

const ANN = {
  id: 'ann', name: 'Ann', sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'Boston',
  country: 'US', latitude: 42.36, longitude: -71.06, timezone: 'America/New_York',
  display_timezone: 'America/New_York', favorite: false, created_at: 'c', updated_at: 'u',
};

function shell(records: unknown[], keptAside?: string) {
  return installFakeShell({
    files: { 'nimbrel.dat': { birth_data_records: records } },
    keptAside: keptAside ? { 'nimbrel.dat': keptAside } : undefined,
    commands: {
      is_legacy_timezone_format: false,
      migrate_birth_data_display_timezone: { migrated_count: 0, records: [], local_timezone: 'UTC' },
      'plugin:updater|check': null,
    },
  });
}

const welcome = () => screen.queryByRole('heading', { name: 'Welcome to Nimbrel' });
const cards = () => document.querySelectorAll('[data-testid="feature-cards"] a');

beforeEach(() => {
  resetUpdateStore();
  goto.mockClear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  isInitialized.set(false);
  birthDataLoadError.set(null);
  vi.restoreAllMocks();
});

describe('HomePage', () => {
  it('shows the cards while the people store starts, and the welcome once it is known to be empty', async () => {
    shell([]);
    render(HomePage);
    expect(cards()).toHaveLength(17);
    expect(welcome()).toBeNull();
    await initializeBirthDataUI();
    expect(await screen.findByRole('heading', { name: 'Welcome to Nimbrel' })).toBeTruthy();
    expect(cards()).toHaveLength(0);
    await fireEvent.click(screen.getByRole('button', { name: 'Enter Birth Data' }));
    expect(goto).toHaveBeenCalledWith('/enter-birth-data');
  });

  it("keeps a marked first run's welcome while the store starts, and spends the mark once it has answered", async () => {
    const cases: Array<[string, unknown[], boolean]> = [
      ['no people, as the shell said', [], true],
      // A people file written after the page was served: the store's answer wins.
      ['people after all', [ANN], false],
    ];
    for (const [, records, welcomed] of cases) {
      document.documentElement.setAttribute('data-start', 'first-run help');
      shell(records);
      render(HomePage);
      expect(welcome()).toBeTruthy();
      expect(cards()).toHaveLength(0);
      await initializeBirthDataUI();
      await vi.waitFor(() => expect(document.documentElement.getAttribute('data-start')).toBe('help'));
      expect(!!welcome()).toBe(welcomed);
      expect(cards()).toHaveLength(welcomed ? 0 : 17);
      // While a later restart of the store runs, the cards show, as unmarked.
      isInitialized.set(false);
      await tick();
      expect(cards()).toHaveLength(17);
      cleanup();
      isInitialized.set(false);
    }
    document.documentElement.removeAttribute('data-start');
  });

  it('shows the cards when people are stored, none selected', async () => {
    const fake = shell([ANN]);
    await initializeBirthDataUI();
    render(HomePage);
    expect(cards()).toHaveLength(17);
    expect(welcome()).toBeNull();
    // The live cards have no person to ask about.
    expect(fake.calls('get_monthly_moon_voc_planner')).toHaveLength(0);
    expect(fake.calls('get_mercury_retrograde_year')).toHaveLength(0);
  });

  it('names the kept copy of an unreadable people file in place of the welcome, until dismissed', async () => {
    shell([], 'nimbrel.dat.corrupt-20261216T040000Z');
    await initializeBirthDataUI();
    render(HomePage);
    const notice = await screen.findByTestId('kept-aside-notice');
    expect(notice.textContent).toContain('"nimbrel.dat.corrupt-20261216T040000Z"');
    expect(welcome()).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('kept-aside-notice')).toBeNull();
    expect(welcome()).toBeTruthy();
  });

  it('says the people could not be loaded rather than welcoming a first run', async () => {
    // What the people store's start leaves when the shell cannot open the file.
    shell([]);
    isInitialized.set(true);
    birthDataLoadError.set('Failed to load birth data: the store file nimbrel.dat is unreadable');
    render(HomePage);
    expect(await screen.findByText('Your people could not be loaded')).toBeTruthy();
    expect(screen.getByText('Failed to load birth data: the store file nimbrel.dat is unreadable')).toBeTruthy();
    expect(welcome()).toBeNull();
  });

  it('starts a silent update check and clears the Copy text each time it is shown', async () => {
    const fake = shell([ANN]);
    copyableContent.set('```\na chart\n```');
    render(HomePage);
    expect(get(copyableContent)).toBe('');
    await vi.waitFor(() => expect(fake.calls('plugin:updater|check')).toHaveLength(1));
    await vi.waitFor(() => expect(get(updateStore).isChecking).toBe(false));
    cleanup();
    render(HomePage);
    await vi.waitFor(() => expect(fake.calls('plugin:updater|check')).toHaveLength(2));
    // The check waits for the page's first paint; a page left before it makes none.
    cleanup();
    render(HomePage);
    cleanup();
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(fake.calls('plugin:updater|check')).toHaveLength(2);
  });
});
