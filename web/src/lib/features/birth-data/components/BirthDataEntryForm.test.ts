// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import BirthDataEntryForm from './BirthDataEntryForm.svelte';
import { clearEntryDraft, ENTRY_DRAFT_FILE, forgetEntryDraftMemory } from '../stores/entryDraft';
import type { LocationResult, ResolveBirthLocationResponse } from '../entryValidation';

type Resolver = (args: Record<string, unknown>) => unknown;

// A fake window shell: the store plugin's files in memory, and the place command.
function fakeShell(resolve: Resolver, files: Record<string, Record<string, unknown>> = {}) {
  const shell = installFakeShell({ files, commands: { resolve_birth_location: resolve } });
  const records = () => (shell.files['nimbrel.dat']?.birth_data_records ?? []) as Record<string, unknown>[];
  const lookups = () => shell.calls('resolve_birth_location');
  return { invoke: shell.invoke, records, lookups };
}

function place(over: Partial<LocationResult> = {}): LocationResult {
  return {
    display_name: 'Boston, Massachusetts, United States', city: 'Boston', region: 'Massachusetts',
    country_code: 'US', latitude: 42.3601, longitude: -71.0589, timezone_id: 'America/New_York',
    utc_offset_seconds: -14400, is_dst: true, timezone_abbr: 'EDT', local_date: '1990-07-04',
    local_time: '14:30', utc_date: '1990-07-04', utc_time: '18:30:00', geoname_id: 4930956, ...over,
  };
}

function answer(over: Partial<ResolveBirthLocationResponse>): ResolveBirthLocationResponse {
  return { result: null, candidates: null, warnings: [], error: null, ...over };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function type(label: string, value: string) {
  await fireEvent.input(field(label), { target: { value } });
  await fireEvent.blur(field(label));
}

async function choose(label: string, value: string) {
  await fireEvent.change(field(label), { target: { value } });
  await fireEvent.blur(field(label));
}

async function fillPerson(opts: { city?: string; unknownTime?: boolean } = {}) {
  await type('Name *', '  Ann ');
  await choose('Gender/Type *', 'female');
  await type('Date *', '1990');
  await type('Month', '07');
  await type('Day', '04');
  if (opts.unknownTime) {
    await fireEvent.click(field('Birth Time Unknown'));
  } else {
    await choose('Hour', '2');
    await choose('Minute', '30');
    await choose('AM/PM', 'PM');
  }
  await type('City *', opts.city ?? 'Boston');
  await type('Country Code', 'us');
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await clearEntryDraft();
  forgetEntryDraftMemory();
  vi.restoreAllMocks();
});

