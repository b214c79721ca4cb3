// Draws one assistant answer into its element, part by part (answerParts.ts):
// a final part is rendered once and appended, never rendered or set again;
// only the part being written is drawn anew, and it is never larger than a
// part. The drawing happens in animation frames, at most FRAME_BUDGET_MS of
// rendering a frame, so an answer that comes faster than the page draws (a
// flood, a huge answer that ends at once) is drawn over several frames
// while the page keeps answering its clicks, its wheel and its Stop button.
import { AnswerParts, type Part } from './answerParts';
import { renderMarkdown, renderMarkdownInline } from './markdown';

/** Rendering time one frame may spend on an answer. */
export const FRAME_BUDGET_MS = 8;
const FRAME_MS = 1000 / 60;
const EXPENSIVE_MS = 8;
const SPACING = 4;
const MAX_SPACING_MS = 1000;
// Ten drawings a second read as a smooth stream; each costs a layout and a
// paint of the thread's visible part (it follows the answer's end).
const MIN_INTERVAL_MS = 100;

export interface AnswerDrawingOptions {
  /** Called after a frame changed what the answer shows. */
  onDrawn?: () => void;
  /** Called when the answer cannot be rendered; the caller shows its raw text. */
  onFailure?: (err: unknown) => void;
}

const CLOSING_FENCE = /\n? {0,3}(`{3,}|~{3,})[ \t]*\n?$/;

export class AnswerDrawing {
  private parts = new AnswerParts();
  private queue: Part[] = [];
  private tailNodes: Node[] = [];
  private text = '';
  private finished = false;
  private frame = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  // When the last drawing began, until the frame after it has measured it.
  private drawnAt: number | null = null;
  // No drawing before this moment (an expensive one was just made).
  private nextAt = 0;
  // The text of the part being written as it is drawn.
  private drawnTail = '';
  private failed = false;

  constructor(
    private readonly host: HTMLElement,
    private readonly options: AnswerDrawingOptions = {},
  ) {}

  /**
   * The answer's whole text so far; `finished` once no more comes. The text
   * is drawn in the next frames.
   */
  update(text: string, finished: boolean): void {
    if (this.failed) return;
    this.text = text;
    this.finished = finished;
    this.schedule();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    clearTimeout(this.timer);
    this.frame = 0;
    this.timer = undefined;
  }

  // Drawing is paced: at most one drawing every MIN_INTERVAL_MS, and by what
  // it costs: the frame after a drawing comes once that drawing was
  // rendered, laid out and painted, and when that took more than
  // EXPENSIVE_MS beyond a frame (a slow machine, every core busy), the next
  // drawing waits SPACING times as long, so the answer leaves most of the
  // page's time to its timers, its wheel and its Stop button.
  private schedule() {
    if (this.frame || this.timer) return;
    const wait = this.nextAt - performance.now();
    if (wait > 0) {
      this.timer = setTimeout(() => {
        this.timer = undefined;
        this.schedule();
      }, wait);
      return;
    }
    this.frame = requestAnimationFrame(() => this.onFrame());
  }

  private onFrame() {
    this.frame = 0;
    if (this.drawnAt !== null) {
      const cost = performance.now() - this.drawnAt - FRAME_MS;
      // At most a second: on a machine whose every core is busy, a frame's
      // time is mostly waiting for a core, not drawing.
      this.nextAt =
        cost > EXPENSIVE_MS
          ? performance.now() + Math.min(SPACING * cost, MAX_SPACING_MS)
          : this.drawnAt + MIN_INTERVAL_MS;
      this.drawnAt = null;
      if (this.nextAt > performance.now()) {
        this.schedule();
        return;
      }
    }
    const started = performance.now();
    let drew: boolean;
    try {
      drew = this.draw();
    } catch (err) {
      this.failed = true;
      this.options.onFailure?.(err);
      return;
    }
    if (drew) {
      // The next frame measures this one, and draws what is left.
      this.drawnAt = started;
      this.frame = requestAnimationFrame(() => this.onFrame());
    }
  }

  // One frame's drawing; true when it changed the page or left more to draw.
  private draw(): boolean {
    const started = performance.now();
    if (this.parts.whole !== this.text && !this.parts.feed(this.text)) {
      // Another text (a retried answer): start anew.
      this.parts = new AnswerParts();
      this.queue = [];
      this.clearTail();
      this.host.replaceChildren();
      this.parts.feed(this.text);
    }
    if (this.finished) this.parts.finish();
    const fresh = this.parts.take();
    let changed = false;
    if (fresh.length > 0) {
      // The part being written is among them, or before them.
      this.clearTail();
      this.queue.push(...fresh);
      changed = true;
    }
    while (this.queue.length > 0) {
      this.append(this.queue.shift()!);
      if (performance.now() - started >= FRAME_BUDGET_MS) break;
    }
    if (this.queue.length === 0) {
      const tail = this.parts.tail();
      const key = tail.map((p) => p.text).join('');
      if (key !== this.drawnTail) {
        this.clearTail();
        for (const part of tail) this.append(part, this.tailNodes);
        this.drawnTail = key;
        changed = true;
      }
    }
    if (changed) this.options.onDrawn?.();
    return changed || this.queue.length > 0;
  }

  private clearTail() {
    for (const node of this.tailNodes) node.parentNode?.removeChild(node);
    this.tailNodes = [];
    this.drawnTail = '';
  }

  // Adds `part` at the end of the answer; its nodes are noted in `track`
  // when they are to be taken away again.
  private append(part: Part, track?: Node[]) {
    if (part.kind === 'code') {
      const code = this.lastCode();
      const text = part.text.replace(CLOSING_FENCE, (m) => (m.startsWith('\n') ? '\n' : ''));
      const node = document.createTextNode(text);
      code.appendChild(node);
      track?.push(node);
      return;
    }
    const html =
      part.kind === 'joined'
        ? `<p class="joined">${part.lineBreak ? '<br>' : ''}${renderMarkdownInline(part.text)}</p>`
        : renderMarkdown(part.text);
    const template = document.createElement('template');
    template.innerHTML = html;
    const nodes = [...template.content.childNodes];
    this.host.append(template.content);
    track?.push(...nodes);
  }

  // The code element that more lines of a fenced block go to: the last one
  // of the answer, or a new one when the answer ends with something else.
  private lastCode(): HTMLElement {
    const last = this.host.lastElementChild;
    const code = last?.tagName === 'PRE' ? (last.querySelector('code') ?? (last as HTMLElement)) : null;
    if (code) return code as HTMLElement;
    const pre = document.createElement('pre');
    const created = document.createElement('code');
    pre.append(created);
    this.host.append(pre);
    return created;
  }
}
