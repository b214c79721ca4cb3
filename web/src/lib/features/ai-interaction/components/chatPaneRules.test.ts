import { describe, expect, it } from 'vitest';
import type { Message } from '../stores/chatStore';
import { CREDITS_PAGE_URL, errorAction, formatMessageTime, retryCutIndex } from './chatPaneRules';

describe('formatMessageTime', () => {
  const now = new Date(2026, 0, 5, 15, 7, 30);
  const ago = (ms: number) => new Date(now.getTime() - ms);
  it.each([
    [0, 'Just now'],
    [59_999, 'Just now'],
    [60_000, '1m ago'],
    [59 * 60_000 + 59_999, '59m ago'],
    [3_600_000, '1h ago'],
    [24 * 3_600_000 - 1, '23h ago'],
  ])('%i ms old reads %s', (age, text) => {
    expect(formatMessageTime(ago(age), now)).toBe(text);
  });

  it('gives month, day and time from a day on', () => {
    expect(formatMessageTime(new Date(2026, 0, 3, 15, 7), now)).toBe('Jan 3, 3:07 PM');
  });
});

describe('retryCutIndex', () => {
  const msg = (role: Message['role'], content: string): Message => ({ id: content + role, role, content, timestamp: new Date() });
  const thread = [msg('user', 'a'), msg('assistant', 'x'), msg('user', 'b'), msg('assistant', 'y'), msg('user', 'a'), msg('assistant', 'z')];

  it('cuts at the last user message with exactly that text', () => {
    expect(retryCutIndex(thread, 'a')).toBe(4);
    expect(retryCutIndex(thread, 'b')).toBe(2);
  });

  it('ignores assistant messages and near matches', () => {
    expect(retryCutIndex(thread, 'x')).toBe(-1);
    expect(retryCutIndex(thread, 'a ')).toBe(-1);
  });
});

describe('errorAction', () => {
  it.each([
    ['AUTH_FAILED', { label: 'Open Settings', kind: 'navigate', target: '/settings?focus=openRouterApiKey' }],
    ['INSUFFICIENT_CREDITS', { label: 'Add Credits', kind: 'external', target: CREDITS_PAGE_URL }],
    ['MODEL_UNAVAILABLE', { label: 'Change Model', kind: 'navigate', target: '/settings?focus=selectedModel' }],
    ['RATE_LIMITED', { label: 'Retry', kind: 'retry' }],
    ['NETWORK_ERROR', { label: 'Retry', kind: 'retry' }],
    ['TIMEOUT', { label: 'Retry', kind: 'retry' }],
    ['UNKNOWN', { label: 'Retry', kind: 'retry' }],
    ['CONTEXT_TOO_LONG', null],
    ['SOMETHING_NEW', null],
  ])('%s', (code, action) => {
    expect(errorAction(code)).toEqual(action);
  });
});