describe('BirthDataEntryForm lookup and save', () => {
  it('fills the place panel from a single result and saves the lookup values, not typed ones', async () => {
    const shell = fakeShell(() =>
      answer({ result: place(), warnings: ['The time 01:30 occurs twice in America/New_York'] }),
    );
    const onSaved = vi.fn();
    render(BirthDataEntryForm, { onSaved });
    await fillPerson({ city: ' Boston ' });
    expect(button('Save Birth Data').disabled).toBe(true);
    expect(screen.getByText('Location validation required.')).toBeTruthy();

    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    expect(shell.lookups()).toEqual([{ city: 'Boston', country: 'US', localDate: '1990-07-04', localTime: '14:30' }]);
    expect(screen.getByText('Boston, Massachusetts, United States')).toBeTruthy();
    expect(screen.getByText("42°22'N 71°04'W")).toBeTruthy();
    expect(screen.getByText('Jul 4, 1990, 2:30 PM')).toBeTruthy();
    expect(screen.getByText('DST')).toBeTruthy();
    expect(screen.getByText('Jul 4, 1990 at 18:30:00')).toBeTruthy();
    expect(screen.getByText('The time 01:30 occurs twice in America/New_York')).toBeTruthy();
    expect(screen.getByText('Form is valid!')).toBeTruthy();

    await fireEvent.click(button('Save Birth Data'));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    const [stored] = shell.records();
    expect(stored).toMatchObject({
      name: 'Ann', sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'Boston',
      country: 'US', latitude: 42.3601, longitude: -71.0589, timezone: 'America/New_York',
      utc_date: '1990-07-04', utc_time: '18:30:00', favorite: false,
    });
    expect(onSaved.mock.calls[0][0].record.id).toBe(stored.id);
    expect(screen.getByText(/Birth data has been saved to your local database\./)).toBeTruthy();
    expect(field('Name *').value).toBe('');
    expect(screen.queryByText('Place and Time')).toBeNull();
  });

  it('shows the pick list and takes the picked place, its city and country, without warnings', async () => {
    const springfields = [
      place({ display_name: 'Springfield, Illinois, United States', city: 'Springfield', latitude: 39.8017, longitude: -89.6437, timezone_id: 'America/Chicago', timezone_abbr: 'CDT', utc_time: '19:30:00' }),
      place({ display_name: 'Springfield, Missouri, United States', city: 'Springfield', latitude: 37.2153, longitude: -93.2982, timezone_id: 'America/Chicago', timezone_abbr: 'CDT', utc_time: '19:30:00' }),
    ];
    const shell = fakeShell(() =>
      answer({ candidates: springfields, warnings: ['Multiple locations match your search. Please select one.'] }),
    );
    render(BirthDataEntryForm, {});
    await fillPerson({ city: 'springfield' });
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Multiple Locations Found');
    expect(screen.queryByText('Location Lookup Failed:')).toBeNull();
    expect(screen.getByText("39°48'N 89°39'W")).toBeTruthy();
    expect(screen.getAllByText('Timezone: America/Chicago (CDT)')).toHaveLength(2);

    await fireEvent.click(screen.getByText('Springfield, Missouri, United States').closest('button')!);
    expect(screen.queryByText('Multiple Locations Found')).toBeNull();
    expect(field('City *').value).toBe('Springfield');
    expect(screen.getByText("37°13'N 93°18'W")).toBeTruthy();
    expect(screen.queryByText('Multiple locations match your search. Please select one.')).toBeNull();

    await fireEvent.click(button('Save Birth Data'));
    await waitFor(() => expect(shell.records()).toHaveLength(1));
    expect(shell.records()[0]).toMatchObject({ city: 'Springfield', country: 'US', latitude: 37.2153, timezone: 'America/Chicago' });
  });

  it('asks for a new lookup after the city changes, and keeps the place found after the time changes', async () => {
    fakeShell(() => answer({ result: place() }));
    render(BirthDataEntryForm, {});
    await fillPerson();
    const lookupAndCheck = async () => {
      await fireEvent.click(button('Lookup Location'));
      await screen.findByText('Place and Time');
      expect(button('Save Birth Data').disabled).toBe(false);
    };
    await lookupAndCheck();
    await type('City *', 'Bostonx');
    expect(screen.queryByText('Place and Time')).toBeNull();
    expect(button('Save Birth Data').disabled).toBe(true);

    await type('City *', 'Boston');
    await lookupAndCheck();
    await choose('Minute', '45');
    expect(screen.getByText('Place and Time')).toBeTruthy();
    expect(button('Save Birth Data').disabled).toBe(false);
    // The UTC moment shown belonged to the time looked up; the new one is not known yet.
    expect(screen.getByText('UT:').nextElementSibling?.textContent).toBe('N/A');
  });

  // A place of the same name in the same zone, farther from the one kept, and one in another zone.
  const BOSTON_ELSEWHERE = place({ latitude: 42.5, longitude: -71.2, utc_time: '00:00:00' });
  const BOSTON_OTHER_ZONE = place({ timezone_id: 'America/Chicago' });
  it.each([
    ['the same place alone', (t: string) => answer({ result: place({ local_time: t, utc_time: t === '14:45' ? '18:45:00' : '18:30:00' }) }), '18:45:00', ''],
    ['the same place among several', (t: string) =>
      answer(t === '14:45' ? { candidates: [BOSTON_OTHER_ZONE, BOSTON_ELSEWHERE, place({ local_time: t, utc_time: '18:45:00' })] } : { result: place() }),
      '18:45:00', ''],
    ['only a place in another zone', (t: string) => answer(t === '14:45' ? { result: BOSTON_OTHER_ZONE } : { result: place() }), null,
      'The place found is not in the answer for the new date or time. Please click "Lookup Location".'],
    ['an error', (t: string) => answer(t === '14:45' ? { error: 'Local time 14:45 does not exist' } : { result: place() }), null,
      'Local time 14:45 does not exist'],
  ])('saves a new minute with the place kept when the moment asked again gives %s', async (_what, respond, utcTime, error) => {
    const shell = fakeShell((args) => respond(String(args.localTime)));
    render(BirthDataEntryForm, {});
    await fillPerson();
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    await choose('Minute', '45');
    await fireEvent.click(button('Save Birth Data'));
    await waitFor(() => expect(shell.lookups()).toHaveLength(2));
    expect(shell.lookups()[1]).toMatchObject({ city: 'Boston', country: 'US', localDate: '1990-07-04', localTime: '14:45' });
    if (utcTime) {
      await waitFor(() => expect(shell.records()).toHaveLength(1));
      expect(shell.records()[0]).toMatchObject({ time: '14:45', latitude: 42.3601, timezone: 'America/New_York', utc_time: utcTime });
    } else {
      await screen.findByText(error);
      expect(shell.records()).toHaveLength(0);
      expect(field('Name *').value).toBe('  Ann ');
    }
  });

  it('sends noon for an unknown time and saves it as such', async () => {
    const shell = fakeShell(() => answer({ result: place({ local_time: '12:00', utc_time: '16:00:00' }) }));
    render(BirthDataEntryForm, {});
    await fillPerson({ unknownTime: true });
    expect(screen.getByText('Time Unknown:')).toBeTruthy();
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    expect(shell.lookups()[0]).toMatchObject({ localTime: '12:00' });
    await fireEvent.click(button('Save Birth Data'));
    await waitFor(() => expect(shell.records()).toHaveLength(1));
    expect(shell.records()[0]).toMatchObject({ time: '12:00', timeUnknown: true, utc_time: '16:00:00' });
  });

  it('shows an error answer in the error box and retries', async () => {
    const error = "No locations found for 'Xyzzy'. Please check the spelling and try again. If the place is small, try a nearby larger city.";
    const shell = fakeShell(() => answer({ error }));
    render(BirthDataEntryForm, {});
    await fillPerson({ city: 'Xyzzy' });
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Location Lookup Failed:');
    expect(screen.getByText(error)).toBeTruthy();
    expect(button('Save Birth Data').disabled).toBe(true);
    await fireEvent.click(button('Retry'));
    await waitFor(() => expect(shell.lookups()).toHaveLength(2));
  });

  it('shows a failed call in the box and in the service banner until dismissed', async () => {
    fakeShell(() => {
      throw new Error('connection refused');
    });
    render(BirthDataEntryForm, {});
    await fillPerson();
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Location Lookup Error:');
    expect(screen.getByText('Network error. Please check your connection.')).toBeTruthy();
    expect(screen.getByText('Location Lookup Failed:')).toBeTruthy();
    expect(screen.getByText('connection refused')).toBeTruthy();
    await fireEvent.click(button('Dismiss'));
    expect(screen.queryByText('Location Lookup Error:')).toBeNull();
  });

  it('says nothing while every field is still empty, even after leaving fields', async () => {
    fakeShell(() => answer({}));
    render(BirthDataEntryForm, {});
    await fireEvent.blur(field('Name *'));
    await fireEvent.blur(field('City *'));
    expect(screen.queryByText('Name is required')).toBeNull();
    expect(screen.queryByText('City is required')).toBeNull();
    expect(screen.queryByText('Please fix the following issues:')).toBeNull();
    await type('City *', 'B');
    expect(screen.getByText('Name is required')).toBeTruthy();
  });

  it.each([
    ['zz', 'Invalid country code'],
    ['g', 'Country must be a two-letter code (e.g., US, GB)'],
    ['1a', 'Country code must contain only letters'],
  ])('words its own message for the typed country code %s', async (typed, message) => {
    fakeShell(() => answer({}));
    render(BirthDataEntryForm, {});
    await type('City *', 'Boston');
    await type('Country Code', typed);
    expect(screen.getByText(message)).toBeTruthy();
    expect(screen.getByText(`Country code: ${message}`)).toBeTruthy();
  });

  it('shows the errors of the fields left, and only those, under them and in the summary', async () => {
    fakeShell(() => answer({}));
    render(BirthDataEntryForm, {});
    await type('Name *', '   ');
    expect(screen.getByText('Please fix the following issues:')).toBeTruthy();
    expect(screen.getByText('Name: Name is required')).toBeTruthy();
    expect(screen.getAllByText('Name is required')).toHaveLength(1);
    // The fields not reached yet say nothing, in the summary or under them.
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Name: Name is required']);
    expect(screen.queryByText('City is required')).toBeNull();

    await type('Name *', 'Ann');
    expect(screen.queryByText('Please fix the following issues:')).toBeNull();
    await type('City *', ' ');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['City: City is required']);
  });
});

