// An answer is drawn in parts, so that the cost of drawing it follows what is
// new rather than what it already holds: a part, once drawn, is final and
// never drawn again, and no part is larger than PART_LIMIT, however long a
// block of the answer grows (one endless paragraph, a huge list or code).
// This module only cuts the text; answerDrawing.ts draws the parts.

/** The most characters one part holds. */
export const PART_LIMIT = 8 * 1024;

/**
 * How a part is drawn: `block` as Markdown on its own; `joined` as the rest
 * of the paragraph before it, its inline Markdown in a paragraph that
 * follows on without a gap (after a line break when `lineBreak`); `code` as
 * more lines of the fenced code block before it, plain text added to it.
 */
export type PartKind = 'block' | 'joined' | 'code';

export interface Part {
  text: string;
  kind: PartKind;
  lineBreak?: boolean;
}

type BlockKind = 'paragraph' | 'list' | 'other';

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^ {0,3}([-*+]|\d{1,9}[.)])(\s|$)/;
// A line that starts anything but a paragraph.
const NOT_PARAGRAPH = /^ {0,3}([#>|<]|([-*+]|\d{1,9}[.)])(\s|$)|(`{3,}|~{3,})|([-*_] *){3,}$)|^( {4}|\t)/;

function blockKindOf(line: string): BlockKind {
  if (LIST_ITEM.test(line)) return 'list';
  return NOT_PARAGRAPH.test(line) ? 'other' : 'paragraph';
}

/**
 * Cuts a growing answer into final parts. Feed it the whole text each time
 * (it only reads what is new), take the parts that became final, and draw
 * the rest (`tail`) as the part being written.
 *
 * A block ends at a blank line outside fenced code, unless the next line
 * continues it (an indented line, or another item of the same list); a
 * block longer than PART_LIMIT is cut at a line end, and a line longer than
 * that at a blank, or anywhere when it has none.
 */
export class AnswerParts {
  private text = '';
  /** Start of the first line not yet read. */
  private scanAt = 0;
  /** End of the last part handed out, or cut and waiting in `ready`. */
  private cutAt = 0;
  private ready: Part[] = [];
  private nextKind: PartKind = 'block';
  private nextLineBreak = false;
  private block: BlockKind | null = null;
  private fence: string | null = null;
  /** End of a blank line that ends the block unless the next line continues it. */
  private pendingCut = -1;

  constructor(private readonly limit = PART_LIMIT) {}

  /**
   * Takes the whole text so far. Answers false, changing nothing, when it
   * does not continue the text fed before (the caller starts anew).
   */
  feed(text: string): boolean {
    if (text.length < this.text.length) return false;
    // A look at the end of the old text, not a comparison of all of it:
    // answers only ever grow.
    const from = Math.max(0, this.text.length - 64);
    if (text.slice(from, this.text.length) !== this.text.slice(from)) return false;
    this.text = text;
    this.scan();
    return true;
  }

  /** The parts that became final since the last call, in order. */
  take(): Part[] {
    return this.ready.splice(0);
  }

  /**
   * The text after the final parts, as the parts it would make if the
   * answer ended now (at most two: the block being written may follow a
   * finished one whose end is not yet sure).
   */
  tail(): Part[] {
    const end = this.text.length;
    if (this.cutAt >= end) return [];
    if (this.pendingCut > this.cutAt && this.pendingCut < end) {
      return [this.part(this.cutAt, this.pendingCut), { text: this.text.slice(this.pendingCut), kind: 'block' }];
    }
    return [this.part(this.cutAt, end)];
  }

  /**
   * The answer has ended: what is left becomes final parts too. Text fed
   * after it (a late piece) continues in new parts.
   */
  finish(): void {
    const rest = this.tail();
    if (rest.length === 0) return;
    this.ready.push(...rest);
    this.cutAt = this.text.length;
    this.pendingCut = -1;
    [this.nextKind, this.nextLineBreak] = this.continuation(false);
  }

  /** The text fed so far. */
  get whole(): string {
    return this.text;
  }

  private part(start: number, end: number): Part {
    const part: Part = { text: this.text.slice(start, end), kind: this.nextKind };
    if (this.nextKind === 'joined' && this.nextLineBreak) part.lineBreak = true;
    return part;
  }

  private cut(at: number, next: PartKind, lineBreak = false, text?: string) {
    at = Math.max(at, this.cutAt);
    if (at > this.cutAt) {
      const part = this.part(this.cutAt, at);
      if (text !== undefined) part.text = text;
      this.ready.push(part);
    }
    this.cutAt = at;
    this.nextKind = next;
    this.nextLineBreak = lineBreak;
  }

  // The kind of the part that continues the block being written after a cut
  // inside it.
  private continuation(lineBreak: boolean): [PartKind, boolean] {
    if (this.fence) return ['code', false];
    if (this.block === 'paragraph' || this.block === null) return ['joined', lineBreak];
    return [lineBreak ? 'block' : 'joined', false];
  }

  private scan() {
    const text = this.text;
    while (this.scanAt < text.length) {
      const at = this.scanAt;
      const newline = text.indexOf('\n', at);
      if (newline === -1) break;
      const lineEnd = newline + 1;
      const line = text.slice(at, newline);
      // A part never grows past the limit: cut before the line that would
      // take it there (its line end is a line break of the block).
      if (lineEnd - this.cutAt > this.limit && at > this.cutAt) {
        const [kind, lineBreak] = this.continuation(true);
        this.cut(at, kind, lineBreak);
      }
      this.cutLongLine(lineEnd);
      this.readLine(line, at, lineEnd);
      this.scanAt = lineEnd;
    }
    // The line being written may already show that the block before it has
    // ended, so that block needs no drawing again while this one grows.
    if (this.pendingCut >= 0 && this.scanAt < text.length) this.settlePending(text.slice(this.scanAt));
    // The line being written, as a whole line would be cut.
    if (text.length - this.cutAt > this.limit && this.scanAt > this.cutAt) {
      const [kind, lineBreak] = this.continuation(true);
      this.cut(this.scanAt, kind, lineBreak);
    }
    this.cutLongLine(text.length);
  }

  // Cuts the line before `end` while what follows the last cut is longer
  // than the limit: at its last blank in the second half of the limit, or at
  // the limit itself (never between the halves of a surrogate pair).
  private cutLongLine(end: number) {
    while (end - this.cutAt > this.limit) {
      const from = this.cutAt + (this.limit >> 1);
      let at = this.cutAt + this.limit;
      if (!this.fence) {
        const blank = Math.max(this.text.lastIndexOf(' ', at - 1), this.text.lastIndexOf('\t', at - 1));
        if (blank >= from) at = blank + 1;
      }
      const code = this.text.charCodeAt(at - 1);
      if (code >= 0xd800 && code <= 0xdbff) at--;
      const [kind, lineBreak] = this.continuation(false);
      this.cut(at, kind, lineBreak);
    }
  }

  // Ends the block before a blank line once the start of the line after it
  // (`start`, not yet whole) shows that it cannot go on with that block: it
  // is not indented and cannot become an item of the block's list.
  private settlePending(start: string) {
    if (start.trim() === '' || /^[ \t]/.test(start)) return;
    if (this.block === 'list' && /^ {0,3}([-*+]|\d{1,9}[.)]?)(\s|$)/.test(start.slice(0, 12))) return;
    this.cut(this.pendingCut, 'block');
    this.block = null;
    this.pendingCut = -1;
  }

  private readLine(line: string, at: number, lineEnd: number) {
    const marker = FENCE.exec(line)?.[1];
    if (this.fence) {
      if (marker && marker[0] === this.fence[0] && marker.length >= this.fence.length && line.trim() === marker) {
        this.fence = null;
        // A part that only continues the code ends with it; the closing
        // fence itself is no code.
        if (this.nextKind === 'code') this.cut(lineEnd, 'block', false, this.text.slice(this.cutAt, at));
      }
      return;
    }
    if (line.trim() === '') {
      if (this.block !== null && this.pendingCut < 0) this.pendingCut = lineEnd;
      return;
    }
    if (this.pendingCut >= 0) {
      const continues = /^[ \t]/.test(line) || (this.block === 'list' && LIST_ITEM.test(line));
      if (!continues) {
        this.cut(this.pendingCut, 'block');
        this.block = null;
      }
      this.pendingCut = -1;
    }
    if (this.block === null) this.block = blockKindOf(line);
    if (marker) this.fence = marker;
  }
}
