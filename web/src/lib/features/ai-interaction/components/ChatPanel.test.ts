// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell, type FakeShell } from '$lib/platform/testing/fakeShell';
import type { ChatRequest } from '$lib/platform/chatTransport';
import type { ViewContext } from '$lib/shared/frameRules';
import { chatPaneHint, fullReportPrompt } from '$lib/shared/stores/promptStore';
import { settingsStore } from '$lib/features/settings/stores/settingsStore';
import {
  ASTRO_TERMS_ADVANCED,
  ASTRO_TERMS_BEGINNER,
  PERSONALITY_FULL_REPORT_PROMPT,
  getSuggestedQuestions,
} from '../constants';
import { chatStore } from '../stores/chatStore';
import { CREDITS_PAGE_URL } from './chatPaneRules';
import ChatPaneHarness from './testing/ChatPaneHarness.svelte';

const { trackEvent, goto } = vi.hoisted(() => ({ trackEvent: vi.fn(), goto: vi.fn(async () => {}) }));
vi.mock('$lib/shared/stores/analyticsStore', () => ({ trackEvent }));
vi.mock('$app/navigation', () => ({ goto }));

const PERSONALITY: ViewContext = { viewType: 'personality', viewData: '```\nSun in Leo\n```', viewLabel: 'Personality' };

let shell: FakeShell;

function install(apiKeyValid: unknown = true) {
  shell = installFakeShell({
    files: { 'settings.json': {} },
    commands: { validate_api_key: apiKeyValid, start_chat: null, cancel_chat: null },
  });
}

const requests = () => shell.calls('start_chat').map((a) => a.request as ChatRequest);
const lastRequest = () => requests().at(-1)!;
const conversation = () => get(chatStore).conversationId;
const emit = (kind: 'chunk' | 'done' | 'error', payload: unknown) => shell.emit(`llm:${kind}:${conversation()}`, payload);
const chunk = (content: string) => emit('chunk', { content, done: false });
const done = () => emit('done', { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });

async function open(viewContext: ViewContext | null = PERSONALITY) {
  const view = render(ChatPaneHarness, { viewContext });
  await screen.findByText('Or type your own question below.');
  return view;
}

// The box lives in a frame of its own, named for it.
const chatBox = () =>
  (screen.getByTitle('Chat message') as HTMLIFrameElement).contentDocument!.querySelector('textarea')!;

async function type(text: string) {
  const box = chatBox();
  await fireEvent.input(box, { target: { value: text } });
  await fireEvent.keyDown(box, { key: 'Enter' });
}

