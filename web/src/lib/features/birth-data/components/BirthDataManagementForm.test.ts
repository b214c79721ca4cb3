// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { sortPreference } from '../stores/birthDataStore';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import BirthDataManagementForm from './BirthDataManagementForm.svelte';

vi.mock('./BirthDataEntryForm.svelte', async () => await import('./testing/EntryFormStub.svelte'));

type Handler = (args: Record<string, unknown>) => unknown;

// A fake window shell: store files in memory (by name) plus the native commands.
function fakeShell(records: Record<string, unknown>[], commands: Record<string, Handler> = {}, opts: { saveError?: string } = {}) {
  const shell = installFakeShell({
    files: { 'nimbrel.dat': { birth_data_records: records } },
    fail: opts.saveError ? { 'plugin:store|save': opts.saveError } : {},
    commands: { ...zoneCommands, ...commands },
  });
  const stored = () => shell.file('nimbrel.dat').birth_data_records as Record<string, unknown>[];
  return { invoke: shell.invoke, stored, calls: shell.calls };
}

const zoneCommands: Record<string, Handler> = {
  is_legacy_timezone_format: ({ timezone }) => !String(timezone).includes('/') && timezone !== 'UTC',
  convert_legacy_timezone: () => null,
};

function rec(over: Record<string, unknown> = {}) {
  return {
    id: 'a', name: 'Ann', sex: 'female', date: '1980-01-01', time: '08:30', timeUnknown: false,
    city: 'Paris', country: 'FR', latitude: 48.85, longitude: 2.35, timezone: 'Europe/Paris',
    display_timezone: 'Europe/Paris', favorite: false, created_at: 'c', updated_at: 'u', ...over,
  };
}

const place = (over: Record<string, unknown> = {}) => ({
  display_name: 'Springfield, Illinois, United States', city: 'Springfield', region: 'Illinois',
  country_code: 'US', latitude: 39.8, longitude: -89.64, timezone_id: 'America/Chicago',
  utc_offset_seconds: -21600, is_dst: false, timezone_abbr: 'CST', local_date: '1975-03-02',
  local_time: '12:00', utc_date: '1975-03-02', utc_time: '18:00:00', geoname_id: 1, ...over,
});

const legacy = () =>
  rec({ id: 'old', name: 'Old Entry', date: '1975-03-02', time: '', city: 'Springfield', country: 'US', timezone: 'DT Zone 5', custom_key: 'keep me' });

const rowOf = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;
const rowNames = () =>
  screen.getAllByRole('row').slice(1).map((r) => (r.querySelector('td span') as HTMLElement).textContent);

