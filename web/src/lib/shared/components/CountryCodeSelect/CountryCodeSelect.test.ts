// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import CountryCodeSelect from './CountryCodeSelect.svelte';

afterEach(cleanup);

function controls() {
  return {
    code: screen.getByLabelText('Country Code') as HTMLInputElement,
    country: screen.getByRole('combobox') as HTMLSelectElement,
  };
}

describe('CountryCodeSelect', () => {
  it('shows the owner code and follows later owner changes', async () => {
    const { rerender } = render(CountryCodeSelect, { countryCode: 'FR' });
    const { code, country } = controls();
    expect(code.value).toBe('FR');
    expect(country.value).toBe('FR');
    await rerender({ countryCode: 'DE' });
    expect(code.value).toBe('DE');
    expect(country.value).toBe('DE');
  });

  it('lists the countries by name after the empty choice', () => {
    render(CountryCodeSelect, {});
    const names = [...controls().country.options].map((o) => o.textContent);
    expect(names[0]).toBe('Choose country...');
    expect(names).toHaveLength(250);
    expect(names.slice(1, 4)).toEqual(['Afghanistan', 'Åland Islands', 'Albania']);
    expect(screen.getByText('Country *')).toBeTruthy();
  });

  it('resolves a typed alias, keeping the text until the field is left', async () => {
    const onchange = vi.fn();
    const onblur = vi.fn();
    render(CountryCodeSelect, { onchange, onblur });
    const { code, country } = controls();

    await fireEvent.input(code, { target: { value: 'uk' } });
    expect(onchange).toHaveBeenLastCalledWith({
      countryCode: 'GB',
      isValid: true,
      validationState: 'valid',
      text: 'UK',
    });
    expect(country.value).toBe('GB');
    expect(code.value).toBe('uk');

    await fireEvent.blur(code);
    expect(code.value).toBe('UK');
    expect(onblur).toHaveBeenLastCalledWith({
      countryCode: 'GB',
      isValid: true,
      validationState: 'valid',
      text: 'UK',
    });
  });

  it.each([
    ['zz', 'Unknown country code', 'invalid'],
    ['z', null, 'incomplete'],
  ])('typing %j gives message %j', async (text, message, state) => {
    const onchange = vi.fn();
    render(CountryCodeSelect, { countryCode: 'FR', onchange });
    const { code, country } = controls();
    await fireEvent.input(code, { target: { value: text } });
    expect(onchange).toHaveBeenLastCalledWith({
      countryCode: '',
      isValid: false,
      validationState: state,
      text: text.toUpperCase(),
    });
    if (message) {
      expect(screen.getByRole('alert').textContent).toBe(message);
      expect(country.value).toBe('');
    } else {
      expect(screen.queryByRole('alert')).toBeNull();
      expect(country.value).toBe('FR'); // one letter leaves the list as it was
    }
  });

  it('asks for two letters when left with one, and shows the owner message instead when given', async () => {
    const onblur = vi.fn();
    const { rerender } = render(CountryCodeSelect, { onblur });
    const { code } = controls();
    await fireEvent.input(code, { target: { value: 'g' } });
    await fireEvent.blur(code);
    expect(onblur).toHaveBeenLastCalledWith({
      countryCode: '',
      isValid: false,
      validationState: 'invalid',
      text: 'G',
    });
    expect(screen.getByRole('alert').textContent).toBe('Enter a 2-letter country code');

    await rerender({ errorMessage: 'Country is required' });
    expect(screen.getByRole('alert').textContent).toBe('Country is required');
  });

  it('ignores owner changes while the user types, and takes them again after a choice', async () => {
    const onchange = vi.fn();
    const { rerender } = render(CountryCodeSelect, { countryCode: 'FR', onchange });
    const { code, country } = controls();

    await fireEvent.input(code, { target: { value: 'u' } });
    await rerender({ countryCode: 'IT' });
    expect(code.value).toBe('u');

    await fireEvent.change(country, { target: { value: 'JP' } });
    expect(code.value).toBe('JP');
    expect(onchange).toHaveBeenLastCalledWith({
      countryCode: 'JP',
      isValid: true,
      validationState: 'valid',
      text: 'JP',
    });
    await rerender({ countryCode: 'ES' });
    expect(code.value).toBe('ES');
    expect(country.value).toBe('ES');

    await fireEvent.change(country, { target: { value: '' } });
    expect(code.value).toBe('');
    expect(onchange).toHaveBeenLastCalledWith({
      countryCode: '',
      isValid: false,
      validationState: 'blank',
      text: '',
    });
  });
});
