import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/platform/testing/fakeShell';
import { testEngineConnection, UNREACHABLE_MESSAGE } from './engineConnection';

function engine(reply: unknown): FakeShell {
  return installFakeShell({ commands: { 'plugin:http|fetch': reply } });
}

beforeEach(() => vi.stubEnv('VITE_REMOTE_ENGINE_ORIGIN', 'http://127.0.0.1:9/'));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

describe('testEngineConnection', () => {
  it('asks the remote engine origin for /health with a GET', async () => {
    const fake = engine({ status: 200, ok: true, body: 'ok' });
    await testEngineConnection();
    expect(fake.calls('plugin:http|fetch')).toEqual([{ url: 'http://127.0.0.1:9/health', method: 'GET' }]);
  });

  it.each([
    ['"ok"', { status: 200, body: 'ok' }, null],
    ['"ok" and a line break', { status: 200, body: 'ok\n' }, null],
    ['another 2xx status', { status: 204, body: ' ok ' }, null],
    ['"OK"', { status: 200, body: 'OK' }, 'Unexpected response'],
    ['an empty body', { status: 200, body: '' }, 'Unexpected response'],
    ['HTTP 500', { status: 500, body: 'ok' }, 'HTTP 500'],
    ['a redirect', { status: 301, body: '' }, 'HTTP 301'],
  ])('with %s', async (_, reply, failure) => {
    engine(reply);
    if (failure === null) await expect(testEngineConnection()).resolves.toBeUndefined();
    else await expect(testEngineConnection()).rejects.toThrow(new Error(failure));
  });

  it.each(["Couldn't resolve host name", 'Connection refused'])(
    'says in plain words that the engine cannot be reached when the request fails (%s), and logs why',
    async (failure) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      installFakeShell({ fail: { 'plugin:http|fetch': failure } });
      await expect(testEngineConnection()).rejects.toThrow(new Error(UNREACHABLE_MESSAGE));
      expect(warn.mock.calls.flat().map(String).join(' ')).toContain(failure);
      warn.mockRestore();
    },
  );

  it('gives up after 10 seconds on an engine that never answers', async () => {
    vi.useFakeTimers();
    engine(() => new Promise(() => {}));
    let outcome: unknown = 'pending';
    testEngineConnection().then(
      () => (outcome = 'connected'),
      (e: Error) => (outcome = e.message),
    );
    await vi.advanceTimersByTimeAsync(9_999);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe('Connection timed out after 10 seconds');
  });
});
