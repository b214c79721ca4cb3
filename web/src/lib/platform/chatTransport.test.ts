import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from './testing/fakeShell';
import { cancelStream, cleanupListeners, setupStreamListeners, startStream, type ChatRequest } from './chatTransport';

afterEach(() => vi.restoreAllMocks());

describe('chat transport', () => {
  it('routes the three events of one conversation and stops at cleanup', async () => {
    const shell = installFakeShell();
    const onChunk = vi.fn();
    const onDone = vi.fn();
    const onError = vi.fn();
    const listeners = await setupStreamListeners('c-1', { onChunk, onDone, onError });

    shell.emit('llm:chunk:c-1', { content: 'Hello ', done: false });
    shell.emit('llm:chunk:c-2', { content: 'other', done: false });
    const usage = { prompt_tokens: 3, completion_tokens: 2, total_tokens: 5 };
    shell.emit('llm:done:c-1', usage);
    const error = { code: 'TIMEOUT', message: 'slow', details: null };
    shell.emit('llm:error:c-1', error);

    expect(onChunk.mock.calls).toEqual([['Hello ']]);
    expect(onDone).toHaveBeenCalledWith(usage);
    expect(onError).toHaveBeenCalledWith(error);

    cleanupListeners(listeners);
    shell.emit('llm:chunk:c-1', { content: 'late', done: true });
    shell.emit('llm:done:c-1', usage);
    expect(onChunk).toHaveBeenCalledTimes(1);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('drops the subscriptions already made when a later one fails', async () => {
    const unlisten = vi.fn();
    let n = 0;
    (globalThis as unknown as { window: unknown }).window = {
      __NIMBREL__: {
        invoke: vi.fn(),
        listen: vi.fn(async () => {
          if (++n === 3) throw 'event system gone';
          return n;
        }),
        unlisten,
      },
    };
    const noop = () => {};
    await expect(setupStreamListeners('c-1', { onChunk: noop, onDone: noop, onError: noop })).rejects.toBe(
      'event system gone',
    );
    expect(unlisten.mock.calls).toEqual([[1], [2]]);
  });

  it('wraps the commands in the argument objects the native side reads', async () => {
    const shell = installFakeShell({ commands: { start_chat: null, cancel_chat: null } });
    const request: ChatRequest = {
      conversation_id: 'c-1',
      messages: [{ role: 'system', content: '' }],
      model: 'openai/gpt-5.2',
      temperature: 0.7,
      max_tokens: 32768,
    };
    await startStream(request);
    await cancelStream('c-1');
    expect(shell.calls('start_chat')).toEqual([{ request }]);
    expect(shell.calls('cancel_chat')).toEqual([{ conversationId: 'c-1' }]);
  });
});
