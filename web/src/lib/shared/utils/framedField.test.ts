// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { isTextEntry, mountFramedField } from './framedField';

afterEach(() => document.body.replaceChildren());

function framed(tag: 'textarea' | 'input' = 'textarea') {
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const { field } = mountFramedField(frame, tag, { css: 'textarea { color: rgb(1, 2, 3); }' });
  return { frame, field };
}

const press = (target: Element, init: KeyboardEventInit) => {
  const event = new (target.ownerDocument.defaultView!.KeyboardEvent)('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};

describe('a field in a frame of its own', () => {
  it("lives in the frame's document with its own style sheet", () => {
    const { frame, field } = framed();
    expect(field.ownerDocument).toBe(frame.contentDocument);
    expect(field.ownerDocument).not.toBe(document);
    expect(frame.contentDocument!.compatMode).toBe('CSS1Compat');
    expect(frame.contentDocument!.head.querySelector('style')!.textContent).toContain('color: rgb(1, 2, 3)');
  });

  it("passes the keys it does not take on to the page, and the page's preventing reaches the field", () => {
    const { frame, field } = framed();
    const seen: string[] = [];
    const onPage = (e: KeyboardEvent) => {
      seen.push(`${e.key}${e.ctrlKey ? '+ctrl' : ''}${e.shiftKey ? '+shift' : ''} on ${(e.target as Element).tagName}`);
      if (e.key === 'F9') e.preventDefault();
    };
    document.addEventListener('keydown', onPage);
    // The field's own handler takes Enter (as the chat box's send does).
    field.addEventListener('keydown', (e: Event) => {
      if ((e as KeyboardEvent).key === 'Enter') e.preventDefault();
    });
    try {
      const cases: [KeyboardEventInit, boolean][] = [
        [{ key: 'L', ctrlKey: true, shiftKey: true }, false],
        [{ key: 'F9' }, true],
        [{ key: 'Enter' }, true],
        [{ key: 'Escape' }, false],
      ];
      const prevented = cases.map(([init]) => press(field, init).defaultPrevented);
      expect(prevented).toEqual(cases.map(([, want]) => want));
      expect(seen).toEqual(['L+ctrl+shift on IFRAME', 'F9 on IFRAME', 'Escape on IFRAME']);
    } finally {
      document.removeEventListener('keydown', onPage);
    }
    expect(frame.isConnected).toBe(true);
  });

  it('counts as a text entry while its field has the focus, as fields of the page do', () => {
    const { frame, field } = framed('input');
    const page = document.createElement('input');
    const button = document.createElement('button');
    document.body.append(page, button);
    expect([isTextEntry(page), isTextEntry(button), isTextEntry(null)]).toEqual([true, false, false]);
    expect(isTextEntry(frame)).toBe(false);
    field.focus();
    expect(isTextEntry(frame)).toBe(true);
  });
});
