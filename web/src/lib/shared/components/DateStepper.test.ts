// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { stepDays } from '$lib/features/weekly-planner/weekStep';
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

/** One key as a native date field sees it: the value changes between keydown and keyup. */
async function key(field: HTMLInputElement, k: string, value?: string) {
  await fireEvent.keyDown(field, { key: k });
  if (value !== undefined) await fireEvent.input(field, { target: { value } });
  await fireEvent.keyUp(field, { key: k });
}

describe('DateStepper', () => {
  it('takes a typed date on Enter or on leaving the field, never at a keystroke', async () => {
    const { field, chosen } = setup();
    field.focus();
    await key(field, '1', '2024-01-10');
    await key(field, '0', '2024-10-10');
    await key(field, '2', '2024-10-02');
    await key(field, '5', '2024-10-25');
    expect(chosen).toEqual([]);
    await key(field, 'Enter');
    expect(chosen).toEqual(['2024-10-25']);

    await key(field, '3', '2024-10-03');
    await fireEvent.blur(field);
    expect(chosen).toEqual(['2024-10-25', '2024-10-03']);
  });

  it('takes at once a date the arrows or the calendar set', async () => {
    const { field, chosen } = setup();
    await key(field, 'ArrowUp', '2024-03-11');
    expect(chosen).toEqual(['2024-03-11']);
    await fireEvent.input(field, { target: { value: '2024-05-01' } }); // a pick, no key
    expect(chosen).toEqual(['2024-03-11', '2024-05-01']);
    await fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(chosen.at(-1)).toBe('2024-05-02');
  });

  it('shows the date again when the field is left half typed', async () => {
    const { field, chosen } = setup();
    await key(field, 'Backspace', '');
    await fireEvent.blur(field);
    expect(chosen).toEqual([]);
    expect(field.value).toBe('2024-03-10');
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
    const { field } = setup(false, start);
    const [previous, next] = ['Previous', 'Next'].map((name) => screen.getByRole('button', { name }) as HTMLButtonElement);
    expect([previous.disabled, next.disabled]).toEqual([previousOff, nextOff]);
    expect([field.min, field.max]).toEqual(['1800-01-01', '2399-12-31']);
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