describe('BirthDataEntryForm edit mode', () => {
  const stored = {
    id: 'rec-1', name: 'Bob', sex: 'male', date: '1985-03-10', time: '00:15', timeUnknown: false,
    city: 'Paris', country: 'FR', latitude: 1, longitude: 2, timezone: '5W', display_timezone: 'Europe/Paris',
    favorite: true, created_at: 'c', updated_at: 'u', _migration_notes: [{ type: 'x', timestamp: 't' }],
  };

  it('opens filled and, for a record with an engine-style zone and no UTC moment, updates only after a new lookup', async () => {
    const paris = place({
      display_name: 'Paris, Ile-de-France, France', city: 'Paris', country_code: 'FR', latitude: 48.8566,
      longitude: 2.3522, timezone_id: 'Europe/Paris', timezone_abbr: 'CET', is_dst: false,
      utc_date: '1985-03-09', utc_time: '23:15:00',
    });
    const shell = fakeShell(() => answer({ result: paris }), { 'nimbrel.dat': { birth_data_records: [stored] } });
    const onSaved = vi.fn();
    const onCancelled = vi.fn();
    render(BirthDataEntryForm, { editMode: true, initialData: stored, onSaved, onCancelled });

    expect(field('Name *').value).toBe('Bob');
    expect(field('Gender/Type *').value).toBe('male');
    expect(field('Date *').value).toBe('1985');
    expect([field('Hour').value, field('Minute').value, field('AM/PM').value]).toEqual(['12', '15', 'AM']);
    expect(field('City *').value).toBe('Paris');
    expect(field('Country Code').value).toBe('FR');
    expect(field('Favorite').checked).toBe(true);
    expect(button('Update Birth Data').disabled).toBe(true);

    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    expect(shell.lookups()[0]).toMatchObject({ city: 'Paris', country: 'FR', localDate: '1985-03-10', localTime: '00:15' });
    await fireEvent.click(button('Update Birth Data'));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(shell.records()).toEqual([
      expect.objectContaining({
        id: 'rec-1', created_at: 'c', latitude: 48.8566, longitude: 2.3522, timezone: 'Europe/Paris',
        utc_date: '1985-03-09', utc_time: '23:15:00', display_timezone: 'Europe/Paris',
        _migration_notes: stored._migration_notes,
      }),
    ]);
    expect(screen.getByText(/Birth data has been updated\./)).toBeTruthy();
    expect(field('Name *').value).toBe('Bob');

    await fireEvent.click(button('Cancel'));
    expect(onCancelled).toHaveBeenCalledTimes(1);
  });
});

