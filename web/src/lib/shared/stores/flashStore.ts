// The flag that briefly highlights the copied report after a copy.
import { writable, type Readable } from 'svelte/store';

const flag = writable(false);

export const flashStore: Readable<boolean> & { flash(ms?: number): void } = {
  subscribe: flag.subscribe,
  /**
   * Raises the flag for `ms` milliseconds. Each flash keeps its own timer, so
   * a second flash does not extend the first: the flag falls when the first
   * timer ends and again when the second does.
   */
  flash(ms = 500) {
    flag.set(true);
    setTimeout(() => flag.set(false), ms);
  },
};
