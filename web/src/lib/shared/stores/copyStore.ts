// The text the data pane's Copy button copies; every view writes it.
import { writable } from 'svelte/store';
import { trackEvent } from './analyticsStore';

export const copyableContent = writable('');

/** Records a copy; the event data names only what the caller gave. */
export function recordCopy(view?: string, contentType?: string): void {
  const data: Record<string, string> = {};
  if (view != null) data.view = view;
  if (contentType != null) data.content_type = contentType;
  trackEvent('copy_button_clicked', data);
}