describe('BirthDataEntryForm draft and native lists', () => {
  it('keeps a half-typed entry, its place included, when the form is left, until it is saved or cleared', async () => {
    const shell = fakeShell(() => answer({ result: place() }));
    const first = render(BirthDataEntryForm, {});
    await fillPerson();
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    // An incomplete date: the year alone, one digit short.
    await fireEvent.input(field('Day'), { target: { value: '' } });
    await fireEvent.input(field('Date *'), { target: { value: '199' } });
    first.unmount();

    const again = render(BirthDataEntryForm, {});
    const values = () =>
      ['Name *', 'Gender/Type *', 'Date *', 'Month', 'Day', 'Hour', 'Minute', 'AM/PM', 'City *', 'Country Code'].map(
        (l) => field(l).value,
      );
    expect(values()).toEqual(['  Ann ', 'female', '199', '07', '', '2', '30', 'PM', 'Boston', 'US']);
    expect(screen.getByText('Place and Time')).toBeTruthy();
    // A draft of a new person never reaches an edit of a stored one.
    again.unmount();
    const stored = { id: 'r', name: 'Bob', sex: 'male', date: '1985-03-10', time: '10:15', timeUnknown: false, city: 'Paris', country: 'FR' };
    const edit = render(BirthDataEntryForm, { editMode: true, initialData: stored });
    expect(field('Name *').value).toBe('Bob');
    edit.unmount();

    render(BirthDataEntryForm, {});
    await fireEvent.click(button('Clear Form'));
    expect(values()).toEqual(['', '', '', '', '', '', '', 'AM', '', '']);
    cleanup();
    render(BirthDataEntryForm, {});
    expect(field('Name *').value).toBe('');
    expect(screen.queryByRole('button', { name: 'Clear Form' })).toBeNull();

    await fillPerson();
    await fireEvent.click(button('Lookup Location'));
    await screen.findByText('Place and Time');
    await fireEvent.click(button('Save Birth Data'));
    await screen.findByText(/Birth data has been saved/);
    expect(shell.records()).toHaveLength(1);
    cleanup();
    render(BirthDataEntryForm, {});
    expect(field('Name *').value).toBe('');
  });

  it('gives a half-typed day back as typed, so that it takes its second digit', async () => {
    fakeShell(() => answer({}));
    const first = render(BirthDataEntryForm, {});
    await type('Date *', '1990');
    await type('Month', '12');
    await type('Day', '2');
    // Left for another page: the field shows "02", the entry keeps the "2".
    expect(field('Day').value).toBe('02');
    first.unmount();
    render(BirthDataEntryForm, {});
    expect(field('Day').value).toBe('2');
    await type('Day', '21');
    expect(field('Day').value).toBe('21');
    expect(screen.getByText('You typed: Dec 21, 1990')).toBeTruthy();
  });

  it('keeps the entry in its own file, for a window that starts again, and says when it cannot', async () => {
    const shell = installFakeShell({ commands: { resolve_birth_location: () => answer({}) } });
    const first = render(BirthDataEntryForm, {});
    await type('Name *', 'Ann');
    await type('Date *', '1990');
    await type('Month', '7');
    await type('City *', 'Boston');
    await waitFor(() => expect((shell.onDisk(ENTRY_DRAFT_FILE).entry as { city?: string })?.city).toBe('Boston'));
    first.unmount();
    // A new window: nothing in memory, the same files on disk.
    forgetEntryDraftMemory();
    render(BirthDataEntryForm, {});
    await waitFor(() => expect(field('Name *').value).toBe('Ann'));
    expect([field('Date *').value, field('Month').value, field('City *').value]).toEqual(['1990', '7', 'Boston']);
    await fireEvent.click(button('Clear Form'));
    await waitFor(() => expect(shell.onDisk(ENTRY_DRAFT_FILE).entry).toBeUndefined());
    cleanup();

    installFakeShell({ fail: { 'plugin:store|save': 'disk full' } });
    forgetEntryDraftMemory();
    render(BirthDataEntryForm, {});
    await type('Name *', 'Bo');
    expect((await screen.findByText(/could not be kept/)).textContent).toBe(
      'The entry typed could not be kept for the next start: disk full',
    );
  });

  it.each([
    ['Gender/Type *', 'Gender/Type is required'],
    ['Hour', 'Time is required (or check "Time Unknown")'],
  ])('opening the native list of %s is not leaving it; leaving it is', async (label, message) => {
    fakeShell(() => answer({}));
    render(BirthDataEntryForm, {});
    await type('Name *', 'Ann');
    const list = field(label);
    list.focus();
    // The list's pop-up takes the window's focus: the page sees a blur, the field stays the active one.
    await fireEvent.blur(list);
    await fireEvent.focusOut(list);
    expect(screen.queryByText(message)).toBeNull();
    expect(screen.queryByText('Please fix the following issues:')).toBeNull();
    list.blur();
    await waitFor(() => expect(screen.getAllByText(message).length).toBeGreaterThan(0));
  });
});
