// The model's replies are Markdown written by a remote service, so they are
// rendered to HTML and then cleaned before the page shows them: nothing in a
// reply may run code or change the page around it.
import DOMPurify from 'dompurify';
import { Marked } from 'marked';

// Our own instance, so options set here never leak into other users of the library.
const markdown = new Marked({ gfm: true, breaks: true, async: false });

const SANITIZE_CONFIG = {
  // Scripts, frames and plugins could run code; a style element would restyle
  // the whole application, not just the reply; a form could post the page away.
  FORBID_TAGS: ['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'style', 'form', 'base', 'meta', 'link'],
  // An inline style could lay a reply over the chat pane or the whole window
  // (a fixed position, a huge size); replies take the pane's own styles.
  FORBID_ATTR: ['style'],
};

/**
 * The reply `text` as sanitised HTML. Event-handler attributes and links or
 * sources with a script scheme are dropped by the sanitiser's own rules.
 * Throws when the text cannot be rendered or no sanitiser is available, so
 * the caller can show the raw text instead.
 */
export function renderMarkdown(text: string): string {
  // Without a DOM the sanitiser hands its input back unchanged; never show that.
  if (!DOMPurify.isSupported) throw new Error('HTML sanitiser unavailable');
  const html = markdown.parse(text, { async: false });
  return DOMPurify.sanitize(html, SANITIZE_CONFIG);
}

/**
 * The inline Markdown of `text` (emphasis, code, links; no blocks) as
 * sanitised HTML: the rest of a paragraph that was drawn in parts. Throws as
 * `renderMarkdown` does.
 */
export function renderMarkdownInline(text: string): string {
  if (!DOMPurify.isSupported) throw new Error('HTML sanitiser unavailable');
  const html = markdown.parseInline(text, { async: false });
  return DOMPurify.sanitize(html, SANITIZE_CONFIG);
}
