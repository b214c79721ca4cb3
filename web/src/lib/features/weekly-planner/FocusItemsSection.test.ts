// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { writable } from 'svelte/store';

const saves = vi.hoisted(() => [] as Array<(ok: boolean) => void>);
vi.mock('./focusItemsStore', () => ({
  MAX_TEXT_LENGTH: 500,
  focusItems: writable([]),
  focusItemsProblem: writable(null),
  addItem: vi.fn(() => new Promise<boolean>((resolve) => saves.push(resolve))),
  updateItem: vi.fn(),
  deleteItem: vi.fn(),
}));

import FocusItemsSection from './FocusItemsSection.svelte';

// The field lives in a frame of its own, named for it.
const newItemField = () =>
  (screen.getByTitle('New focus item') as HTMLIFrameElement).contentDocument!.querySelector('input')!;

afterEach(() => {
  cleanup();
  saves.length = 0;
});

describe('FocusItemsSection', () => {
  it('clears the field once an item is saved, but keeps what was typed while it saved', async () => {
    render(FocusItemsSection, { person: { id: 'ann', name: 'Ann' } });
    const field = newItemField();
    const cases: Array<[string, string, boolean, string]> = [
      // typed, typed during the save, saved, left in the field
      ['Job interview', '', true, ''],
      ['Move house', 'Call the bank', true, 'Call the bank'],
      ['Too early', '', false, 'Too early'],
    ];
    for (const [typed, meanwhile, saved, left] of cases) {
      await fireEvent.input(field, { target: { value: typed } });
      await fireEvent.keyDown(field, { key: 'Enter' });
      if (meanwhile) await fireEvent.input(field, { target: { value: meanwhile } });
      saves.shift()?.(saved);
      // Let the save's answer reach the field.
      await new Promise((settled) => setTimeout(settled, 0));
      await tick();
      expect(field.value).toBe(left);
    }
  });

  it("keeps each person's half-typed item when the page is left and while another person is shown", async () => {
    const ann = { id: 'ann-draft', name: 'Ann' };
    const bo = { id: 'bo-draft', name: 'Bo' };
    const field = () => newItemField();
    const shown = render(FocusItemsSection, { person: ann });
    await fireEvent.input(field(), { target: { value: 'Call the ba' } });
    shown.unmount();
    const again = render(FocusItemsSection, { person: ann });
    expect(field().value).toBe('Call the ba');
    await again.rerender({ person: bo });
    expect(field().value).toBe('');
    await fireEvent.input(field(), { target: { value: 'Pack' } });
    await again.rerender({ person: ann });
    expect(field().value).toBe('Call the ba');
    await again.rerender({ person: bo });
    expect(field().value).toBe('Pack');
  });
});
