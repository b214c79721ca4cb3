// The one chat conversation of the page, tied to the view on screen. The chat
// pane renders this state and calls its operations; the layout restarts the
// conversation when the view changes. Answers stream in as events of the
// conversation, so everything after a send is driven by the transport's
// callbacks rather than by the send's own promise.
import { get, writable } from 'svelte/store';
import {
  NO_LISTENERS,
  cancelStream as cancelTransportStream,
  cleanupListeners,
  setupStreamListeners,
  startStream,
  type ChatError,
  type ChatMessage,
  type StreamListeners,
  type TokenUsage,
} from '$lib/platform/chatTransport';
import type { ViewContext } from '$lib/shared/frameRules';
import { trackEvent } from '$lib/shared/stores/analyticsStore';
import { generateInstallationId } from '$lib/services/installationService';
import { selectedModel, settingsStore } from '$lib/features/settings/stores/settingsStore';
import { getMaxTokensForModel } from '../constants';

export type MessageRole = 'user' | 'assistant' | 'system';

export interface Message {
  id: string;
  role: MessageRole;
  content: string;
  timestamp: Date;
  /** Assistant messages only: true while their text arrives. */
  isStreaming?: boolean;
  /** Assistant messages only: the user stopped the answer before its end. */
  stopped?: boolean;
}

export interface ChatErrorState {
  code: string;
  message: string;
  timestamp: Date;
}

export interface ChatState {
  conversationId: string;
  messages: Message[];
  /** From a send until its first chunk. */
  isLoading: boolean;
  /** While chunks arrive. */
  isStreaming: boolean;
  error: ChatErrorState | null;
  viewContext: ViewContext | null;
  listeners: StreamListeners;
  lastModelUsed: string;
}

export interface SystemPromptOptions {
  includeFullReportPrompt?: boolean;
  fullReportPrompt?: string;
  astroTermsDirective?: string;
}

export interface SendMessageOptions extends SystemPromptOptions {
  /** A model for this request only; the `selectedModel` setting otherwise. */
  modelOverride?: string | null;
  /** The analytics query type of a send that is not a full report; "typed" when absent. */
  queryType?: string;
}

export const CHAT_TEMPERATURE = 0.7;
const START_FAILURE: ChatError = Object.freeze({
  code: 'NETWORK_ERROR',
  message: 'Could not connect to AI service. Check your internet connection.',
});

function initialState(): ChatState {
  return {
    conversationId: '',
    messages: [],
    isLoading: false,
    isStreaming: false,
    error: null,
    viewContext: null,
    listeners: { ...NO_LISTENERS },
    lastModelUsed: '',
  };
}

const state = writable<ChatState>(initialState());

// Bumped by every `initChat` and `reset`, so a listener setup that finishes
// after a newer conversation began (or after the pane went away) throws its
// listeners away instead of installing a conversation nobody asked for.
let generation = 0;
// When the latest request was handed over, for the response latency.
let requestStartedAt: number | null = null;

/**
 * A random version 4 UUID. Conversation identifiers become native event
 * names, which allow only letters, digits and a few marks; this form never
 * holds anything else.
 */
export function generateId(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      // Some webviews expose it outside secure contexts but refuse the call.
    }
  }
  return generateInstallationId();
}

function newMessage(role: MessageRole, content: string, isStreaming?: boolean): Message {
  const message: Message = { id: generateId(), role, content, timestamp: new Date() };
  if (isStreaming !== undefined) message.isStreaming = isStreaming;
  return message;
}

function lastIsAssistant(messages: Message[]): boolean {
  return messages.length > 0 && messages[messages.length - 1].role === 'assistant';
}

function withLast(messages: Message[], change: (m: Message) => Message): Message[] {
  return [...messages.slice(0, -1), change(messages[messages.length - 1])];
}

/**
 * `messages` with their last message, a streaming answer, ended by a
 * failure: the text it got stays; an answer that got none goes, since an
 * empty bubble would read as an empty reply.
 */
function failLastAnswer(messages: Message[]): Message[] {
  if (messages[messages.length - 1].content === '') return messages.slice(0, -1);
  return withLast(messages, (m) => ({ ...m, isStreaming: false }));
}

function viewKey(viewContext: ViewContext | null): string {
  return viewContext?.viewType || 'unknown';
}

function hasText(text: string | undefined): text is string {
  return text !== undefined && text.trim() !== '';
}

/**
 * The system prompt for `viewContext`: `customInstructions`, the terminology
 * directive, the view's data introduced by its label, and the full-report
 * prompt when `options.includeFullReportPrompt` asks for it, each part
 * unchanged and separated by one blank line. Instructions or a directive of
 * only white space are left out; a context without data adds no data part.
 */
