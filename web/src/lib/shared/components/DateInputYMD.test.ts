// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import DateInputYMD from './DateInputYMD.svelte';

afterEach(cleanup);

function fields() {
  return {
    year: screen.getByPlaceholderText('YYYY') as HTMLInputElement,
    month: screen.getByPlaceholderText('MM') as HTMLInputElement,
    day: screen.getByPlaceholderText('DD') as HTMLInputElement,
  };
}

async function type(el: HTMLInputElement, text: string) {
  el.focus();
  await fireEvent.input(el, { target: { value: text } });
}

describe('DateInputYMD', () => {
  it('fills the fields from a value and confirms the date', async () => {
    const { rerender } = render(DateInputYMD, { value: '2000-01-02' });
    await rerender({ value: '2024-03-05' });
    const { year, month, day } = fields();
    expect([year.value, month.value, day.value]).toEqual(['2024', '03', '05']);
    expect(screen.getByText('You typed: Mar 5, 2024')).toBeTruthy();
    expect(screen.getByText("Int'l format: 2024-03-05")).toBeTruthy();
    expect(year.className).toContain('success');

    await rerender({ value: 'not a date' });
    expect(year.value).toBe('2024');
    await rerender({ value: '' });
    expect([year.value, month.value, day.value]).toEqual(['', '', '']);
  });

  it('sends the date as it is typed, moving the focus along', async () => {
    const onchange = vi.fn();
    render(DateInputYMD, { onchange });
    const { year, month, day } = fields();

    await type(year, '1990');
    expect(document.activeElement).toBe(month);
    await type(month, '3');
    expect(document.activeElement).toBe(day);
    expect(month.value).toBe('03'); // padded as the focus left it
    await type(day, '5'); // 4-9 finishes the day; the focus stays for the Tab to the next field
    expect(document.activeElement).toBe(day);
    await fireEvent.blur(day);
    expect(day.value).toBe('05');

    expect(onchange).toHaveBeenLastCalledWith({ value: '1990-03-05' });
    expect(screen.getByText('You typed: Mar 5, 1990')).toBeTruthy();
  });

  it('swallows the first Tab in a field the focus moved into by itself, and only that one', async () => {
    const onblur = vi.fn();
    render(DateInputYMD, { onblur });
    const { year, month, day } = fields();
    const tab = (el: HTMLElement, shiftKey = false) => fireEvent.keyDown(el, { key: 'Tab', shiftKey });

    await type(year, '1983');
    expect(document.activeElement).toBe(month);
    expect(await tab(month)).toBe(false); // prevented: the Tab after a full year lands in the month
    expect(await tab(month)).toBe(true); // a second Tab is the user's own
    await type(month, '02');
    expect(document.activeElement).toBe(day);
    await fireEvent.keyDown(day, { key: '1' });
    expect(await tab(day)).toBe(true); // a key typed in between: the Tab moves on
    await type(year, '1984');
    expect(await tab(month, true)).toBe(true); // Shift+Tab goes back as usual

    // Moving among the three fields is not leaving the date.
    await fireEvent.blur(year, { relatedTarget: month });
    expect(onblur).not.toHaveBeenCalled();
    await fireEvent.blur(day, { relatedTarget: null });
    expect(onblur).toHaveBeenCalledTimes(1);
  });

  it('empties the value when the date breaks, keeping what was typed', async () => {
    const onchange = vi.fn();
    const onblur = vi.fn();
    render(DateInputYMD, { value: '2024-02-10', onchange, onblur });
    const { year, month, day } = fields();

    await type(year, '1799');
    expect(onchange).toHaveBeenLastCalledWith({ value: '' });
    expect(year.value).toBe('1799');
    expect(month.value).toBe('02');
    expect(year.className).toContain('error');
    expect(day.className).not.toContain('error');
    expect(screen.queryByText(/You typed:/)).toBeNull();

    await type(year, '85');
    onblur.mockClear();
    await fireEvent.blur(year);
    expect(year.value).toBe('1985');
    expect(onblur).toHaveBeenCalledTimes(1);
    expect(onchange).toHaveBeenLastCalledWith({ value: '1985-02-10' });
  });

  it('keeps a day the month lacks as typed, refusing the date, and steps back on backspace in an empty field', async () => {
    const onchange = vi.fn();
    render(DateInputYMD, { value: '2023-02-01', onchange });
    const { year, month, day } = fields();
    await type(day, '31');
    await fireEvent.blur(day);
    expect([year.value, month.value, day.value]).toEqual(['2023', '02', '31']);
    expect(onchange).toHaveBeenLastCalledWith({ value: '' });
    expect(day.className).toContain('error');
    expect(month.className).not.toContain('error');
    expect(screen.queryByText(/You typed:/)).toBeNull();

    await type(day, '');
    await fireEvent.keyDown(day, { key: 'Backspace' });
    expect(document.activeElement).toBe(month);
    expect(month.selectionStart).toBe(2);
  });

  it('shows the owner error on every field', () => {
    render(DateInputYMD, { value: '2024-03-05', hasError: true });
    for (const el of Object.values(fields())) expect(el.className).toContain('error');
  });
});
