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
 * A streaming reply cut into the blocks it has finished and the one still
 * being written: the text is cut after each blank line that lies outside a
 * fenced code block, so every block but the last is final and its HTML can
 * be kept while the reply grows. Joined, the blocks give the text back.
 * (A block rendered alone can differ from the whole reply rendered at once,
 * e.g. a loose list's later items; the finished reply is rendered whole.)
 */
export function streamingBlocks(text: string): string[] {
  const blocks: string[] = [];
  let fence: string | null = null;
  let start = 0;
  let at = 0;
  while (at < text.length) {
    const end = text.indexOf('\n', at);
    const lineEnd = end === -1 ? text.length : end + 1;
    const line = text.slice(at, end === -1 ? text.length : end);
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) fence = null;
    } else if (marker) {
      fence = marker;
    } else if (line.trim() === '' && end !== -1 && at > start) {
      blocks.push(text.slice(start, lineEnd));
      start = lineEnd;
    }
    at = lineEnd;
  }
  if (start < text.length || blocks.length === 0) blocks.push(text.slice(start));
  return blocks;
}
