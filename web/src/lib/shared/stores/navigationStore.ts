// The path of the current address, for components that only care about the
// path and should not re-run when the query or hash changes.
import { derived, readable, type Readable } from 'svelte/store';
import { page } from '$app/stores';

/** Passes on a value only when it differs (===) from the last one passed on. */
export function distinctUntilChanged<T>(source: Readable<T>): Readable<T> {
  let latest: T;
  return readable<T>(undefined as T, (set) => {
    let seen = false;
    return source.subscribe((value) => {
      if (seen && value === latest) return;
      seen = true;
      latest = value;
      set(value);
    });
  });
}

export const currentPath: Readable<string> = distinctUntilChanged(derived(page, ($page) => $page.url.pathname));
