// The loading of a report page: one request at a time for the inputs the
// page names by a key, what is shown while it runs and when it fails, and
// when a failed request is sent again on its own. A page hands over how to
// ask (`request`) and what it is asking for (`key`); the rest lives here so
// that every report page follows the same rules.
import { untrack } from 'svelte';
import { failureText, isEngineTimeout, serviceFailureText } from './utils/failure';

/** Requests in a row, for the same inputs, after which a failing one is no longer sent on its own. */
export const MAX_ATTEMPTS = 3;

/**
 * Why a request failed, as far as sending it again is concerned:
 * - `timeout`: the engine's time limit; every try would wait it out again;
 * - `refused`: the inputs were refused (a bad value, a date the zone skipped,
 *   a failed validation); the same inputs are refused again;
 * - `network`: the remote engine or the network cannot be reached;
 * - `failed`: anything else, which may pass on another try.
 */
export type FailureKind = 'timeout' | 'refused' | 'network' | 'failed';

const REFUSAL = /invalid input|validation|must be|is required|are required|out of range|did not exist|does not exist/;
const NETWORK_WORDS = ['network', 'connection', 'hostname', 'fetch'];

/** The failure's texts: its own message and the native side's words behind it. */
function textsOf(failure: unknown): string {
  return (failureText(failure, '') + '\n' + serviceFailureText(failure, '')).toLowerCase();
}

export function failureKind(failure: unknown): FailureKind {
  if (isEngineTimeout(failure)) return 'timeout';
  const texts = textsOf(failure);
  if (REFUSAL.test(texts)) return 'refused';
  if (NETWORK_WORDS.some((w) => texts.includes(w))) return 'network';
  return 'failed';
}

/**
 * Which words a page shows for a failure:
 * - `user`: the router's sentence for the user, the native side's words
 *   under it; a refusal in its own words, which say what to change;
 * - `own`: the words of whoever failed (the native side, or the service's check);
 * - `sentence`: the router's sentence alone, whatever failed.
 */
export type FailureWords = 'user' | 'own' | 'sentence';

function userSentence(failure: unknown): string {
  if (failure !== null && typeof failure === 'object' && 'userMessage' in failure) {
    const sentence = (failure as { userMessage: unknown }).userMessage;
    if (typeof sentence === 'string') return sentence;
  }
  return '';
}

/** The message and the detail under it that a page shows for `failure`. */
export function failureMessage(
  failure: unknown,
  kind: FailureKind,
  words: FailureWords,
  fallback: string,
): { message: string; detail: string | null } {
  const own = serviceFailureText(failure, fallback);
  if (words === 'own' || (words === 'user' && kind === 'refused')) return { message: own, detail: null };
  const message = userSentence(failure) || failureText(failure, fallback);
  if (words === 'sentence') return { message, detail: null };
  return { message, detail: own !== message ? own : null };
}

export interface ReportLoadOptions<T> {
  /** Asks for the report of the inputs shown now. */
  request: () => Promise<T>;
  /** The inputs shown now, as one text; null while there is nothing to ask for. */
  key: () => string | null;
  /** The message for a failure that brings no words of its own. */
  fallback: string;
  words?: FailureWords;
  /** Requests in a row for the same inputs; 1 leaves every failure to the user's retry. */
  attempts?: number;
  /** Keeps the last answer while a new one loads, instead of emptying it. */
  keep?: boolean;
  /** Prefix of the console lines. */
  log?: string;
}

/**
 * The load state of one report page. Made while the page is created: it
 * watches `key` and loads whenever the inputs differ from the last ones
 * asked for, once the running request has ended.
 */
export class ReportLoad<T> {
  loading = $state(false);
  /** The last answer, for the inputs named by `loadedKey`. */
  value = $state.raw<T | null>(null);
  loadedKey = $state<string | null>(null);
  /** The message of the failure shown, or null. */
  error = $state<string | null>(null);
  /** The native side's words when the message is only the router's sentence. */
  detail = $state<string | null>(null);
  kind = $state<FailureKind | null>(null);
  /**
   * Requests stopped after failures a retry may still mend, until the user
   * asks again; the page says so. A time-out or a refusal stops nothing:
   * only the same inputs are not sent again.
   */
  stopped = $state(false);

  #options: ReportLoadOptions<T>;
  /** The inputs of the last request started, whatever came of it. */
  #asked: string | null = null;
  #failures = 0;
  /** The last request failed in a way that is worth sending again on its own. */
  #again = $state(false);
  #alive = true;

  constructor(options: ReportLoadOptions<T>) {
    this.#options = options;
    $effect(() => {
      const key = options.key();
      const busy = this.loading;
      const again = this.#again;
      if (key === null || busy) return;
      if (key === this.#asked && !again) return;
      // Stopped means stopped: new inputs wait for the user's retry as well.
      if (key !== this.#asked && this.stopped) return;
      untrack(() => void this.#run(key));
    });
    $effect(() => () => {
      this.#alive = false;
    });
  }

  /** "Try Again" and "Load Data": asks again for the inputs shown, with a fresh round of tries. */
  retry(): void {
    const key = this.#options.key();
    if (this.loading || key === null) return;
    this.#failures = 0;
    this.stopped = false;
    void this.#run(key);
  }

  /** Puts the failure shown away; nothing is asked for until the inputs change or the user asks. */
  dismiss(): void {
    this.error = null;
    this.detail = null;
    this.kind = null;
  }

  #log(...parts: unknown[]): void {
    if (this.#options.log) console.log(this.#options.log, ...parts);
  }

  async #run(key: string): Promise<void> {
    const { request, fallback, words = 'user', attempts = MAX_ATTEMPTS, keep = false } = this.#options;
    // New inputs are a new request, not a retry of the failed one.
    if (key !== this.#asked) this.#failures = 0;
    this.#asked = key;
    this.#again = false;
    this.loading = true;
    this.error = null;
    this.detail = null;
    this.kind = null;
    if (!keep) {
      this.value = null;
      this.loadedKey = null;
    }
    this.#log('Loading', key);
    try {
      const value = await request();
      if (!this.#alive) return;
      if (this.#options.key() !== key) {
        // Other inputs were chosen meanwhile: this answer is not theirs, and
        // their request follows as soon as this one has ended.
        this.#log('Inputs changed during the load; its answer is dropped');
        return;
      }
      this.value = value;
      this.loadedKey = key;
      this.#failures = 0;
      this.stopped = false;
    } catch (failure) {
      if (!this.#alive) return;
      console.error(`${this.#options.log ?? '[report]'} Load failed:`, failure);
      if (this.#options.key() !== key) return;
      const kind = failureKind(failure);
      const shown = failureMessage(failure, kind, words, fallback);
      this.error = shown.message;
      this.detail = shown.detail;
      this.kind = kind;
      this.#failures += 1;
      if (kind === 'failed' && this.#failures < attempts) {
        this.#again = true;
        this.#log(`Attempt ${this.#failures} of ${attempts} failed`);
      } else if (kind === 'failed' || kind === 'network') {
        // Only a single-try page leaves no word of stopping: it never tried on its own.
        this.stopped = attempts > 1;
        this.#log(`Stopping after ${this.#failures} failed attempt(s)`);
      } else {
        this.#log(`Not tried again on its own (${kind})`);
      }
    } finally {
      if (this.#alive) this.loading = false;
    }
  }
}
