// The shell marks the start page's root element with what it knows of the
// first screen (data-start="first-run help"), and the page's static copy of
// that screen paints from the marks before any code runs (see app.html).

const ATTRIBUTE = 'data-start';

function marks(): string[] {
  if (typeof document === 'undefined') return [];
  return (document.documentElement.getAttribute(ATTRIBUTE) ?? '').split(/\s+/).filter(Boolean);
}

/** Whether the shell found no people file when it served this page. */
export function firstRunMarked(): boolean {
  return marks().includes('first-run');
}

/** Drops the first-run mark once the people store has answered for itself. */
export function spendFirstRunMark(): void {
  const rest = marks().filter((m) => m !== 'first-run');
  if (rest.length > 0) document.documentElement.setAttribute(ATTRIBUTE, rest.join(' '));
  else document.documentElement.removeAttribute(ATTRIBUTE);
}
