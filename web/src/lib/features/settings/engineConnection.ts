// The settings page's check that the remote calculation engine answers: a
// GET of its "/health" address through the shell's HTTP plugin, the same
// origin the command router sends chart requests to.
import { invoke } from '$lib/platform/bridge';
import { remoteEngineBaseUrl } from '$lib/services/astrologService';
import { failureText } from '$lib/shared/utils/failure';

export const HEALTH_PATH = '/health';
// The plugin's request has no time limit of its own; a host that accepts the
// connection and never answers would otherwise keep the button "Testing...".
export const CONNECTION_TIMEOUT_MS = 10_000;
export const CONNECTION_TIMEOUT_MESSAGE = 'Connection timed out after 10 seconds';
export const UNEXPECTED_RESPONSE_MESSAGE = 'Unexpected response';
// The HTTP client's own text ("Couldn't resolve host name") means nothing to a
// user; it goes to the console, and the user is told what to do.
export const UNREACHABLE_MESSAGE =
  'Could not reach the remote engine. Check that this computer is online and try again, or turn off Use Remote Engine to calculate on this computer.';

interface HttpReply {
  status: number;
  body?: unknown;
}

/**
 * Resolves when the engine answers with a 2xx status and the body "ok"
 * (surrounding white space ignored). Otherwise fails with "HTTP {status}",
 * "Unexpected response", a plain sentence when the request fails (the
 * plugin's own text goes to the console), or the time-out message after 10
 * seconds.
 */
export async function testEngineConnection(): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(CONNECTION_TIMEOUT_MESSAGE)), CONNECTION_TIMEOUT_MS);
  });
  const request = (async () => {
    try {
      return await invoke<HttpReply>('plugin:http|fetch', { url: remoteEngineBaseUrl() + HEALTH_PATH, method: 'GET' });
    } catch (failure) {
      console.warn('Remote engine connection test failed:', failureText(failure));
      throw new Error(UNREACHABLE_MESSAGE);
    }
  })();
  try {
    const reply = await Promise.race([request, timeout]);
    if (reply.status < 200 || reply.status > 299) throw new Error(`HTTP ${reply.status}`);
    const body = typeof reply.body === 'string' ? reply.body : '';
    if (body.trim() !== 'ok') throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  } finally {
    clearTimeout(timer);
  }
}
