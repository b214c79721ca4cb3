import { describe, expect, it } from 'vitest';
import { isTableRow, reportPieces } from './reportLayout';

describe('isTableRow', () => {
  it.each([
    ['Rank | Aspect              | Orb    | Power | Trend', true],
    ['-----|---------------------|--------|-------|----------', true],
    ['   2 | Sun Conjunction Venus |  +1:57 | 15.10 | Applying', true],
    ['Sun       2Ari07 [ 5th house]', true],
    ['Sun : 24Gem13   + 0:00\' (-) [10th house] [-] +0.955  -  House cusp  1: 26Leo08', true],
    ['Mon Dec 29 2:13am - Mon Dec 29 11:57am (Duration: 9:44)', false],
    ['Major Aspects In Effect:', false],
    ['------------------------------------------------------------', false],
    ['', false],
    ['   indented prose', false],
    // A long paragraph with two spaces after its full stops wraps like any other.
    [`Analyze the relationship in four domains.  1. Potential for ${'a lasting bond, '.repeat(8)}`, false],
  ])('%j is a row: %s', (line, row) => {
    expect(isTableRow(line)).toBe(row);
  });
});

describe('reportPieces', () => {
  const report = [
    'LONG-TERM TRANSITS:',
    '',
    'Rank | Transit   | Orb',
    '-----|-----------|-----',
    '   1 | Pluto Sex |  0:35',
    '',
    'Mercury: CLEAR (13.4° → 9.8°, Applying)',
    'Sun       2Ari07 [ 5th house]',
  ].join('\n');

  it('gives the text back unchanged, with consecutive rows in one piece', () => {
    const pieces = reportPieces(report);
    expect(pieces.map((p) => p.text).join('')).toBe(report);
    expect(pieces).toEqual([
      { text: 'LONG-TERM TRANSITS:\n\n', row: false },
      { text: 'Rank | Transit   | Orb\n-----|-----------|-----\n   1 | Pluto Sex |  0:35', row: true },
      { text: '\n\nMercury: CLEAR (13.4° → 9.8°, Applying)\n', row: false },
      { text: 'Sun       2Ari07 [ 5th house]', row: true },
    ]);
  });

  it.each(['', 'one line', 'ends with a break\n', '\n\n'])('keeps %j as it is', (text) => {
    expect(reportPieces(text).map((p) => p.text).join('')).toBe(text);
  });
});
