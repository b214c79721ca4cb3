// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import TimeZoneSelect from './TimeZoneSelect.svelte';

const ZONES = ['Africa/Cairo', 'America/New_York', 'Europe/Helsinki', 'Europe/Paris'];

beforeEach(() => {
  // Mid-January fixes the offsets: Paris +1, Cairo and Helsinki +2.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2024-01-15T12:00:00Z'));
  vi.spyOn(Intl, 'supportedValuesOf').mockReturnValue(ZONES);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const props = (extra: Record<string, unknown> = {}) => ({
  selectedPersonId: 'p1',
  birthTimezone: 'America/New_York',
  displayTimezone: 'Europe/Paris',
  ...extra,
});

describe('TimeZoneSelect', () => {
  it('shows the display zone, and "Timezone" while loading or without one', async () => {
    const { rerender } = render(TimeZoneSelect, props());
    const button = screen.getByRole('button', { name: 'Europe/Paris' }) as HTMLButtonElement;
    await rerender({ isLoading: true });
    expect(button.textContent?.trim()).toBe('Timezone');
    expect(button.disabled).toBe(true);
    await rerender({ isLoading: false, displayTimezone: '' });
    expect(button.textContent?.trim()).toBe('Timezone');
  });

  it.each([
    ['Set to Birth TZ', 'America/New_York'],
    ['Set to Local TZ', Intl.DateTimeFormat().resolvedOptions().timeZone],
    ['Plus 1 hour', 'Africa/Cairo'],
    ['Minus 1 hour', 'Europe/Paris'], // nothing at UTC+0 in the list: unchanged
    ['Europe/Helsinki', 'Europe/Helsinki'],
  ])('"%s" sends %s and closes the list', async (choice, zone) => {
    const ontimezoneChange = vi.fn();
    render(TimeZoneSelect, props({ ontimezoneChange }));
    await fireEvent.click(screen.getByRole('button', { name: 'Europe/Paris' }));
    expect(screen.getByText('All Timezones')).toBeTruthy();

    await fireEvent.click(screen.getByRole('button', { name: choice }));
    expect(ontimezoneChange).toHaveBeenCalledWith({ personId: 'p1', newTimezone: zone });
    expect(screen.queryByText('All Timezones')).toBeNull();
    expect(screen.getByRole('button', { name: zone })).toBeTruthy();
  });

  it('shifts from the birth zone when no display zone is set', async () => {
    const ontimezoneChange = vi.fn();
    render(TimeZoneSelect, props({ displayTimezone: '', ontimezoneChange }));
    await fireEvent.click(screen.getByRole('button', { name: 'Timezone' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Plus 1 hour' }));
    // New York (-5) + 1 h: none of the listed zones, so the birth zone comes back.
    expect(ontimezoneChange).toHaveBeenCalledWith({
      personId: 'p1',
      newTimezone: 'America/New_York',
    });
  });

  it('marks the current zone and closes on Escape or an outside click without a choice', async () => {
    const ontimezoneChange = vi.fn();
    render(TimeZoneSelect, props({ displayTimezone: 'America/New_York', ontimezoneChange }));
    const toggle = screen.getByRole('button', { name: 'America/New_York' });

    await fireEvent.click(toggle);
    const current = screen.getAllByRole('button').filter((b) => b.getAttribute('aria-current'));
    expect(current.map((b) => b.textContent?.trim())).toEqual([
      'Set to Birth TZ',
      'America/New_York',
    ]);
    await fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByText('All Timezones')).toBeNull();

    await fireEvent.click(toggle);
    await fireEvent.mouseDown(screen.getByText('All Timezones')); // inside: stays open
    expect(screen.getByText('All Timezones')).toBeTruthy();
    await fireEvent.mouseDown(document.body);
    expect(screen.queryByText('All Timezones')).toBeNull();
    expect(ontimezoneChange).not.toHaveBeenCalled();
  });
});
