// How a plain-text report is laid out on screen. Reports mix prose with
// column-aligned tables (the engine's listings and our own ranked tables).
// Prose may wrap at the pane's edge; a table row may not, or its columns
// fall apart: rows keep their line and the report scrolls sideways instead.

/** One run of a report's text: a table row (or several in a row), or anything else. */
export interface ReportPiece {
  text: string;
  row: boolean;
}

// A cell edge: a bar beside a cell's text, or a bar in a ruler ("-----|----").
const CELL_EDGE = /\S\s*\||\|\s*\S/;
// A gap of two or more spaces between two words lines up a column.
const COLUMN_GAP = /\S {2,}\S/;
// Tables are narrow; a longer line with a double space is a paragraph
// written with two spaces after its full stops, and it must wrap.
const ROW_WIDTH = 120;

/** Whether a line of a report is a table row, whose spaces are its columns. */
export function isTableRow(line: string): boolean {
  return CELL_EDGE.test(line) || (line.length <= ROW_WIDTH && COLUMN_GAP.test(line));
}

/**
 * Splits a report into pieces whose texts, joined, give the report back
 * unchanged; consecutive rows share one piece, and the line breaks between
 * pieces belong to the prose around them.
 */
export function reportPieces(text: string): ReportPiece[] {
  const pieces: ReportPiece[] = [];
  const add = (part: string, row: boolean) => {
    if (part === '') return;
    const last = pieces.at(-1);
    if (last && last.row === row) last.text += part;
    else pieces.push({ text: part, row });
  };
  const lines = text.split('\n');
  const rows = lines.map(isTableRow);
  lines.forEach((line, i) => {
    add(line, rows[i]);
    if (i < lines.length - 1) add('\n', rows[i] && rows[i + 1]);
  });
  return pieces;
}
