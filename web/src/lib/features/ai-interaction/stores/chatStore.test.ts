import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, type FakeShell, type FakeShellOptions } from '$lib/platform/testing/fakeShell';
import type { ChatRequest } from '$lib/platform/chatTransport';
import type { ViewContext } from '$lib/shared/frameRules';

const { trackEvent } = vi.hoisted(() => ({ trackEvent: vi.fn() }));
vi.mock('$lib/shared/stores/analyticsStore', () => ({ trackEvent }));

type Mod = typeof import('./chatStore');

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const NETWORK_MESSAGE = 'Could not connect to AI service. Check your internet connection.';
const PERSONALITY: ViewContext = { viewType: 'personality', viewData: '```\nSun in Leo\n```', viewLabel: 'Personality' };

let shell: FakeShell;

// Each test gets fresh module state and a settings file of its own.
async function load(opts: { model?: string; shell?: FakeShellOptions } = {}): Promise<Mod> {
  shell = installFakeShell({
    files: { 'settings.json': opts.model ? { 'ai.selectedModel': opts.model } : {} },
    commands: { start_chat: null, cancel_chat: null },
    ...opts.shell,
  });
  return import('./chatStore');
}

async function started(context: ViewContext | null = PERSONALITY, opts?: Parameters<typeof load>[0]) {
  const m = await load(opts);
  await m.chatStore.initChat(context);
  const id = get(m.chatStore).conversationId;
  return { m, store: m.chatStore, id, state: () => get(m.chatStore) };
}

const requests = () => shell.calls('start_chat').map((a) => a.request as ChatRequest);
const tracked = (name: string) => trackEvent.mock.calls.filter(([n]) => n === name).map(([, data]) => data);

