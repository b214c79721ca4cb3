// The one way for a page to record a usage event. Pages never wait for
// sending and never see its failures.
import {
  enqueue,
  flush,
  initAnalytics as startTransport,
  isNewSession as transportIsNewSession,
  type EventData,
} from '$lib/platform/analyticsTransport';

/** Starts the transport; call once at application start. */
export function initAnalytics(): Promise<void> {
  return startTransport();
}

/** Queues one event; never throws. */
export function trackEvent(eventType: string, eventData: EventData = {}): void {
  try {
    enqueue(eventType, eventData);
  } catch {
    // Usage events must never break the feature that sends them.
  }
}

/** Starts a flush without waiting for it. */
export function flushAnalytics(): void {
  flush().catch(() => {});
}

/** True when the next event will open a new session. */
export function isNewSession(): boolean {
  return transportIsNewSession();
}

type UnloadTarget = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

/**
 * Flushes when the page goes away; returns the function that removes the
 * registration. Whether the request completes is up to the webview.
 */
export function registerUnloadFlush(target: UnloadTarget = window): () => void {
  const handler = () => flushAnalytics();
  target.addEventListener('beforeunload', handler);
  return () => target.removeEventListener('beforeunload', handler);
}
