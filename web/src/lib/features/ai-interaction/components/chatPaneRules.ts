// Small decisions of the chat pane kept out of its markup so they can be
// checked on their own: message times, retry, and what each error offers.
import { invoke } from '$lib/platform/bridge';
import type { Message } from '../stores/chatStore';

/** The model service's page where the user buys credits. */
export const CREDITS_PAGE_URL = 'https://openrouter.ai/settings/credits';
export const API_KEY_SETTINGS_PATH = '/settings?focus=openRouterApiKey';
export const MODEL_SETTINGS_PATH = '/settings?focus=selectedModel';
export const FULL_REPORT_REQUEST = 'Generate a full report.';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "Just now", "5m ago", "3h ago", then the form "Jan 5, 3:07 PM". */
export function formatMessageTime(timestamp: Date, now: Date = new Date()): string {
  const age = now.getTime() - timestamp.getTime();
  if (age < MINUTE) return 'Just now';
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h ago`;
  return timestamp.toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

/**
 * Where a retry of `text` cuts the thread: the index of the last user
 * message with exactly that text (it and everything after it go), or -1.
 */
export function retryCutIndex(messages: readonly Message[], text: string): number {
  for (let i = messages.length - 1; i >= 0; i--) {
    if (messages[i].role === 'user' && messages[i].content === text) return i;
  }
  return -1;
}

export type ErrorAction =
  | { label: 'Open Settings'; kind: 'navigate'; target: string }
  | { label: 'Change Model'; kind: 'navigate'; target: string }
  | { label: 'Add Credits'; kind: 'external'; target: string }
  | { label: 'Retry'; kind: 'retry' };

/** The button an error box offers for `code`, or none for codes the user cannot act on. */
export function errorAction(code: string): ErrorAction | null {
  switch (code) {
    case 'AUTH_FAILED':
      return { label: 'Open Settings', kind: 'navigate', target: API_KEY_SETTINGS_PATH };
    case 'INSUFFICIENT_CREDITS':
      return { label: 'Add Credits', kind: 'external', target: CREDITS_PAGE_URL };
    case 'MODEL_UNAVAILABLE':
      return { label: 'Change Model', kind: 'navigate', target: MODEL_SETTINGS_PATH };
    case 'RATE_LIMITED':
    case 'NETWORK_ERROR':
    case 'TIMEOUT':
    case 'UNKNOWN':
      return { label: 'Retry', kind: 'retry' };
    default:
      return null;
  }
}

/**
 * Puts `text` on the clipboard without counting it as a usage event (only
 * copies of data and full-screen answers are counted). Rejects on failure.
 */
export async function writeClipboardText(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard) {
    await navigator.clipboard.writeText(text);
  } else {
    // Webviews without the clipboard interface go through the shell.
    await invoke<void>('plugin:clipboard|write_text', { text });
  }
}