beforeEach(() => {
  vi.resetModules();
  trackEvent.mockClear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('buildSystemPrompt', () => {
  const data: ViewContext = { viewType: 'moon-voc', viewData: 'DATA', viewLabel: 'Moon VOC' };
  it.each([
    ['every part in order', data, ' Be terse. ', { astroTermsDirective: 'Advanced.', includeFullReportPrompt: true, fullReportPrompt: 'Report!' }, " Be terse. \n\nAdvanced.\n\nHere is the user's Moon VOC:\n\nDATA\n\nReport!"],
    ['no data part for empty view data', { ...data, viewData: '' }, 'Be terse.', { astroTermsDirective: 'Plain.' }, 'Be terse.\n\nPlain.'],
    ['instructions and directive of spaces left out', data, '   ', { astroTermsDirective: '\n\t' }, "Here is the user's Moon VOC:\n\nDATA"],
    ['the report prompt only when asked for', data, '', { fullReportPrompt: 'Report!' }, "Here is the user's Moon VOC:\n\nDATA"],
    ['nothing at all', null, '', {}, ''],
  ])('%s', async (_, context, instructions, options, expected) => {
    const m = await load();
    expect(m.buildSystemPrompt(context, instructions, options)).toBe(expected);
  });
});

describe('sendMessage', () => {
  it('before any initChat sends nothing and changes nothing', async () => {
    const m = await load();
    const before = get(m.chatStore);
    await m.chatStore.sendMessage('Hello?', 'Be terse.');
    expect(shell.calls('start_chat')).toEqual([]);
    expect(get(m.chatStore)).toEqual(before);
    expect(console.error).toHaveBeenCalledWith('Cannot send message: conversation not initialized');
  });

  it('sends start_chat with the system prompt, the history and the chosen model', async () => {
    const { store, id, state } = await started(PERSONALITY, { model: 'x-ai/grok-4.1-fast' });
    expect(id).toMatch(UUID_V4);

    await store.sendMessage('Strengths?', 'Be terse.', { astroTermsDirective: 'Advanced.' });

    expect(requests()).toEqual([
      {
        conversation_id: id,
        messages: [
          { role: 'system', content: "Be terse.\n\nAdvanced.\n\nHere is the user's Personality:\n\n```\nSun in Leo\n```" },
          { role: 'user', content: 'Strengths?' },
        ],
        model: 'x-ai/grok-4.1-fast',
        temperature: 0.7,
        max_tokens: 16384,
      },
    ]);
    const s = state();
    expect(s.messages.map(({ role, content, isStreaming }) => ({ role, content, isStreaming }))).toEqual([
      { role: 'user', content: 'Strengths?', isStreaming: undefined },
      { role: 'assistant', content: '', isStreaming: true },
    ]);
    expect(s.messages[0].id).toMatch(UUID_V4);
    expect(s.messages[0].id).not.toBe(s.messages[1].id);
    expect([s.isLoading, s.isStreaming, s.error, s.lastModelUsed]).toEqual([true, false, null, 'x-ai/grok-4.1-fast']);
  });

  it.each([
    ['an override', 'google/gemini-3-flash-preview', 'google/gemini-3-flash-preview', 16384],
    ['no override', undefined, 'anthropic/claude-opus-4.6', 32768],
  ])('with %s picks model and limit from it', async (_, modelOverride, model, maxTokens) => {
    const { store, state } = await started(PERSONALITY, { model: 'anthropic/claude-opus-4.6' });
    await store.sendMessage('Hi', '', { modelOverride });
    expect(requests()[0]).toMatchObject({ model, max_tokens: maxTokens });
    expect(state().lastModelUsed).toBe(model);
  });

  it.each([
    ['report', { includeFullReportPrompt: true, fullReportPrompt: 'Report!', queryType: 'suggested' }],
    ['suggested', { queryType: 'suggested' }],
    ['typed', {}],
  ])('records ai_query_sent with query type %s', async (queryType, options) => {
    const { store, id } = await started();
    await store.sendMessage('First', '');
    await store.sendMessage('Second', '', options);
    expect(tracked('ai_query_sent')[1]).toEqual({
      view: 'personality',
      model: 'openai/gpt-5.2',
      query_type: queryType,
      conversation_id: id,
      message_index: 2,
    });
  });

  it('sends earlier replies as they stand, the partial one of a cancelled answer included', async () => {
    const { store, id } = await started({ viewType: 'home', viewData: '', viewLabel: 'Home' });
    await store.sendMessage('One', '');
    shell.emit(`llm:chunk:${id}`, { content: 'Half an ans', done: false });
    await store.cancelStream();
    await store.sendMessage('Two', '');
    expect(requests()[1].messages).toEqual([
      { role: 'system', content: '' },
      { role: 'user', content: 'One' },
      { role: 'assistant', content: 'Half an ans' },
      { role: 'user', content: 'Two' },
    ]);
  });

  it('a failing start_chat leaves the question and the network error, and no empty reply', async () => {
    const { store, id, state } = await started(PERSONALITY, { shell: { fail: { start_chat: 'bridge down' } } });
    await store.sendMessage('Hello?', '');
    const s = state();
    expect(s.messages.map(({ role, content, isStreaming }) => [role, content, isStreaming])).toEqual([
      ['user', 'Hello?', undefined],
    ]);
    expect([s.isLoading, s.isStreaming]).toEqual([false, false]);
    expect(s.error).toMatchObject({ code: 'NETWORK_ERROR', message: NETWORK_MESSAGE });
    expect(console.error).toHaveBeenCalledWith('Error starting chat:', 'bridge down');
    expect(tracked('ai_query_sent')).toEqual([]);
    expect(tracked('ai_query_failed')).toEqual([
      {
        view: 'personality',
        model: 'openai/gpt-5.2',
        error_type: 'NETWORK_ERROR',
        error_message: NETWORK_MESSAGE,
        conversation_id: id,
        message_index: 1,
      },
    ]);
  });
});

describe('stream events', () => {
  it('append chunks in order and end with the done event and its usage', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-05T10:00:00Z'));
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');

    shell.emit(`llm:chunk:${id}`, { content: 'The Sun ', done: false });
    expect([state().isLoading, state().isStreaming]).toEqual([false, true]);
    shell.emit(`llm:chunk:${id}`, { content: 'in Leo ', done: false });
    shell.emit(`llm:chunk:${id}`, { content: 'shines.', done: true });
    expect(state().messages[1]).toMatchObject({ content: 'The Sun in Leo shines.', isStreaming: true });

    vi.setSystemTime(new Date('2026-01-05T10:00:02.500Z'));
    const usage = { prompt_tokens: 40, completion_tokens: 0, total_tokens: 52 };
    shell.emit(`llm:done:${id}`, usage);

    const s = state();
    expect(s.messages[1]).toMatchObject({ content: 'The Sun in Leo shines.', isStreaming: false });
    expect([s.isLoading, s.isStreaming]).toEqual([false, false]);
    expect(tracked('ai_response_received')).toEqual([
      { total_tokens: 52, completion_tokens: 52, response_latency_ms: 2500, conversation_id: id, message_index: 1 },
    ]);
    expect(console.log).toHaveBeenCalledWith('Stream complete. Token usage:', usage);
  });

  it('a done event with no tokens still ends the send but records nothing', async () => {
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');
    shell.emit(`llm:done:${id}`, { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });
    expect([state().isLoading, state().isStreaming, state().messages[1].isStreaming]).toEqual([false, false, false]);
    expect(tracked('ai_response_received')).toEqual([]);
  });

  it('an error event sets the error by code and keeps the text received', async () => {
    const { store, id, state } = await started(PERSONALITY, { model: 'openai/gpt-5-mini' });
    await store.sendMessage('Hi', '');
    shell.emit(`llm:chunk:${id}`, { content: 'Partial', done: false });
    shell.emit(`llm:error:${id}`, { code: 'RATE_LIMITED', message: 'Too many requests.', details: 'HTTP 429' });

    const s = state();
    expect(s.error).toEqual({ code: 'RATE_LIMITED', message: 'Too many requests.', timestamp: expect.any(Date) });
    expect(s.messages[1]).toMatchObject({ content: 'Partial', isStreaming: false });
    expect([s.isLoading, s.isStreaming]).toEqual([false, false]);
    expect(tracked('ai_query_failed')).toEqual([
      {
        view: 'personality',
        model: 'openai/gpt-5-mini',
        error_type: 'RATE_LIMITED',
        error_message: 'Too many requests.',
        conversation_id: id,
        message_index: 1,
      },
    ]);

    store.clearError();
    expect(state().error).toBeNull();
  });

  it('an answer keeps at most ANSWER_LIMIT characters, never half of one', async () => {
    const { m, store, id, state } = await started();
    await store.sendMessage('Hi', '');
    const piece = 'a' + '\u{1F319}'.repeat(499); // 999 code units; the limit falls inside a moon
    for (let i = 0; i * piece.length < m.ANSWER_LIMIT + 5000; i++) shell.emit(`llm:chunk:${id}`, { content: piece, done: false });
    const text = state().messages[1].content;
    expect(text.length).toBeLessThanOrEqual(m.ANSWER_LIMIT);
    expect(text.length).toBeGreaterThan(m.ANSWER_LIMIT - 2);
    expect(text.endsWith('\u{1F319}')).toBe(true);
    expect(text).toBe(piece.repeat(Math.ceil(m.ANSWER_LIMIT / piece.length)).slice(0, text.length));
  });

  it('an error event before any text leaves no empty reply behind', async () => {
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');
    shell.emit(`llm:error:${id}`, { code: 'TIMEOUT', message: 'The AI took too long to respond.' });
    expect(state().messages.map((m) => [m.role, m.content])).toEqual([['user', 'Hi']]);
    expect(state().error).toMatchObject({ code: 'TIMEOUT' });
  });
});

describe('cancelStream', () => {
  it('calls cancel_chat and ends the send with the partial reply kept and marked stopped; late text still lands', async () => {
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');
    shell.emit(`llm:chunk:${id}`, { content: 'Partial', done: false });

    await store.cancelStream();
    expect(shell.calls('cancel_chat')).toEqual([{ conversationId: id }]);
    expect(state().messages[1]).toMatchObject({ content: 'Partial', isStreaming: false, stopped: true });
    expect([state().isLoading, state().isStreaming]).toEqual([false, false]);

    // The native stream may still deliver the piece it was reading, then its done event.
    shell.emit(`llm:chunk:${id}`, { content: ' text', done: true });
    expect(state().isStreaming).toBe(true);
    shell.emit(`llm:done:${id}`, { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });
    expect(state().messages[1]).toMatchObject({ content: 'Partial text', isStreaming: false, stopped: true });
    expect(state().isStreaming).toBe(false);
  });

  it('marks the answer stopped when its stream ends before the cancel answers', async () => {
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');
    shell.emit(`llm:chunk:${id}`, { content: 'Partial', done: false });
    const cancelled = store.cancelStream();
    shell.emit(`llm:done:${id}`, { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });
    await cancelled;
    expect(state().messages[1]).toMatchObject({ content: 'Partial', isStreaming: false, stopped: true });
  });

  it('when no stream is live only logs the failure', async () => {
    const fail = { cancel_chat: 'No active stream found for conversation: x' };
    const { store, id, state } = await started(PERSONALITY, { shell: { fail } });
    await store.sendMessage('Hi', '');
    shell.emit(`llm:chunk:${id}`, { content: 'Partial', done: false });
    const before = state();
    await store.cancelStream();
    expect(state()).toEqual(before);
    expect(console.error).toHaveBeenCalledWith('Error cancelling stream:', fail.cancel_chat);
  });

  it('without a conversation calls nothing', async () => {
    const m = await load();
    await m.chatStore.cancelStream();
    expect(shell.calls('cancel_chat')).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('Cannot cancel stream: no active conversation');
  });
});

describe('conversation lifecycle', () => {
  it('initChat starts a fresh conversation deaf to the old one, keeping only the last model', async () => {
    const { store, id: oldId, state } = await started(PERSONALITY, { model: 'openai/gpt-5-mini' });
    await store.sendMessage('Hi', '');
    shell.emit(`llm:error:${oldId}`, { code: 'TIMEOUT', message: 'slow', details: null });

    const next: ViewContext = { viewType: 'moon-voc', viewData: '', viewLabel: 'Moon VOC' };
    await store.initChat(next);
    const fresh = state();
    expect(fresh).toMatchObject({
      messages: [],
      isLoading: false,
      isStreaming: false,
      error: null,
      viewContext: next,
      lastModelUsed: 'openai/gpt-5-mini',
    });
    expect(fresh.conversationId).toMatch(UUID_V4);
    expect(fresh.conversationId).not.toBe(oldId);

    trackEvent.mockClear();
    shell.emit(`llm:chunk:${oldId}`, { content: 'late', done: false });
    shell.emit(`llm:done:${oldId}`, { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 });
    shell.emit(`llm:error:${oldId}`, { code: 'TIMEOUT', message: 'slow', details: null });
    expect(state()).toEqual(fresh);
    expect(trackEvent).not.toHaveBeenCalled();
    expect(shell.calls('cancel_chat')).toEqual([]);
  });

  it('reset returns to the initial state and no late event reaches it', async () => {
    const { store, id, state } = await started();
    await store.sendMessage('Hi', '');
    store.reset();
    const initial = {
      conversationId: '',
      messages: [],
      isLoading: false,
      isStreaming: false,
      error: null,
      viewContext: null,
      listeners: { chunkListener: null, doneListener: null, errorListener: null },
      lastModelUsed: '',
    };
    expect(state()).toEqual(initial);
    shell.emit(`llm:chunk:${id}`, { content: 'late', done: false });
    shell.emit(`llm:error:${id}`, { code: 'TIMEOUT', message: 'slow', details: null });
    expect(state()).toEqual(initial);
  });

  it('a start or cancel that answers after the conversation was replaced leaves the new one alone', async () => {
    let failStart!: (reason: string) => void;
    let answerCancel!: () => void;
    let starts = 0;
    const commands = {
      // Only the first start hangs; the new conversation's starts answer at once.
      start_chat: () => (starts++ > 0 ? null : new Promise((_, reject) => (failStart = reject))),
      cancel_chat: () => new Promise<null>((resolve) => (answerCancel = () => resolve(null))),
    };
    const { store, id: oldId, state } = await started(PERSONALITY, { shell: { commands } });
    const sending = store.sendMessage('Hi', '');
    await vi.waitFor(() => expect(shell.calls('start_chat')).toHaveLength(1));
    const cancelling = store.cancelStream();

    await store.initChat(PERSONALITY);
    await store.sendMessage('Again', '');
    const fresh = state();
    answerCancel();
    failStart('bridge down');
    await Promise.all([sending, cancelling]);

    expect(state()).toEqual(fresh);
    expect(fresh.isLoading).toBe(true);
    expect(tracked('ai_query_failed')).toEqual([expect.objectContaining({ conversation_id: oldId, error_type: 'NETWORK_ERROR' })]);
  });

  it('a reset while listeners are still being set up leaves no conversation behind', async () => {
    const m = await load();
    const pending = m.chatStore.initChat(PERSONALITY);
    m.chatStore.reset();
    await pending;
    expect(get(m.chatStore).conversationId).toBe('');
    const bridge = (globalThis as unknown as { window: Window }).window.__NIMBREL__ as unknown as {
      listen: { mock: { calls: unknown[] } };
      unlisten: { mock: { calls: unknown[] } };
    };
    expect(bridge.listen.mock.calls).toHaveLength(3);
    expect(bridge.unlisten.mock.calls).toHaveLength(3);
    await m.chatStore.sendMessage('Hi', '');
    expect(shell.calls('start_chat')).toEqual([]);
  });
});
