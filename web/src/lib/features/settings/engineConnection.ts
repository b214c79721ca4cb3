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
const REQUEST_FAILED_MESSAGE = 'Connection failed';

interface HttpReply {
  status: number;
  body?: unknown;
}

/**
 * Resolves when the engine answers with a 2xx status and the body "ok"
 * (surrounding white space ignored). Otherwise fails with "HTTP {status}",
 * "Unexpected response", the plugin's own text when the request fails, or
 * the time-out message after 10 seconds.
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
      throw new Error(failureText(failure, REQUEST_FAILED_MESSAGE));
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
