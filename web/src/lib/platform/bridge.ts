// The only module that touches the window shell's globals. `invoke` calls a
// native command by name with one argument object and resolves with its
// JSON result, or rejects with the command's error text.

interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __NIMBREL__?: ShellBridge;
  }
}

function shell(): ShellBridge {
  const bridge = window.__NIMBREL__;
  if (!bridge) throw new Error('The Nimbrel window shell is not available');
  return bridge;
}

export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return shell().invoke(command, args) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return shell()
    .listen(event, (p) => handler(p as T))
    .then((id) => () => shell().unlisten(id));
}
