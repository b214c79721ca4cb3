import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, type StoreFile } from '$lib/platform/testing/fakeShell';
import type { FocusItem } from './focusItemsService';

const FILE = 'focus_items.json';
const ann = { id: 'a1', name: 'Ann', date: '1990-07-04', time: '14:30' };
const bob = { id: 'b2', name: 'Bob', date: '1985-01-02', time: '08:00' };

const item = (id: string, text: string): FocusItem => ({
  id, text, createdAt: '2024-01-08T09:30:00.000Z', updatedAt: '2024-01-08T09:30:00.000Z',
});
const entry = (personId: string, items: FocusItem[]) => ({ personId, items, version: 1, updatedAt: '2024-01-08T09:30:00.000Z' });

// The store keeps its list and file handle for the page's life: every case
// starts from fresh modules, as a fresh page would.
async function setup(file: StoreFile = {}, keptAside?: string) {
  vi.resetModules();
  const fake = installFakeShell({ files: { [FILE]: file }, keptAside: keptAside ? { [FILE]: keptAside } : undefined });
  const store = await import('./focusItemsStore');
  return { fake, store, list: () => get(store.focusItems).map((i) => i.text) };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2024-03-10T12:00:00.000Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('focus items', () => {
  it('keeps a list per person in focus_items.json and edits it in place', async () => {
    const { fake, store, list } = await setup({ byPerson: { b2: entry('b2', [item('x', 'Pay rent')]) } });
    await store.loadForPerson(ann);
    expect(list()).toEqual([]);
    expect(await store.addItem('  Call the bank  ')).toBe(true);
    expect(await store.addItem('Job interview')).toBe(true);
    const [first] = get(store.focusItems);
    expect(first).toEqual({
      id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      text: 'Call the bank', createdAt: '2024-03-10T12:00:00.000Z', updatedAt: '2024-03-10T12:00:00.000Z',
    });
    expect(fake.onDisk(FILE).byPerson).toEqual({
      b2: entry('b2', [item('x', 'Pay rent')]),
      a1: { personId: 'a1', items: get(store.focusItems), version: 1, updatedAt: '2024-03-10T12:00:00.000Z' },
    });

    vi.setSystemTime(new Date('2024-03-11T08:00:00.000Z'));
    expect(await store.updateItem(first.id, ' Call the bank twice ')).toBe(true);
    expect(await store.updateItem('no-such-id', 'x')).toBe(false);
    expect(get(store.focusItems)[0]).toEqual({ ...first, text: 'Call the bank twice', updatedAt: '2024-03-11T08:00:00.000Z' });

    // Another person shows their own list; coming back shows the first one's, as saved.
    await store.loadForPerson(bob);
    expect(list()).toEqual(['Pay rent']);
    expect(store.getCurrentPersonId()).toBe('b2');
    await store.loadForPerson(ann);
    expect(list()).toEqual(['Call the bank twice', 'Job interview']);

    await store.deleteItem(first.id);
    expect((fake.onDisk(FILE).byPerson as Record<string, { items: FocusItem[] }>).a1.items.map((i) => i.text)).toEqual([
      'Job interview',
    ]);
    await store.clearAll();
    expect(list()).toEqual([]);
    expect(fake.onDisk(FILE).byPerson).toEqual({ b2: entry('b2', [item('x', 'Pay rent')]) });
  });

  it.each([
    ['only spaces', '   '],
    ['501 characters after trimming', ` ${'x'.repeat(501)} `],
    ['no text', 42],
  ])('refuses %s', async (_, text) => {
    const { fake, store, list } = await setup();
    await store.loadForPerson(ann);
    expect(await store.addItem(text)).toBe(false);
    expect(list()).toEqual([]);
    expect(fake.saved).toEqual([]);
    expect(await store.addItem('x'.repeat(500))).toBe(true);
  });

  it('edits nothing with no person selected', async () => {
    const { fake, store } = await setup();
    await store.loadForPerson(null);
    expect(await store.addItem('Call the bank')).toBe(false);
    expect(store.getCurrentPersonId()).toBeNull();
    expect(fake.saved).toEqual([]);
  });

  it('keys a record without an id by name, date and time, so a renamed one starts empty', async () => {
    const { fake, store, list } = await setup();
    const noId = { name: 'Cy', date: '2001-02-03', time: '04:05' };
    await store.loadForPerson(noId);
    await store.addItem('Move house');
    expect(Object.keys(fake.onDisk(FILE).byPerson as object)).toEqual(['Cy-2001-02-03-04:05']);
    await store.loadForPerson({ ...noId, name: 'Cyd' });
    expect(list()).toEqual([]);
  });

  it.each([
    ['"byPerson" is a list', { byPerson: [entry('a1', [item('1', 'Old')])] }, '"byPerson" is not an object'],
    ['"byPerson" is a text', { byPerson: 'a1: Old' }, '"byPerson" is not an object'],
    ["the person's entry is a text", { byPerson: { a1: 'Old' } }, 'the entry of "a1" is not an object'],
    ["the person's items are no list", { byPerson: { a1: { ...entry('a1', []), items: { 0: 'Old' } } } }, 'the items of "a1" are not a list of focus items'],
    ['an item lacks its text', { byPerson: { a1: entry('a1', [{ id: '1' } as FocusItem]) } }, 'the items of "a1" are not a list of focus items'],
  ])('leaves a file where %s unchanged and reports it', async (_, file, detail) => {
    const { fake, store, list } = await setup(file);
    await store.loadForPerson(ann);
    expect(list()).toEqual([]);
    const message = `The focus items in focus_items.json are unreadable (${detail}); the file was left unchanged`;
    expect(get(store.focusItemsProblem)).toBe(message);

    // The item is kept for the page's life, but the file is not written over.
    expect(await store.addItem('Call the bank')).toBe(true);
    expect(list()).toEqual(['Call the bank']);
    expect(fake.saved).toEqual([]);
    expect(fake.files[FILE]).toEqual(file);
    expect(get(store.focusItemsProblem)).toBe(message);
  });

  it('reports a file the shell could not parse and kept aside', async () => {
    const { store, list } = await setup({}, 'focus_items.json.corrupt-1');
    await store.loadForPerson(ann);
    expect(list()).toEqual([]);
    expect(get(store.focusItemsProblem)).toBe(
      'focus_items.json could not be read; it was kept as focus_items.json.corrupt-1 and a new one started',
    );
  });

  it('drops a load that ends after another person was chosen, and refuses edits until a list is read', async () => {
    const { fake, store, list } = await setup({
      byPerson: { a1: entry('a1', [item('1', 'Ann item')]), b2: entry('b2', [item('2', 'Bob item')]) },
    });
    const real = fake.invoke.getMockImplementation()!;
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    let holdNext = true;
    fake.invoke.mockImplementation(async (command, args) => {
      if (command === 'plugin:store|get' && holdNext) {
        holdNext = false;
        await held;
      }
      return real(command, args);
    });

    const annLoad = store.loadForPerson(ann);
    await vi.waitFor(() => expect(holdNext).toBe(false));
    expect(await store.addItem('Too early')).toBe(false);
    await store.loadForPerson(bob);
    release();
    await annLoad;
    expect(list()).toEqual(['Bob item']);
    expect(store.getCurrentPersonId()).toBe('b2');
    expect(fake.saved).toEqual([]);
  });
});

describe('createFocusItemsOutputSection', () => {
  it("ends the prompt section with the numbered items after the four lines naming the person", async () => {
    const { store } = await setup({ byPerson: { a1: entry('a1', [item('1', 'Job interview'), item('2', 'Move house')]) } });
    const section = store.createFocusItemsOutputSection('Ann');
    expect(get(section)).toBe('');
    await store.loadForPerson(ann);
    expect(get(section)).toBe(
      '\nHere are current concerns, tasks, and goals for Ann. Recommend\n' +
        'optimal days and times (and advise about sub-optimal times) for these\n' +
        'personal priorities and objectives. Consider how astrological influences\n' +
        'may support or hinder these specific areas of focus.\n' +
        '\n1. Job interview\n2. Move house',
    );
    expect(get(store.createFocusItemsOutputSection('')).split('\n')[1]).toContain('goals for this person.');
    // A name with an override cannot reverse the sentence after it.
    expect(get(store.createFocusItemsOutputSection('Ann \u202Eevil')).split('\n')[1]).toBe(
      'Here are current concerns, tasks, and goals for \u2068Ann \u202Eevil\u202C\u2069. Recommend',
    );
  });
});
