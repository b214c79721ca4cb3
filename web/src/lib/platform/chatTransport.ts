// The chat's only road to the native side: the commands that start and stop
// one streamed answer, and the three events through which that answer comes
// back. The native side never answers a chat through a command result, so
// everything after `start_chat` arrives here as an event named after the
// conversation.
import { invoke, listen } from './bridge';

/** One message of the prompt as the native side reads it. */
export interface ChatMessage {
  role: string;
  content: string;
}

/** The argument of `start_chat`; keys exactly as the native side reads them. */
export interface ChatRequest {
  conversation_id: string;
  messages: ChatMessage[];
  model: string;
  temperature: number;
  max_tokens: number;
}

/** Payload of "llm:chunk:" events: one batch of answer text. */
export interface StreamChunk {
  content: string;
  done: boolean;
}

/** Payload of "llm:done:" events; all three are 0 when the backend reported none. */
export interface TokenUsage {
  prompt_tokens: number;
  completion_tokens: number;
  total_tokens: number;
}

/** Payload of "llm:error:" events; `details` is for diagnosis and never shown. */
export interface ChatError {
  code: string;
  message: string;
  details?: string | null;
}

export interface StreamCallbacks {
  onChunk: (content: string) => void;
  onDone: (usage: TokenUsage) => void;
  onError: (error: ChatError) => void;
}

/** The unsubscribe functions of one conversation's events, each null when absent. */
export interface StreamListeners {
  chunkListener: (() => void) | null;
  doneListener: (() => void) | null;
  errorListener: (() => void) | null;
}

export const NO_LISTENERS: Readonly<StreamListeners> = Object.freeze({
  chunkListener: null,
  doneListener: null,
  errorListener: null,
});

/**
 * Subscribes, one after the other, to the chunk, done and error events of
 * `conversationId` and answers the three unsubscribe functions. If one
 * subscription fails, the ones already made are dropped before the failure
 * is raised, so no half-set conversation keeps listening.
 */
export async function setupStreamListeners(
  conversationId: string,
  callbacks: StreamCallbacks,
): Promise<StreamListeners> {
  const listeners: StreamListeners = { ...NO_LISTENERS };
  try {
    listeners.chunkListener = await listen<StreamChunk>(`llm:chunk:${conversationId}`, (chunk) =>
      callbacks.onChunk(chunk.content),
    );
    listeners.doneListener = await listen<TokenUsage>(`llm:done:${conversationId}`, (usage) =>
      callbacks.onDone(usage),
    );
    listeners.errorListener = await listen<ChatError>(`llm:error:${conversationId}`, (error) =>
      callbacks.onError(error),
    );
  } catch (err) {
    cleanupListeners(listeners);
    throw err;
  }
  return listeners;
}

/** Starts one streamed answer; resolves as soon as the native side has taken `request`. */
export async function startStream(request: ChatRequest): Promise<void> {
  await invoke('start_chat', { request });
}

/** Stops the live stream of `conversationId`; rejects when none is live. */
export async function cancelStream(conversationId: string): Promise<void> {
  await invoke('cancel_chat', { conversationId });
}

/** Calls every unsubscribe function present in `listeners`. */
export function cleanupListeners(listeners: StreamListeners): void {
  listeners.chunkListener?.();
  listeners.doneListener?.();
  listeners.errorListener?.();
}
