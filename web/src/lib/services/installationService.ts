// The installation identifier: a random version 4 UUID naming this
// installation in usage events. The native file is the source of truth;
// the key "metering.installationId" of "settings.json" mirrors it.
import { invoke } from '$lib/platform/bridge';
import { Store } from '$lib/platform/store';

const STORE_FILE = 'settings.json';
const KEY = 'metering.installationId';

let cached = '';
let pending: Promise<string> | null = null;

/** A version 4 UUID from the page's pseudo-random generator. */
export function generateInstallationId(): string {
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = Math.floor(Math.random() * 16);
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

const FORM = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/**
 * Whether a stored value is an installation identifier: a version 4 UUID in
 * lower case. Anything else (cut short, padded, far too long) counts as none.
 */
export function isInstallationId(value: unknown): value is string {
  return typeof value === 'string' && FORM.test(value);
}

async function readNativeFile(): Promise<string> {
  try {
    const id = await invoke<string | null>('get_persistent_id');
    return isInstallationId(id) ? id : '';
  } catch (e) {
    console.warn('Could not read the installation identifier file:', e);
    return '';
  }
}

async function writeNativeFile(id: string): Promise<void> {
  try {
    await invoke<null>('set_persistent_id', { id });
  } catch (e) {
    console.warn('Could not write the installation identifier file:', e);
  }
}

async function lookup(): Promise<string> {
  try {
    const fromFile = await readNativeFile();
    if (fromFile) {
      cached = fromFile;
      try {
        const store = await Store.load(STORE_FILE);
        if ((await store.get<string>(KEY)) !== fromFile) {
          await store.set(KEY, fromFile);
          await store.save();
        }
      } catch (e) {
        console.warn('Could not mirror the installation identifier:', e);
      }
      return cached;
    }
    const store = await Store.load(STORE_FILE);
    const fromStore = await store.get<string>(KEY);
    if (isInstallationId(fromStore)) {
      cached = fromStore;
      await writeNativeFile(fromStore);
      return cached;
    }
    const fresh = generateInstallationId();
    await writeNativeFile(fresh);
    await store.set(KEY, fresh);
    await store.save();
    cached = fresh;
    return cached;
  } catch (e) {
    console.error('Could not look up the installation identifier:', e);
    if (!cached) cached = generateInstallationId();
    return cached;
  } finally {
    pending = null;
  }
}

/** The installation identifier; never fails, and overlapping calls share one lookup. */
export function getInstallationId(): Promise<string> {
  if (cached) return Promise.resolve(cached);
  if (!pending) pending = lookup();
  return pending;
}

/** Forgets the cached identifier (tests). */
export function resetInstallationIdForTests(): void {
  cached = '';
  pending = null;
}
