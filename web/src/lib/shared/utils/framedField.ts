// A text field in a document of its own, shown through an iframe of the
// page.
//
// Emptying a field, or typing the first letter into an empty one, removes
// the node that holds the document's text selection (the line's text, or
// the placeholder break of an empty line). WebKit then clears the
// selection's drawing and lays the document out again from its root, and
// repaints the root whole: in the window, which paints in software, that
// is the whole window with its report, some 20 ms or more, for those two
// keys. In a document of its own the root is the field's small frame, and
// those keys cost what any other key costs.
//
// The frame has no address: its document is the empty one every frame
// starts with, of the page's own origin, so the page reaches its field as
// its own. The frame passes the keys its field does not take on to the
// page, as if pressed on the frame, so the page's own key handlers (and
// any that prevent a key's default) still see them.

// Room around the field inside its frame for the focus ring, which the
// frame would otherwise cut; the frame's negative margin gives it back, so
// the field stands where a field of the page would.
const RING = 3;

const BASE_CSS = `
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; background: transparent; }
body { display: flex; align-items: flex-start; font: inherit; padding: ${RING}px; box-sizing: border-box; }
`;

export interface FramedFieldOptions {
  /** The field's own style sheet, as in the frame's document. */
  css: string;
  /** Called when the frame changes size, as it does when it is shown. */
  onResize?: () => void;
}

export interface FramedField<E> {
  field: E;
  /** Ends what the frame watches. */
  dispose: () => void;
}

export function mountFramedField<K extends 'textarea' | 'input'>(
  frame: HTMLIFrameElement,
  tag: K,
  { css, onResize }: FramedFieldOptions,
): FramedField<HTMLElementTagNameMap[K]> {
  const doc = frame.contentDocument;
  if (!doc) throw new Error('The field frame has no document');
  Object.assign(frame.style, { display: 'block', border: 'none', background: 'transparent', margin: `-${RING}px` });
  // A frame's first document is in quirks mode, where fields measure
  // differently (their padding inside their height); written anew with a
  // doctype it lays the field out as the page lays out its own.
  doc.open();
  doc.write('<!DOCTYPE html><html><head></head><body></body></html>');
  doc.close();
  const host = getComputedStyle(frame);
  const root = getComputedStyle(frame.ownerDocument.documentElement);
  doc.documentElement.lang = frame.ownerDocument.documentElement.lang;
  const style = doc.createElement('style');
  // The page's font and root size (rem), so that the field reads as the page's.
  style.textContent = `${BASE_CSS}\nhtml { font-family: ${host.fontFamily}; font-size: ${root.fontSize}; }\n${css}`;
  doc.head.append(style);
  const field = doc.createElement(tag);
  doc.body.append(field);
  doc.addEventListener('keydown', (event) => {
    if (event.defaultPrevented) return;
    const passed = new KeyboardEvent('keydown', {
      key: event.key,
      code: event.code,
      location: event.location,
      repeat: event.repeat,
      isComposing: event.isComposing,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      bubbles: true,
      cancelable: true,
      composed: true,
    });
    if (!frame.dispatchEvent(passed)) event.preventDefault();
  });
  const watch = onResize && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(() => onResize()) : null;
  watch?.observe(frame);
  return { field, dispose: () => watch?.disconnect() };
}

/**
 * Makes the frame as tall as its field and the ring's room. A field in a
 * hidden pane is not laid out: its frame keeps its height until it is
 * shown (and measured again then, through onResize).
 */
export function fitFrame(frame: HTMLIFrameElement, field: HTMLElement): void {
  if (field.getClientRects().length === 0) return;
  const outer = `${field.offsetHeight + 2 * RING}px`;
  if (frame.style.height !== outer) frame.style.height = outer;
}

/** Whether a focused element is a field, a frame holding one included. */
export function isTextEntry(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return (
    tag === 'INPUT' ||
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    (el as HTMLElement).isContentEditable ||
    (tag === 'IFRAME' && isTextEntry((el as HTMLIFrameElement).contentDocument?.activeElement ?? null))
  );
}
