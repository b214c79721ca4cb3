// Typing a number into a list of numbers. A list's own type-ahead matches
// text, and a repeated key moves on to the next entry starting with it:
// "1" then "1" in a list of hours lands on 10, not 11. Here the digits typed
// in a row name the number they spell.

/** Digits typed further apart than this start a new number. */
export const TYPED_RUN_MS = 1000;

/**
 * The number typed so far and the option it names, after `digit` follows
 * the run `run` in a list whose entries are `options` (numbers as text; an
 * entry that is no number, such as a placeholder, is never chosen). A digit
 * that cannot continue the run starts a new one; `value` is null while the
 * run names no entry ("0" in a list of hours).
 */
export function typedNumber(run: string, digit: string, options: readonly string[]): { run: string; value: string | null } {
  const numbers = options.filter((o) => /^\d+$/.test(o));
  const widest = Math.max(0, ...numbers.map((o) => o.length));
  const named = (digits: string) => numbers.find((o) => Number(o) === Number(digits)) ?? null;
  const longer = run + digit;
  if (run !== '' && longer.length <= widest && named(longer) !== null) return { run: longer, value: named(longer) };
  // A run that can still grow into an entry ("0" on the way to "05") is kept.
  const start = named(digit);
  return { run: digit, value: start };
}

/**
 * Svelte action for a `<select>` of numbers: digits typed choose the entry
 * they spell, and the list's `change` event follows as for any choice.
 */
export function numberTypeAhead(select: HTMLSelectElement): { destroy: () => void } {
  let run = '';
  let lastAt = 0;
  function onKeydown(e: KeyboardEvent): void {
    if (!/^\d$/.test(e.key) || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    const now = Date.now();
    if (now - lastAt > TYPED_RUN_MS) run = '';
    lastAt = now;
    const options = [...select.options].map((o) => o.value);
    const next = typedNumber(run, e.key, options);
    run = next.run;
    if (next.value === null || next.value === select.value) return;
    select.value = next.value;
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }
  select.addEventListener('keydown', onKeydown);
  return { destroy: () => select.removeEventListener('keydown', onKeydown) };
}