beforeEach(() => {
  install();
  trackEvent.mockClear();
  goto.mockClear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(async () => {
  cleanup();
  chatPaneHint.set('');
  fullReportPrompt.set('');
  await settingsStore.setSetting('ai.selectedModel', 'openai/gpt-5.2');
  await settingsStore.setSetting('display.showAstroTerminology', true);
  vi.restoreAllMocks();
});

describe('ChatPanel greeting', () => {
  it.each([
    ['personality', 'Personality', 'I can see your Personality data.', true],
    ['learn-app', 'Learn About the App', 'I can see data for Learn About the App.', false],
    ['unknown', 'View', 'I can see your View data.', true],
  ])('greets the %s view with its questions', async (viewType, viewLabel, opening, fullReportLink) => {
    await open({ viewType, viewLabel, viewData: '' });
    const greeting = screen.getByText('Or type your own question below.').parentElement!;
    expect(greeting.textContent!.replace(/\s+/g, ' ')).toContain(opening);
    expect(within(greeting).queryAllByRole('button', { name: 'full report is available' })).toHaveLength(fullReportLink ? 1 : 0);
    const questions = within(greeting).queryAllByRole('listitem').map((li) => li.textContent);
    expect(questions).toEqual(getSuggestedQuestions(viewType));
  });

  it('asks about a day of the week the weekly report shows, not about today outside it', async () => {
    const viewData = '=== WEEKLY PLANNER: 2000-01-03 - 2000-01-09 ===\nTimes shown for UTC\n';
    await open({ viewType: 'weekly-planner', viewLabel: 'Weekly Planner', viewData });
    const greeting = screen.getByText('Or type your own question below.').parentElement!;
    const first = within(greeting).queryAllByRole('listitem')[0].textContent!;
    expect(first.startsWith('How does 2000-01-03 differ from other days in the week?')).toBe(true);
  });

  it('sends a suggested question with the terminology directive of the setting', async () => {
    await settingsStore.setSetting('display.showAstroTerminology', false);
    await open();
    const question = getSuggestedQuestions('personality')[0];
    await fireEvent.click(screen.getByRole('button', { name: question }));
    await waitFor(() => expect(requests()).toHaveLength(1));
    const [system, ...rest] = lastRequest().messages;
    expect(system.content).toContain(ASTRO_TERMS_BEGINNER);
    expect(system.content).not.toContain(ASTRO_TERMS_ADVANCED);
    expect(system.content).toContain("Here is the user's Personality:\n\n```\nSun in Leo\n```");
    expect(rest).toEqual([{ role: 'user', content: question }]);
  });

  it('asks for the full report with the published prompt, else the view’s own', async () => {
    fullReportPrompt.set('PUBLISHED PROMPT');
    await open();
    await fireEvent.click(screen.getByRole('button', { name: 'full report is available' }));
    await waitFor(() => expect(requests()).toHaveLength(1));
    expect(lastRequest().messages[0].content.endsWith('\n\nPUBLISHED PROMPT')).toBe(true);
    expect(lastRequest().messages.at(-1)).toEqual({ role: 'user', content: 'Generate a full report.' });
    expect(trackEvent).toHaveBeenCalledWith('ai_query_sent', expect.objectContaining({ query_type: 'report' }));
    cleanup();

    fullReportPrompt.set('');
    await open();
    await fireEvent.click(screen.getByRole('button', { name: 'full report is available' }));
    await waitFor(() => expect(requests()).toHaveLength(2));
    expect(lastRequest().messages[0].content.endsWith(PERSONALITY_FULL_REPORT_PROMPT)).toBe(true);

    // A retry of that request is an ordinary question.
    done();
    await fireEvent.click(await screen.findByRole('button', { name: 'Retry with current model' }));
    await waitFor(() => expect(requests()).toHaveLength(3));
    expect(lastRequest().messages[0].content).not.toContain(PERSONALITY_FULL_REPORT_PROMPT);
    // The question asked again replaces its thread: the earlier answer is not sent along.
    expect(lastRequest().messages.slice(1)).toEqual([{ role: 'user', content: 'Generate a full report.' }]);
  });

  it('shows the view’s hint instead of the greeting while the view lacks input', async () => {
    chatPaneHint.set('Select a second person from the dropdown in the Data pane to see relationship insights.');
    render(ChatPaneHarness, { viewContext: { viewType: 'relationship', viewLabel: 'Relationship', viewData: '' } });
    expect((await screen.findByRole('note')).textContent).toBe(
      'Select a second person from the dropdown in the Data pane to see relationship insights.',
    );
    expect(screen.queryByText('Or type your own question below.')).toBeNull();

    chatPaneHint.set('');
    await screen.findByText('Or type your own question below.');
    expect(screen.queryByRole('note')).toBeNull();
  });

  it.each([
    ['answers false', false],
    ['fails', undefined],
  ])('points to the settings when the key check %s', async (_, answer) => {
    if (answer === undefined) shell = installFakeShell({ files: { 'settings.json': {} }, fail: { validate_api_key: 'no key' } });
    else install(answer);
    render(ChatPaneHarness, { viewContext: PERSONALITY });
    await screen.findByText('To use AI Chat, add your OpenRouter API key in Settings.');
    const box = chatBox();
    expect(box.disabled).toBe(true);
    expect(box.title).toBe('Add API key in Settings');
    await fireEvent.click(screen.getByRole('button', { name: 'Open Settings' }));
    expect(goto).toHaveBeenCalledWith('/settings?focus=openRouterApiKey');
  });
});

describe('ChatPanel conversation', () => {
  it('shows the question, then the reply as it streams, rendered from Markdown', async () => {
    const { container } = await open();
    await type('   ');
    expect(requests()).toHaveLength(0);

    await type('  What about Mars?  ');
    await screen.findByText('What about Mars?');
    await screen.findByText('AI is thinking...');
    expect((chatBox()).value).toBe('');
    await waitFor(() => expect(requests()).toHaveLength(1));
    expect(lastRequest().messages.at(-1)).toEqual({ role: 'user', content: 'What about Mars?' });

    chunk('Mars is **strong** ');
    // Drawn in the frames after the text came, paced by what drawing costs.
    await screen.findByText('strong', {}, { timeout: 5000 });
    expect(screen.queryByText('AI is thinking...')).toBeNull();
    expect(screen.getByLabelText('AI is writing')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open in fullscreen' })).toBeNull();

    chunk('here.');
    done();
    await waitFor(() => expect(screen.queryByLabelText('AI is writing')).toBeNull());
    // The answer is drawn in the frames after its text came.
    const reply = container.querySelector('[data-role="assistant"] .markdown')!;
    await waitFor(() => expect(reply.innerHTML).toBe('<p>Mars is <strong>strong</strong> here.</p>\n'), { timeout: 5000 });

    await fireEvent.click(screen.getByRole('button', { name: 'Open in fullscreen' }));
    const dialog = screen.getByRole('dialog', { name: 'AI Response' });
    expect((await within(dialog).findByText('strong', {}, { timeout: 5000 })).tagName).toBe('STRONG');
    await fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.calls('cancel_chat')).toHaveLength(0);
  });

  it('never runs a script or handler the reply carries', async () => {
    const { container } = await open();
    await type('Hi');
    await waitFor(() => expect(requests()).toHaveLength(1));
    const w = window as unknown as { __ran?: number };
    chunk('<script>window.__ran = 1</script><img src="x.png" onerror="window.__ran = 2"> [x](javascript:window.__ran=3) ok');
    done();
    await screen.findByText(/ok/, {}, { timeout: 5000 });
    const reply = container.querySelector('[data-role="assistant"]')!;
    expect(reply.querySelector('script')).toBeNull();
    expect(reply.querySelector('img')!.hasAttribute('onerror')).toBe(false);
    expect(reply.querySelector('a')?.getAttribute('href') ?? '').not.toContain('javascript:');
    await new Promise((r) => setTimeout(r, 20));
    expect(w.__ran).toBeUndefined();
  });

  it.each([
    ['the stop button', () => fireEvent.click(screen.getByRole('button', { name: 'Stop' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  ])('stops a streaming answer with %s and keeps the partial reply', async (_, stop) => {
    await open();
    await fireEvent.keyDown(document, { key: 'Escape' });
    expect(shell.calls('cancel_chat')).toHaveLength(0);

    await type('Tell me everything');
    await waitFor(() => expect(requests()).toHaveLength(1));
    chunk('Partial answer');
    await screen.findByText('Partial answer', {}, { timeout: 5000 });
    await stop();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Send' })).toBeTruthy());
    expect(shell.calls('cancel_chat')).toEqual([{ conversationId: conversation() }]);
    expect(screen.getByText('Partial answer')).toBeTruthy();
    expect(screen.queryByLabelText('AI is writing')).toBeNull();
  });

  it.each([
    ['the stop button', () => fireEvent.click(screen.getByRole('button', { name: 'Stop' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  ])('stops an answer whose first text has not come with %s', async (_, stop) => {
    await open();
    await type('Are you there?');
    await waitFor(() => expect(requests()).toHaveLength(1));
    await screen.findByText('AI is thinking...');
    await stop();
    await waitFor(() => expect(screen.queryByText('AI is thinking...')).toBeNull());
    expect(shell.calls('cancel_chat')).toEqual([{ conversationId: conversation() }]);
    expect(screen.getByRole('button', { name: 'Send' })).toBeTruthy();
  });

  it.each([
    ['AUTH_FAILED', 'AI service authentication failed. Please try again later.', 'Open Settings'],
    ['MODEL_UNAVAILABLE', 'The selected model is not available. Try a different model in Settings.', 'Change Model'],
    ['INSUFFICIENT_CREDITS', 'AI service temporarily unavailable. Please try again later.', 'Add Credits'],
    ['TIMEOUT', 'The AI took too long to respond. Please try again.', 'Retry'],
    ['CONTEXT_TOO_LONG', 'The conversation is too long for this model. Start a new chat or switch to a model with a larger context window.', null],
  ])('shows %s with its message and action', async (code, message, button) => {
    const openWindow = vi.spyOn(window, 'open').mockImplementation(() => null);
    await open();
    await type('Hi');
    await waitFor(() => expect(requests()).toHaveLength(1));
    chunk('Half');
    emit('error', { code, message, details: 'HTTP 4xx' });
    const box = await screen.findByRole('alert');
    expect(within(box).getByText(message)).toBeTruthy();
    expect(await screen.findByText('Half', {}, { timeout: 5000 })).toBeTruthy();
    const buttons = within(box).getAllByRole('button').map((b) => b.textContent!.trim());
    expect(buttons).toEqual(button ? [button, '✕'] : ['✕']);
    if (!button) return;

    await fireEvent.click(within(box).getByRole('button', { name: button }));
    if (code === 'AUTH_FAILED') expect(goto).toHaveBeenCalledWith('/settings?focus=openRouterApiKey');
    if (code === 'MODEL_UNAVAILABLE') expect(goto).toHaveBeenCalledWith('/settings?focus=selectedModel');
    if (code === 'INSUFFICIENT_CREDITS') expect(openWindow).toHaveBeenCalledWith(CREDITS_PAGE_URL, '_blank', 'noopener,noreferrer');
    if (code === 'TIMEOUT') await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it.each([
    ['a typed question', () => type('What about Mars?'), 'What about Mars?', false],
    ['the full report', () => fireEvent.click(screen.getByRole('button', { name: 'full report is available' })), 'Generate a full report.', true],
  ])('Retry in the error box sends %s again, as it went out, in place of the failed one', async (_, send, text, full) => {
    fullReportPrompt.set('PUBLISHED PROMPT');
    const { container } = await open();
    await send();
    await waitFor(() => expect(requests()).toHaveLength(1));
    emit('error', { code: 'NETWORK_ERROR', message: 'Network error. Check your connection.' });
    const box = await screen.findByRole('alert');
    expect(container.querySelectorAll('[data-role="assistant"]')).toHaveLength(0);

    await fireEvent.click(within(box).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(requests()).toHaveLength(2));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(lastRequest().messages.slice(1)).toEqual([{ role: 'user', content: text }]);
    expect(lastRequest().messages[0].content.endsWith('\n\nPUBLISHED PROMPT')).toBe(full);
    expect([...container.querySelectorAll('[data-role="user"] .plain')].map((m) => m.textContent)).toEqual([text]);
    chunk('Mars is fine.');
    done();
    await screen.findByText('Mars is fine.');
  });

  it('dismisses an error', async () => {
    await open();
    await type('Hi');
    await waitFor(() => expect(requests()).toHaveLength(1));
    emit('error', { code: 'RATE_LIMITED', message: 'Too many requests. Please wait a moment and try again.' });
    await fireEvent.click(within(await screen.findByRole('alert')).getByRole('button', { name: 'Dismiss error' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('ModelSelector with the pane', () => {
  const badge = () => screen.getByRole('button', { name: /^AI model:/ });
  const choose = async (name: RegExp) => {
    await fireEvent.click(badge());
    await fireEvent.click(screen.getByRole('option', { name }));
  };

  it('sets and clears the override, and the request follows it', async () => {
    await settingsStore.setSetting('ai.selectedModel', 'openai/gpt-5-mini');
    await open();
    expect(badge().textContent!.trim()).toBe('GPT-5 Mini');

    await fireEvent.click(badge());
    const options = screen.getAllByRole('option');
    expect(options.find((o) => o.getAttribute('aria-selected') === 'true')!.textContent).toBe('GPT-5 Mini (default)');
    await fireEvent.keyDown(screen.getByRole('option', { name: /^Gemini 3 Flash/ }), { key: 'Enter' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByTestId('override').textContent).toBe('google/gemini-3-flash-preview');
    expect(badge().textContent!.trim()).toBe('Gemini 3 Flash');
    expect(badge().classList.contains('overridden')).toBe(true);

    await type('Which model?');
    await waitFor(() => expect(requests()).toHaveLength(1));
    expect(lastRequest()).toMatchObject({ model: 'google/gemini-3-flash-preview', max_tokens: 16384 });
    done();

    await choose(/^GPT-5 Mini/);
    expect(screen.getByTestId('override').textContent).toBe('none');
    expect(badge().classList.contains('overridden')).toBe(false);
    await type('And now?');
    await waitFor(() => expect(requests()).toHaveLength(2));
    expect(lastRequest()).toMatchObject({ model: 'openai/gpt-5-mini', max_tokens: 32768 });
  });

  it('closes its list on a click elsewhere', async () => {
    await open();
    await fireEvent.click(badge());
    expect(screen.getByRole('listbox')).toBeTruthy();
    await fireEvent.click(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByTestId('override').textContent).toBe('none');
  });
});
