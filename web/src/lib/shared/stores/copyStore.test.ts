import { beforeEach, describe, expect, it, vi } from 'vitest';

const trackEvent = vi.fn();
vi.mock('./analyticsStore', () => ({ trackEvent: (...args: unknown[]) => trackEvent(...args) }));

const { recordCopy } = await import('./copyStore');

beforeEach(() => trackEvent.mockReset());

describe('recordCopy', () => {
  it.each([
    [undefined, undefined, {}],
    ['personality', undefined, { view: 'personality' }],
    [undefined, 'data', { content_type: 'data' }],
    ['daily-planner', 'instructions', { view: 'daily-planner', content_type: 'instructions' }],
  ])('view %s, content type %s sends %j', (view, contentType, data) => {
    recordCopy(view, contentType);
    expect(trackEvent).toHaveBeenCalledTimes(1);
    expect(trackEvent.mock.calls[0][0]).toBe('copy_button_clicked');
    expect(trackEvent.mock.calls[0][1]).toStrictEqual(data);
  });
});
