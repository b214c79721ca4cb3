// The window shell's key-value store: one JSON file a store in the
// application data folder, shared by every page that opens it.
import { invoke } from './bridge';

export interface KeptValue {
  key: string;
  /** The item's place in the key's list, from 0; null when the key's whole value was kept. */
  index: number | null;
  /** The item's own "id" and "name" texts, or empty. */
  id: string;
  name: string;
  /** What the shell could not hold. */
  why: string;
}

export class Store {
  private constructor(
    private readonly rid: string,
    private readonly path: string,
  ) {}

  /** Opens (or creates) the store file `path` ("settings.json"). */
  static async load(path: string): Promise<Store> {
    return new Store(await invoke<string>('plugin:store|load', { path }), path);
  }

  /**
   * The name of the copy the shell kept of this file when it could not be
   * read (the store then started empty), or null when the file was read.
   */
  async keptAside(): Promise<string | null> {
    const name = await invoke<string | null>('plugin:store|kept_aside', { path: this.path });
    return typeof name === 'string' && name !== '' ? name : null;
  }

  /**
   * The values of a readable file that the shell could not hold and kept
   * aside with its copy (every other value was read): a list's item with
   * its place in the list, or a key's whole value.
   */
  async keptValues(): Promise<KeptValue[]> {
    const values = await invoke<KeptValue[] | null>('plugin:store|kept_values', { path: this.path });
    return Array.isArray(values) ? values : [];
  }

  /** The stored value, or undefined when the key holds nothing. */
  async get<T>(key: string): Promise<T | undefined> {
    const value = await invoke<T | null>('plugin:store|get', { rid: this.rid, key });
    return value === null ? undefined : value;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke<void>('plugin:store|set', { rid: this.rid, key, value });
  }

  delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { rid: this.rid, key });
  }

  /** Writes the whole file. */
  save(): Promise<void> {
    return invoke<void>('plugin:store|save', { rid: this.rid });
  }
}