export function buildSystemPrompt(
  viewContext: ViewContext | null,
  customInstructions: string,
  options: SystemPromptOptions = {},
): string {
  const { includeFullReportPrompt = false, fullReportPrompt = '', astroTermsDirective = '' } = options;
  const parts: string[] = [];
  if (hasText(customInstructions)) parts.push(customInstructions);
  if (hasText(astroTermsDirective)) parts.push(astroTermsDirective);
  if (viewContext && viewContext.viewData !== '') {
    parts.push(`Here is the user's ${viewContext.viewLabel}:\n\n${viewContext.viewData}`);
  }
  if (includeFullReportPrompt && fullReportPrompt !== '') parts.push(fullReportPrompt);
  return parts.join('\n\n');
}

/** Drops the current conversation's event listeners. */
function cleanup(): void {
  cleanupListeners(get(state).listeners);
  state.update((s) => ({ ...s, listeners: { ...NO_LISTENERS } }));
}

/**
 * Starts a new conversation about `viewContext`: the old one's listeners go
 * first, then the new conversation's listeners are in place before the new
 * identifier is published, so no send can go out unheard. The model of the
 * last request stays. A stream of the old conversation is not cancelled; its
 * late events reach no listener.
 */
async function initChat(viewContext: ViewContext | null): Promise<void> {
  cleanup();
  const mine = ++generation;
  const conversationId = generateId();
  let listeners: StreamListeners;
  try {
    listeners = await setupStreamListeners(conversationId, {
      onChunk: appendChunk,
      onDone: completeStream,
      onError: handleError,
    });
  } catch (err) {
    console.error('Failed to set up chat listeners:', err);
    // Without listeners an answer could never show, so sends are refused
    // until the next `initChat` rather than streamed into the void.
    if (mine === generation) {
      state.update((s) => ({ ...initialState(), viewContext, lastModelUsed: s.lastModelUsed }));
    }
    return;
  }
  if (mine !== generation) {
    cleanupListeners(listeners);
    return;
  }
  requestStartedAt = null;
  state.update((s) => ({
    ...s,
    conversationId,
    messages: [],
    isLoading: false,
    isStreaming: false,
    error: null,
    viewContext,
    listeners,
  }));
}

function recordFailure(error: ChatError, s: ChatState, conversationId = s.conversationId): void {
  trackEvent('ai_query_failed', {
    view: viewKey(s.viewContext),
    model: s.lastModelUsed,
    error_type: error.code || 'unknown',
    error_message: error.message || 'Unknown error',
    conversation_id: conversationId,
    message_index: s.messages.length - 1,
  });
}

/**
 * Sends the user's question `content` with the whole history, under a system
 * prompt built from the conversation's view context, `customInstructions` and
 * `options`. Resolves once the native side has taken the request; the answer
 * arrives through the conversation's events. Before any `initChat` nothing is
 * sent and nothing changes.
 */
async function sendMessage(
  content: string,
  customInstructions: string,
  options: SendMessageOptions = {},
): Promise<void> {
  const before = get(state);
  const { conversationId, viewContext } = before;
  if (!conversationId) {
    console.error('Cannot send message: conversation not initialized');
    return;
  }

  const userIndex = before.messages.length;
  const withQuestion = [...before.messages, newMessage('user', content)];
  state.update((s) => ({ ...s, messages: withQuestion, isLoading: true, error: null }));

  const systemPrompt = buildSystemPrompt(viewContext, customInstructions, options);
  const messages: ChatMessage[] = [
    { role: 'system', content: systemPrompt },
    ...withQuestion.filter((m) => m.role !== 'system').map(({ role, content }) => ({ role, content })),
  ];
  state.update((s) => ({ ...s, messages: [...s.messages, newMessage('assistant', '', true)] }));

  // A model chosen on the settings page must not be missed because the
  // settings file had not been read yet.
  await settingsStore.init();
  if (get(state).conversationId !== conversationId) return; // the conversation was replaced meanwhile

  const model = options.modelOverride || get(selectedModel);
  state.update((s) => ({ ...s, lastModelUsed: model }));

  requestStartedAt = Date.now();
  try {
    await startStream({
      conversation_id: conversationId,
      messages,
      model,
      temperature: CHAT_TEMPERATURE,
      max_tokens: getMaxTokensForModel(model),
    });
  } catch (err) {
    console.error('Error starting chat:', err);
    const now = get(state);
    if (now.conversationId === conversationId) handleError(START_FAILURE);
    // The failure of a conversation that is gone is still counted, but
    // never shown in the one that replaced it.
    else recordFailure(START_FAILURE, { ...before, lastModelUsed: model, messages: withQuestion }, conversationId);
    return;
  }

  trackEvent('ai_query_sent', {
    view: viewKey(viewContext),
    model,
    query_type: options.includeFullReportPrompt ? 'report' : options.queryType || 'typed',
    conversation_id: conversationId,
    message_index: userIndex,
  });
}

