// Copies text for the user and acknowledges it with the flash highlight.
import { invoke } from '../../platform/bridge';
import { recordCopy } from '../stores/copyStore';
import { flashStore } from '../stores/flashStore';

async function writeText(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard) {
    await navigator.clipboard.writeText(text);
  } else {
    // Webviews without the clipboard interface go through the shell.
    await invoke<void>('plugin:clipboard|write_text', { text });
  }
}

/** True when the text reached the clipboard. Never throws. */
export async function copyToClipboard(text: string, contentType = 'data'): Promise<boolean> {
  if (!text) {
    console.warn('[clipboard] No content to copy');
    return false;
  }
  try {
    await writeText(text);
  } catch (e) {
    console.error('[clipboard] Failed to copy content:', e);
    return false;
  }
  recordCopy(undefined, contentType);
  flashStore.flash(500);
  return true;
}