beforeEach(() => {
  sortPreference.set('age_desc');
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the table', () => {
  it('lists the records in sort order with their columns and summary', async () => {
    fakeShell([
      rec({ id: 'b', name: 'Bob', sex: 'male', date: '1990-05-15', city: 'Austin', country: 'US', timezone: 'America/Chicago' }),
      rec({ id: 'c', name: 'A very long event name here', sex: 'event', date: '2001-09-11' }),
      rec(),
    ]);
    render(BirthDataManagementForm);
    await screen.findByText('Bob');
    expect(rowNames()).toEqual(['Ann', 'Bob', 'A very long event n...']);

    const bob = within(rowOf('Bob'));
    expect(bob.getByText('male').classList.contains('type-male')).toBe(true);
    expect(bob.getByText('May 15, 1990')).toBeTruthy();
    expect(bob.getByText(/^\d+ years$/)).toBeTruthy();
    expect(bob.getByText('Austin, US')).toBeTruthy();
    expect(screen.getByText('A very long event n...').getAttribute('title')).toBe('A very long event name here');
    expect(screen.getByText('Showing 3 records')).toBeTruthy();
    expect(screen.queryByText('Timezone Updates Available')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Name (Z-A)' }));
    expect(rowNames()).toEqual(['Bob', 'Ann', 'A very long event n...']);
    expect(screen.getByRole('button', { name: 'Name (Z-A)' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Age (Oldest First)' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('shows the empty state without records', async () => {
    fakeShell([]);
    render(BirthDataManagementForm);
    expect(await screen.findByText('No Birth Data Records')).toBeTruthy();
    expect(screen.getByText("No birth or event data records found. Use 'Enter Birth Data' to add new records.")).toBeTruthy();
  });

  it('stores the whole record when the favourite box changes', async () => {
    const shell = fakeShell([rec({ custom_key: 'x' })]);
    render(BirthDataManagementForm);
    await fireEvent.click(await screen.findByRole('checkbox', { name: 'Favorite Ann' }));
    await waitFor(() => expect(shell.stored()[0].favorite).toBe(true));
    expect(shell.stored()[0]).toMatchObject({ custom_key: 'x', name: 'Ann', timezone: 'Europe/Paris' });
  });
});

describe('legacy zones', () => {
  it.each([
    ['the native check answers', {}],
    ['the native check fails', { is_legacy_timezone_format: () => { throw 'no such command'; } }],
  ])('flags a zone the load could not convert when %s', async (_label, commands) => {
    fakeShell([rec(), legacy()], commands);
    render(BirthDataManagementForm);
    await screen.findByText('Legacy timezone: DT Zone 5');
    const row = within(rowOf('Old Entry'));
    expect(row.getByText('Timezone Update Needed')).toBeTruthy();
    expect(row.getByRole('button', { name: 'Update' })).toBeTruthy();
    expect(within(rowOf('Ann')).queryByRole('button', { name: 'Update' })).toBeNull();
    expect(
      screen.getByText('1 record has legacy timezone format that can be updated to use the new IANA timezone database for improved accuracy.'),
    ).toBeTruthy();
  });

  it('applies a single result: new place and zone, every other key kept', async () => {
    const shell = fakeShell([legacy()], { resolve_birth_location: () => ({ result: place(), candidates: null, warnings: [], error: null }) });
    render(BirthDataManagementForm);
    await fireEvent.click(await screen.findByRole('button', { name: 'Update' }));
    await waitFor(() => expect(shell.stored()[0].timezone).toBe('America/Chicago'));
    expect(shell.calls('resolve_birth_location')[0]).toEqual({
      city: 'Springfield', country: 'US', localDate: '1975-03-02', localTime: '12:00',
    });
    expect(shell.stored()[0]).toMatchObject({
      latitude: 39.8, longitude: -89.64, utc_date: '1975-03-02', utc_time: '18:00:00',
      custom_key: 'keep me', name: 'Old Entry', display_timezone: 'Europe/Paris',
    });
    await waitFor(() => expect(screen.queryByText('Timezone Update Needed')).toBeNull());
  });

  it('leaves the record alone when the lookup answers an error', async () => {
    const shell = fakeShell([legacy()], { resolve_birth_location: () => ({ result: null, candidates: null, warnings: [], error: 'City not found' }) });
    render(BirthDataManagementForm);
    await fireEvent.click(await screen.findByRole('button', { name: 'Update' }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Re-lookup failed:', 'City not found'));
    expect(shell.stored()[0].timezone).toBe('DT Zone 5');
    expect(await screen.findByRole('button', { name: 'Update' })).toBeTruthy();
  });

  it('lets the user pick among several candidates and changes nothing before', async () => {
    const second = place({ display_name: 'Springfield, Missouri, United States', latitude: 37.2, longitude: -93.3, utc_time: '18:00:00' });
    const shell = fakeShell([legacy()], {
      resolve_birth_location: () => ({
        result: null,
        candidates: [place({ timezone_id: 'America/New_York', timezone_abbr: 'EST' }), second],
        warnings: [],
        error: null,
      }),
    });
    render(BirthDataManagementForm);
    const update = await screen.findByRole('button', { name: 'Update' });
    const before = structuredClone(shell.stored());
    await fireEvent.click(update);
    const dialog = within(await screen.findByRole('dialog', { name: 'Multiple Locations Found' }));
    expect(dialog.getByText('Timezone: America/New_York (EST)')).toBeTruthy();
    expect(dialog.getByText('Springfield, Missouri, United States')).toBeTruthy();
    expect(shell.stored()).toEqual(before);

    await fireEvent.click(dialog.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.stored()).toEqual(before);

    await fireEvent.click(await screen.findByRole('button', { name: 'Update' }));
    const again = within(await screen.findByRole('dialog', { name: 'Multiple Locations Found' }));
    await fireEvent.click(again.getByText('Springfield, Missouri, United States'));
    await waitFor(() => expect(shell.stored()[0]).toMatchObject({ timezone: 'America/Chicago', latitude: 37.2, longitude: -93.3 }));
    expect(shell.stored()[0].custom_key).toBe('keep me');
  });
});

describe('deleting', () => {
  it('asks, deletes, reports it and shows the banner for 3 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    const shell = fakeShell([rec(), rec({ id: 'b', name: 'Bob', date: '1990-05-15', city: 'Austin', country: 'US' })]);
    const onRecordDeleted = vi.fn();
    render(BirthDataManagementForm, { onRecordDeleted });
    await screen.findByText('Bob');
    await fireEvent.click(within(rowOf('Bob')).getByRole('button', { name: 'Delete' }));

    const dialog = within(screen.getByRole('dialog', { name: 'Delete birth data' }));
    expect(dialog.getByText('Are you sure you want to delete this birth data record?')).toBeTruthy();
    expect(dialog.getByText('Bob')).toBeTruthy();
    expect(dialog.getByText('May 15, 1990 • Austin, US')).toBeTruthy();

    await fireEvent.click(dialog.getByRole('button', { name: 'Yes, Delete' }));
    await screen.findByText('Success!');
    expect(screen.getByRole('status').textContent).toBe('Success!\u00a0Birth data record has been deleted.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onRecordDeleted).toHaveBeenCalledWith(expect.objectContaining({ id: 'b', name: 'Bob' }));
    expect(shell.stored().map((r) => r.id)).toEqual(['a']);

    vi.advanceTimersByTime(3000);
    await waitFor(() => expect(screen.queryByText('Success!')).toBeNull());
  });

  it('keeps the dialog open with the error, and Cancel clears it', async () => {
    fakeShell([rec()], {}, { saveError: 'disk full' });
    const onRecordDeleted = vi.fn();
    render(BirthDataManagementForm, { onRecordDeleted });
    await fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Yes, Delete' }));
    const error = await screen.findByText('Delete Error:');
    expect(error.parentElement?.textContent).toBe('Delete Error: Failed to save changes to storage. Please check file permissions.');
    expect(onRecordDeleted).not.toHaveBeenCalled();

    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await fireEvent.click(await screen.findByRole('button', { name: 'Delete' }));
    expect(screen.queryByText('Delete Error:')).toBeNull();
  });
});

describe('editing', () => {
  it('holds the entry form in edit mode; save reports, cancel and outside clicks close', async () => {
    fakeShell([rec()]);
    const onRecordUpdated = vi.fn();
    render(BirthDataManagementForm, { onRecordUpdated });
    await fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    expect(screen.getByTestId('entry-stub').textContent).toBe('editing Ann');

    await fireEvent.click(screen.getByRole('button', { name: 'Stub Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    const backdrop = screen.getByRole('dialog').parentElement as HTMLElement;
    // A press inside the dialog released on the backdrop is no click outside.
    await fireEvent.mouseDown(screen.getByRole('dialog'));
    await fireEvent.click(backdrop);
    expect(screen.getByRole('dialog')).toBeTruthy();
    await fireEvent.mouseDown(backdrop);
    await fireEvent.click(backdrop);
    expect(screen.queryByRole('dialog')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Stub Save' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onRecordUpdated).toHaveBeenCalledWith({ record: expect.objectContaining({ id: 'a' }) });
    // The dialog took the form's own success line with it; the page says it.
    expect(screen.getByRole('status').textContent?.replace(/\u00a0/g, ' ')).toBe('Success! Birth data has been updated.');
  });
});

describe('many people', () => {
  const many = Array.from({ length: 130 }, (_, i) =>
    rec({ id: `p${i}`, name: i === 120 ? 'Zelda Far' : `Person ${String(i).padStart(4, '0')}`, date: `19${50 + (i % 40)}-01-01` }),
  );

  it('draws one page of rows, turns pages, and finds anyone by search, counting the rows shown', async () => {
    fakeShell(many);
    render(BirthDataManagementForm, {});
    await screen.findByText('Showing 50 records');
    expect(screen.getAllByRole('row')).toHaveLength(51);
    expect(screen.getByText('Rows 1–50 of 130 (page 1 of 3)')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Previous' }) as HTMLButtonElement).disabled).toBe(true);

    await fireEvent.click(screen.getByRole('button', { name: 'Last' }));
    expect(screen.getByText('Rows 101–130 of 130 (page 3 of 3)')).toBeTruthy();
    expect(screen.getAllByRole('row')).toHaveLength(31);
    expect(screen.getByText('Showing 30 records')).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Previous' }));
    expect(screen.getByText('Rows 51–100 of 130 (page 2 of 3)')).toBeTruthy();

    // A new order starts from the first page.
    await fireEvent.click(screen.getByRole('button', { name: 'Name (Z-A)' }));
    expect(rowNames()[0]).toBe('Zelda Far');
    expect(screen.getByText('Rows 1–50 of 130 (page 1 of 3)')).toBeTruthy();

    await fireEvent.click(screen.getByRole('button', { name: 'Name (A-Z)' }));
    await fireEvent.input(screen.getByRole('searchbox'), { target: { value: 'zelda' } });
    expect(rowNames()).toEqual(['Zelda Far']);
    expect(screen.getByText('Showing 1 record')).toBeTruthy();
    expect(screen.queryByRole('navigation', { name: 'Pages of the table' })).toBeNull();
    await fireEvent.input(screen.getByRole('searchbox'), { target: { value: 'nobody' } });
    expect(screen.getByText('No one matches "nobody"')).toBeTruthy();
    expect(screen.getByText('Showing 0 records')).toBeTruthy();
  });
});

describe('two records with one id', () => {
  it('draws both, marks them, and lets one get its own id or go alone', async () => {
    const shell = fakeShell([rec({ name: 'Ann First' }), rec({ name: 'Ann Second' }), rec({ id: 'c', name: 'Cy' })]);
    render(BirthDataManagementForm);
    await waitFor(() => expect(rowNames()).toEqual(['Ann First', 'Ann Second', 'Cy']));
    expect(within(rowOf('Ann First')).getByText('Duplicate ID')).toBeTruthy();
    expect(within(rowOf('Ann Second')).getByText('Duplicate ID')).toBeTruthy();
    expect(within(rowOf('Cy')).queryByText('Duplicate ID')).toBeNull();

    await fireEvent.click(within(rowOf('Ann Second')).getByRole('button', { name: 'Give New ID' }));
    await waitFor(() => expect(screen.queryByText('Duplicate ID')).toBeNull());
    const [first, second] = shell.stored();
    expect(first).toMatchObject({ id: 'a', name: 'Ann First' });
    expect(second.name).toBe('Ann Second');
    expect(second.id).not.toBe('a');
    expect(within(rowOf('Ann Second')).getByRole('button', { name: 'Edit' })).toBeTruthy();
  });

  it('deletes only the row asked for', async () => {
    const shell = fakeShell([rec({ name: 'Ann First' }), rec({ name: 'Ann Second' })]);
    render(BirthDataManagementForm);
    await waitFor(() => expect(rowNames()).toEqual(['Ann First', 'Ann Second']));
    await fireEvent.click(within(rowOf('Ann Second')).getByRole('button', { name: 'Delete' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Yes, Delete' }));
    await waitFor(() => expect(rowNames()).toEqual(['Ann First']));
    expect(shell.stored().map((r) => r.name)).toEqual(['Ann First']);
  });
});
