import { describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './bridge';

describe('bridge', () => {
  it('passes the command and arguments to the shell and returns its answer', async () => {
    const shell = { invoke: vi.fn().mockResolvedValue('healthy'), listen: vi.fn(), unlisten: vi.fn() };
    (globalThis as unknown as { window: Window }).window = { __NIMBREL__: shell } as unknown as Window;
    await expect(invoke('health_check')).resolves.toBe('healthy');
    expect(shell.invoke).toHaveBeenCalledWith('health_check', {});
  });

  it('fails clearly outside the window shell', () => {
    (globalThis as unknown as { window: Window }).window = {} as Window;
    expect(() => invoke('health_check')).toThrow('The Nimbrel window shell is not available');
  });

  it('returns an unsubscribe function for events', async () => {
    const shell = { invoke: vi.fn(), listen: vi.fn().mockResolvedValue(7), unlisten: vi.fn() };
    (globalThis as unknown as { window: Window }).window = { __NIMBREL__: shell } as unknown as Window;
    const stop = await listen('llm:done:1', () => {});
    stop();
    expect(shell.unlisten).toHaveBeenCalledWith(7);
  });
});
