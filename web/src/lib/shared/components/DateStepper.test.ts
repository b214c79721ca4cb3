// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { addDays as stepDays } from '$lib/shared/utils/calendar';
import DateStepper from './DateStepper.svelte';

afterEach(cleanup);

function setup(isLoading = false, start = '2024-03-10') {
  const chosen: string[] = [];
  let shown = start;
  // Accessors stand for the owner's binding.
  render(DateStepper, {
    get selectedDate() {
      return shown;
    },
    set selectedDate(v: string) {
      shown = v;
      chosen.push(v);
    },
    isLoading,
    currentLabel: 'Today',
    stepDate: (d: string, dir: -1 | 1) => stepDays(d, dir),
  });
  const field = screen.getByLabelText('Date') as HTMLInputElement;
  return { field, chosen };
}

/** Types `text` over the field's content, as a user does after focusing it. */
async function type(field: HTMLInputElement, text: string) {
  await fireEvent.focus(field);
  await fireEvent.input(field, { target: { value: text } });
}

const problem = () => screen.queryByRole('alert')?.textContent ?? null;

describe('DateStepper', () => {
  it('takes a day typed in the order shown on Enter or on leaving the field, never at a keystroke', async () => {
    const { field, chosen } = setup();
    expect(field.value).toBe('03/10/2024');
    for (const partial of ['0', '03', '0320', '032020', '0320202']) {
      await type(field, partial);
      expect(chosen).toEqual([]);
    }
    await type(field, '03202027');
    expect(chosen).toEqual([]);
    field.focus();
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(chosen).toEqual(['2027-03-20']);
    expect(field.value).toBe('03/20/2027');
    // Still in the field, the day taken is selected: the next one typed replaces it.
    await waitFor(() => expect([field.selectionStart, field.selectionEnd]).toEqual([0, 10]));

    await type(field, '3-21-2027');
    await fireEvent.blur(field);
    expect(chosen).toEqual(['2027-03-20', '2027-03-21']);
    expect(field.value).toBe('03/21/2027');
    expect(problem()).toBeNull();
  });

  it.each([
    ['02/30/2027', 'February 2027 has 28 days'],
    ['0320', 'Type the whole date as MM/DD/YYYY, for example 03/20/2027'],
    ['01/01/2400', 'Year must be between 1800 and 2399'],
  ])('keeps %j with the reason and the day shown', async (typed, reason) => {
    const { field, chosen } = setup();
    await type(field, typed);
    await fireEvent.keyDown(field, { key: 'Enter' });
    await fireEvent.blur(field);
    expect(chosen).toEqual([]);
    expect(field.value).toBe(typed);
    expect(problem()).toBe(reason);
    expect(field.getAttribute('aria-invalid')).toBe('true');
    // A day typed right clears the reason.
    await type(field, '03/11/2024');
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(chosen).toEqual(['2024-03-11']);
    expect(problem()).toBeNull();
  });

  it('shows the day again when the field is left empty', async () => {
    const { field, chosen } = setup();
    await type(field, '');
    await fireEvent.blur(field);
    expect(chosen).toEqual([]);
    expect(field.value).toBe('03/10/2024');
    expect(problem()).toBeNull();
  });

  it('takes at once a day the arrow keys, the calendar or the buttons set', async () => {
    const { field, chosen } = setup();
    await fireEvent.keyDown(field, { key: 'ArrowUp' });
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(chosen).toEqual(['2024-03-11', '2024-03-10', '2024-03-09']);
    // The arrows move on from a day typed and not yet taken.
    await type(field, '12/31/2024');
    await fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(chosen.at(-1)).toBe('2025-01-01');

    // The calendar opens on the month shown and keeps the focus in the field.
    field.focus();
    await fireEvent.click(screen.getByRole('button', { name: 'Calendar' }));
    expect(screen.getByRole('dialog', { name: 'Calendar' }).textContent).toContain('January 2025');
    expect(document.activeElement).toBe(field);
    await fireEvent.click(screen.getByRole('button', { name: 'Previous month' }));
    await fireEvent.click(screen.getByRole('button', { name: 'December 24, 2024' }));
    expect(chosen.at(-1)).toBe('2024-12-24');
    expect(field.value).toBe('12/24/2024');
    expect(screen.queryByRole('dialog')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(chosen.at(-1)).toBe('2024-12-25');
  });

  // The ends of the years the reports accept: a step never leaves them, and
  // the calendar offers only their days.
  it.each([
    ['1800-01-01', true, false],
    ['1800-01-02', false, false],
    ['2399-12-30', false, false],
    ['2399-12-31', false, true],
    // Outside the range (a typed date), the step back towards it stays.
    ['2400-06-01', false, true],
  ])('on %s Previous is disabled: %s, Next: %s', async (start, previousOff, nextOff) => {
    const { field, chosen } = setup(false, start);
    const [previous, next] = ['Previous', 'Next'].map((name) => screen.getByRole('button', { name }) as HTMLButtonElement);
    expect([previous.disabled, next.disabled]).toEqual([previousOff, nextOff]);
    // Nor does an arrow key step out of the range.
    await fireEvent.keyDown(field, { key: previousOff ? 'ArrowDown' : nextOff ? 'ArrowUp' : 'Tab' });
    expect(chosen).toEqual([]);
  });

  it('offers in the calendar only the days of the range', async () => {
    setup(false, '1800-01-15');
    await fireEvent.click(screen.getByRole('button', { name: 'Calendar' }));
    const day = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
    expect(day('January 1, 1800').disabled).toBe(false);
    expect((screen.getByRole('button', { name: 'Previous month' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    [1, 1800, 1, true, false],
    [3, 1800, 3, true, false],
    [4, 1800, 3, false, false],
    [10, 2399, 3, false, true],
    [9, 2399, 3, false, false],
    [12, 2399, 1, false, true],
  ])('in the month bar at %i/%i stepping %i months, Previous is disabled: %s, Next: %s', (month, year, step, previousOff, nextOff) => {
    render(DateStepper, { selectedMonth: month, selectedYear: year, monthStep: step });
    const [previous, next] = ['Previous', 'Next'].map((name) => screen.getByRole('button', { name }) as HTMLButtonElement);
    expect([previous.disabled, next.disabled]).toEqual([previousOff, nextOff]);
    const yearField = screen.getByLabelText('Year') as HTMLInputElement;
    expect([yearField.min, yearField.max]).toEqual(['1800', '2399']);
  });

  it('leaves every date control usable while a report loads', async () => {
    setup(true);
    // "Today" is enabled: the day shown is not today.
    const buttons = ['Previous', 'Today', 'Next'].map((name) => screen.getByRole('button', { name }));
    for (const el of [screen.getByLabelText('Date'), ...buttons]) {
      expect((el as HTMLInputElement).disabled, el.textContent ?? 'field').toBe(false);
    }
  });
});