/**
 * The most text one answer keeps, in UTF-16 code units. The native side ends
 * an answer at its own limit of bytes, which this never undercuts; this
 * bound keeps the page safe even from a stream that does not end there.
 */
export const ANSWER_LIMIT = 256 * 1024;

// The answer that reached `ANSWER_LIMIT`: it takes no more text, not even a
// later piece short enough for the room its cut left.
let fullAnswerId: string | null = null;

/** Adds streamed `text` to the answer being written, up to `ANSWER_LIMIT`. */
function appendChunk(text: string): void {
  const grow = (m: Message): Message => {
    if (m.id === fullAnswerId) return { ...m, isStreaming: true };
    if (m.content.length + text.length <= ANSWER_LIMIT) return { ...m, content: m.content + text, isStreaming: true };
    fullAnswerId = m.id;
    let room = ANSWER_LIMIT - m.content.length;
    // Never keep half of a character written as two code units.
    if (room > 0 && /[\uD800-\uDBFF]/.test(text[room - 1])) room--;
    return { ...m, content: m.content + text.slice(0, room), isStreaming: true };
  };
  state.update((s) => ({
    ...s,
    messages: lastIsAssistant(s.messages) ? withLast(s.messages, grow) : s.messages,
    isLoading: false,
    isStreaming: true,
  }));
}

/** Ends the answer; `usage` above zero tokens is recorded with the latency. */
function completeStream(usage: TokenUsage): void {
  state.update((s) => ({
    ...s,
    messages: lastIsAssistant(s.messages) ? withLast(s.messages, (m) => ({ ...m, isStreaming: false })) : s.messages,
    isLoading: false,
    isStreaming: false,
  }));
  if (usage && usage.total_tokens > 0) {
    const s = get(state);
    trackEvent('ai_response_received', {
      total_tokens: usage.total_tokens,
      completion_tokens: usage.completion_tokens || usage.total_tokens,
      response_latency_ms: requestStartedAt === null ? null : Date.now() - requestStartedAt,
      conversation_id: s.conversationId,
      message_index: s.messages.length - 1,
    });
  }
  console.log('Stream complete. Token usage:', usage);
}

/** Ends the send with `error`; the text already received stays, an answer with none goes. */
function handleError(error: ChatError): void {
  recordFailure(error, get(state));
  state.update((s) => ({
    ...s,
    messages:
      lastIsAssistant(s.messages) && s.messages[s.messages.length - 1].isStreaming
        ? failLastAnswer(s.messages)
        : s.messages,
    isLoading: false,
    isStreaming: false,
    error: { code: error.code, message: error.message, timestamp: new Date() },
  }));
}

/**
 * Stops the answer being written. The partial reply stays. When the native
 * side has no live stream the failure is only logged and nothing changes.
 */
async function cancelStream(): Promise<void> {
  const { conversationId, messages: before } = get(state);
  if (!conversationId) {
    console.error('Cannot cancel stream: no active conversation');
    return;
  }
  // The answer being written when Stop was pressed: it is marked as stopped
  // even when its stream's end arrives before the cancel's answer.
  const last = before[before.length - 1];
  const stoppedId = last?.role === 'assistant' && last.isStreaming ? last.id : null;
  try {
    await cancelTransportStream(conversationId);
  } catch (err) {
    console.error('Error cancelling stream:', err);
    return;
  }
  // A cancel that answers after the conversation was replaced must not
  // touch the new one's flags.
  if (get(state).conversationId !== conversationId) return;
  state.update((s) => {
    const i = s.messages.map((m) => m.role).lastIndexOf('assistant');
    // So that a stopped answer does not read as the whole answer.
    const stop = (m: Message): Message => ({ ...m, isStreaming: false, ...(m.id === stoppedId ? { stopped: true } : {}) });
    const messages = i < 0 ? s.messages : s.messages.map((m, j) => (j === i ? stop(m) : m));
    return { ...s, messages, isLoading: false, isStreaming: false };
  });
}

/** Ends the conversation and returns to the initial state; a live stream is not cancelled. */
/** Drops the message at `index` and every later one (a question asked again replaces its thread). */
function removeMessagesFrom(index: number): void {
  state.update((s) => ({ ...s, messages: s.messages.slice(0, Math.max(0, index)) }));
}

function reset(): void {
  cleanup();
  generation++;
  requestStartedAt = null;
  state.set(initialState());
}

function clearError(): void {
  state.update((s) => ({ ...s, error: null }));
}

export const chatStore = {
  subscribe: state.subscribe,
  initChat,
  buildSystemPrompt,
  sendMessage,
  appendChunk,
  completeStream,
  handleError,
  cancelStream,
  reset,
  removeMessagesFrom,
  cleanup,
  clearError,
};
