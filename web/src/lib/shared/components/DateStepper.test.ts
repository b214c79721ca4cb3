// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { stepDays } from '$lib/features/weekly-planner/weekStep';
import DateStepper from './DateStepper.svelte';

afterEach(cleanup);

function setup(isLoading = false) {
  const chosen: string[] = [];
  let shown = '2024-03-10';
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

  it('leaves every date control usable while a report loads', async () => {
    setup(true);
    // "Today" is enabled: the day shown is not today.
    const buttons = ['Previous', 'Today', 'Next'].map((name) => screen.getByRole('button', { name }));
    for (const el of [screen.getByLabelText('Date'), ...buttons]) {
      expect((el as HTMLInputElement).disabled, el.textContent ?? 'field').toBe(false);
    }
  });
});
