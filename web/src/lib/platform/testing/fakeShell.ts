// A window shell for unit tests: the key-value store plugin over files held in
// memory, plus whatever native commands a test hands in. It answers the way
// the real shell does: a store is opened by file name and that name is its id,
// values come back as copies (they cross a process boundary in the app), and a
// failing command rejects with plain text, not an Error.
import { vi } from 'vitest';

export type Args = Record<string, unknown>;
export type StoreFile = Record<string, unknown>;
export type CommandHandler = (args: Args) => unknown;

export interface FakeShellOptions {
  /** The store files as they are on disk before the test, by file name. */
  files?: Record<string, StoreFile>;
  /** Files the shell could not read, each with the name of the copy it kept aside. */
  keptAside?: Record<string, string>;
  /** Values of readable files the shell kept aside, by file name (as `plugin:store|kept_values` answers). */
  keptValues?: Record<string, unknown[]>;
  /** Opening any store file rejects with this text. */
  openError?: string;
  /** Commands that reject, each with the text the shell sends back. */
  fail?: Record<string, string>;
  /** Further commands: a handler given the call's arguments, or a fixed answer. */
  commands?: Record<string, CommandHandler | unknown>;
}

export interface FakeShell {
  /** The files in memory, by name; a set shows here at once, unsaved. */
  files: Record<string, StoreFile>;
  /** One file in memory (an empty one from now on if it does not exist yet). */
  file(name: string): StoreFile;
  /** A copy of the file at each save, in order, for every file saved. */
  saved: StoreFile[];
  /** What a file holds on disk: its last save, or what it started with. */
  onDisk(name: string): StoreFile;
  invoke: ReturnType<typeof vi.fn<(command: string, args?: Args) => Promise<unknown>>>;
  /** The argument objects of every call of `command`, in order. */
  calls(command: string): Args[];
  /** Delivers an event to the handlers listening for it. */
  emit(event: string, payload: unknown): void;
}

export function installFakeShell(opts: FakeShellOptions = {}): FakeShell {
  const files: Record<string, StoreFile> = structuredClone(opts.files ?? {});
  const disk = new Map<string, StoreFile>(Object.entries(structuredClone(files)));
  const saved: StoreFile[] = [];
  const file = (name: string): StoreFile => (files[name] ??= {});

  const invoke = vi.fn(async (command: string, args: Args = {}): Promise<unknown> => {
    const failure = opts.fail?.[command];
    if (failure !== undefined) throw failure;
    const key = args.key as string;
    switch (command) {
      case 'plugin:store|load':
        if (opts.openError !== undefined) throw opts.openError;
        file(args.path as string);
        return args.path;
      case 'plugin:store|get': {
        const data = file(args.rid as string);
        return key in data ? structuredClone(data[key]) : null;
      }
      case 'plugin:store|set':
        file(args.rid as string)[key] = structuredClone(args.value);
        return null;
      case 'plugin:store|delete': {
        const data = file(args.rid as string);
        const had = key in data;
        delete data[key];
        return had;
      }
      case 'plugin:store|kept_aside':
        return opts.keptAside?.[args.path as string] ?? null;
      case 'plugin:store|kept_values':
        return structuredClone(opts.keptValues?.[args.path as string] ?? []);
      case 'plugin:store|save': {
        const snapshot = structuredClone(file(args.rid as string));
        disk.set(args.rid as string, snapshot);
        saved.push(structuredClone(snapshot));
        return null;
      }
    }
    if (!opts.commands || !Object.hasOwn(opts.commands, command)) throw `unexpected command ${command}`;
    const handler = opts.commands[command];
    return typeof handler === 'function' ? (handler as CommandHandler)(args) : handler;
  });

  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const listen = vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    const id = nextId++;
    listeners.set(id, { event, handler });
    return id;
  });
  const unlisten = vi.fn((id: number) => {
    listeners.delete(id);
  });

  const bridge = { invoke, listen, unlisten };
  // A DOM test keeps its window and gets the shell on it; elsewhere the
  // window is only the shell's global.
  if (typeof document !== 'undefined') window.__NIMBREL__ = bridge;
  else (globalThis as unknown as { window: unknown }).window = { __NIMBREL__: bridge };

  return {
    files,
    file,
    saved,
    onDisk: (name) => structuredClone(disk.get(name) ?? {}),
    invoke,
    calls: (command) => invoke.mock.calls.filter(([c]) => c === command).map(([, a]) => a ?? {}),
    emit: (event, payload) => {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
    },
  };
}
