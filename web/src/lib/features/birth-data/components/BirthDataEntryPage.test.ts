// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';

const goto = vi.hoisted(() => vi.fn(async () => {}));
vi.mock('$app/navigation', () => ({ goto }));
vi.mock('./BirthDataEntryForm.svelte', async () => await import('./testing/SavingFormStub.svelte'));

import BirthDataEntryPage from './BirthDataEntryPage.svelte';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('BirthDataEntryPage after a save', () => {
  it('brings the scrolled page column back to its top and shows the panel', async () => {
    // The frame's column, not the window, is what scrolls.
    vi.stubGlobal('scrollTo', vi.fn());
    const column = document.createElement('div');
    document.body.appendChild(column);
    render(BirthDataEntryPage, { target: column });
    column.scrollTop = 2400;

    await fireEvent.click(screen.getByRole('button', { name: 'Stub Save' }));

    expect(await screen.findByText("Nora's birth data saved!")).toBeTruthy();
    expect(column.scrollTop).toBe(0);
    await fireEvent.click(screen.getByRole('button', { name: 'Enter Another Person for Relationship Insights' }));
    expect(screen.getByRole('button', { name: 'Stub Save' })).toBeTruthy();
    column.remove();
  });
});
