import { describe, expect, it } from 'vitest';
import { AnswerParts, PART_LIMIT, type Part } from './answerParts';

// The final parts of `text` fed in pieces of `step` characters, then the tail.
function cut(text: string, step = text.length, limit?: number): { parts: Part[]; tail: Part[] } {
  const parts = new AnswerParts(limit);
  const out: Part[] = [];
  for (let at = step; at < text.length + step; at += step) {
    expect(parts.feed(text.slice(0, Math.min(at, text.length)))).toBe(true);
    out.push(...parts.take());
  }
  return { parts: out, tail: parts.tail() };
}

const block = (text: string): Part => ({ text, kind: 'block' });

describe('AnswerParts', () => {
  it.each([
    ['one unfinished paragraph', 'Sun in Le', [], [block('Sun in Le')]],
    ['a block is final once the next one begins', 'a\nb\n\nc\n\nd', [block('a\nb\n\n'), block('c\n\n')], [block('d')]],
    // A line begun that may still go on with a list leaves the list open.
    ['a list waits for a line that may be its next item', '- a\n\n1', [], [block('- a\n\n'), block('1')]],
    ['a blank line inside a fence stays in its block', 'x\n\n```\ncode\n\nmore\n```\n\ny\n', [block('x\n\n'), block('```\ncode\n\nmore\n```\n\n')], [block('y\n')]],
    ['an unclosed fence holds the rest', '```ts\na\n\nb', [], [block('```ts\na\n\nb')]],
    ['a tilde fence is not closed by backticks', '~~~\na\n```\n\nb\n~~~\n\nc\n', [block('~~~\na\n```\n\nb\n~~~\n\n')], [block('c\n')]],
    // A loose list is one list, and an indented line continues its item.
    ['the items of a loose list stay together', '- a\n\n- b\n\n  more b\n\nAfter\n', [block('- a\n\n- b\n\n  more b\n\n')], [block('After\n')]],
    ['several blank lines in a row lead the next block', 'a\n\n\nb\n\nc\n', [block('a\n\n'), block('\nb\n\n')], [block('c\n')]],
    ['nothing yet', '', [], []],
  ])('%s', (_, text, parts, tail) => {
    expect(cut(text)).toEqual({ parts, tail });
    // Fed a character at a time, the text is cut the same way.
    expect(cut(text, 1)).toEqual({ parts, tail });
  });

  it('cuts a block longer than its limit at line ends, and a longer line at a blank', () => {
    const limit = 40;
    // A paragraph of short lines: its rest follows after a line break.
    const lines = Array.from({ length: 8 }, (_, i) => `line ${i} of the paragraph`).join('\n');
    const { parts, tail } = cut(lines + '\n\nNext\n', 7, limit);
    expect(parts.map((p) => [p.kind, p.lineBreak ?? false])).toEqual([
      ['block', false],
      ...Array.from({ length: 7 }, () => ['joined', true]),
    ]);
    expect(parts.map((p) => p.text).join('')).toBe(lines + '\n\n');
    expect(tail).toEqual([block('Next\n')]);

    // One line without end: cut at blanks, each part within the limit.
    const endless = Array.from({ length: 30 }, (_, n) => `Sentence ${n}.`).join(' ');
    const long = cut(endless, 5, limit);
    for (const p of [...long.parts, ...long.tail]) expect(p.text.length).toBeLessThanOrEqual(limit);
    expect(long.parts.every((p, i) => (i === 0 ? p.kind === 'block' : p.kind === 'joined' && !p.lineBreak))).toBe(true);
    expect(long.parts.every((p) => p.text.endsWith(' '))).toBe(true);
    expect([...long.parts, ...long.tail].map((p) => p.text).join('')).toBe(endless);

    // No blank at all: cut at the limit, never between a surrogate pair's halves.
    const emoji = '😀'.repeat(50);
    const solid = cut(emoji, 3, limit + 1);
    expect(solid.parts.every((p) => !/[\uD800-\uDBFF]$/.test(p.text))).toBe(true);
    expect([...solid.parts, ...solid.tail].map((p) => p.text).join('')).toBe(emoji);
  });

  it('cuts long code into more lines of the same block, without the closing fence', () => {
    const code = Array.from({ length: 12 }, (_, i) => `let x${i} = ${i};`).join('\n');
    const { parts, tail } = cut('```js\n' + code + '\n```\nAfter\n\nEnd\n', 9, 50);
    const codeParts = parts.filter((p) => p.kind === 'code');
    expect(parts[0].kind).toBe('block');
    expect(parts[0].text.startsWith('```js\n')).toBe(true);
    expect(codeParts.length).toBeGreaterThan(1);
    expect(parts[0].text.slice('```js\n'.length) + codeParts.map((p) => p.text).join('')).toBe(code + '\n');
    // What follows the fence in its block, then the next block.
    expect(parts.at(-1)).toEqual(block('After\n\n'));
    expect(tail).toEqual([block('End\n')]);
  });

  it('hands out the rest when the answer ends, and starts anew on another text', () => {
    const parts = new AnswerParts();
    parts.feed('a\n\nb');
    parts.finish();
    expect(parts.take()).toEqual([block('a\n\n'), block('b')]);
    expect(parts.tail()).toEqual([]);
    parts.finish();
    expect(parts.take()).toEqual([]);
    // A late piece continues the paragraph it ended in.
    parts.feed('a\n\nb, late');
    expect(parts.tail()).toEqual([{ text: ', late', kind: 'joined' }]);

    expect(parts.feed('another answer altogether')).toBe(false);
    expect(parts.feed('a')).toBe(false);
    expect(PART_LIMIT).toBe(8192);
  });
});
