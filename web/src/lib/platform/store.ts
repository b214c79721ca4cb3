// The window shell's key-value store: one JSON file a store in the
// application data folder, shared by every page that opens it.
import { invoke } from './bridge';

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
