import { describe, expect, it, vi } from 'vitest';
import { writable } from 'svelte/store';

// The router's page store, as a plain store whose object changes on every
// navigation, also when only the query or hash does.
const page = vi.hoisted(() => ({ store: null as null | import('svelte/store').Writable<{ url: URL }> }));
vi.mock('$app/stores', async () => {
  const { writable: w } = await import('svelte/store');
  page.store = w({ url: new URL('http://127.0.0.1/') });
  return { page: page.store };
});

const { currentPath, distinctUntilChanged } = await import('./navigationStore');

describe('distinctUntilChanged', () => {
  it('passes on a value only when it changes, to every subscriber', () => {
    const source = writable({ path: '/' });
    const paths = { subscribe: (run: (v: string) => void) => source.subscribe((v) => run(v.path)) };
    const distinct = distinctUntilChanged(paths);
    const seen: string[] = [];
    const stop = distinct.subscribe((p) => seen.push(p));
    for (const path of ['/', '/daily-planner', '/daily-planner', '/', '/']) source.set({ path });
    expect(seen).toEqual(['/', '/daily-planner', '/']);

    const late: string[] = [];
    const stopLate = distinct.subscribe((p) => late.push(p));
    expect(late).toEqual(['/']);
    stop();
    stopLate();
  });
});

describe('currentPath', () => {
  it('follows the path and ignores query and hash changes', () => {
    const seen: string[] = [];
    const stop = currentPath.subscribe((p) => seen.push(p));
    for (const url of ['/personality', '/personality?x=1', '/personality#top', '/settings']) {
      page.store!.set({ url: new URL(url, 'http://127.0.0.1') });
    }
    expect(seen).toEqual(['/', '/personality', '/settings']);
    stop();
  });
});
