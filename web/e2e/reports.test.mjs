// Reports in the data pane keep their columns: every character of a table
// row sits at the x of the same character in the rows around it, a row
// never wraps, and prose still wraps at the pane's edge.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { personRecord, startHarness, waitForTitle } from './harness.mjs';

const WEEKLY = readFileSync(
  new URL('../../core/tests/fixtures/reports/weekly_2025-12-29_person.txt', import.meta.url),
  'utf8',
);
const linesOf = (text, first, count) => {
  const lines = text.split('\n');
  const at = lines.indexOf(first);
  assert.ok(at >= 0, `no line ${first}`);
  return lines.slice(at, at + count);
};

// Rows whose bars stand where the header's do, and rows whose long names
// push them out: both must keep every character in its text column.
const ASPECTS = linesOf(WEEKLY, 'Rank | Aspect              | Orb    | Power | Trend', 6);
const LONG_TERM = linesOf(WEEKLY, 'Rank | Transit                    | Orb    | Power | Trend', 6);

const PARAGRAPH =
  'Analyze the relationship in four domains.  1. Potential for attraction: the planets of each person in ' +
  "the other's 5th and 7th houses, in each direction, and the asymmetries between the two directions.";
const OVERLAY = [
  'BEA PLANETS IN CAL HOUSES',
  'Sun       2Ari07 [ 5th house]',
  'Moon      0Gem57 [ 7th house]',
  'Mercury   8Pis25 [ 4th house]',
  'Ascendant 14Leo02 [ 1st house]',
];
const RELATIONSHIP = ['Relationship of Bea and Cal', '', ...OVERLAY, '', PARAGRAPH].join('\n');

const PEOPLE = [personRecord('b', 'Bea', '1990-05-15'), personRecord('c', 'Cal', '1980-02-01')];
const seed = {
  stores: { 'nimbrel.dat': { birth_data_records: PEOPLE, birth_data_settings: { selectedBirthDataId: 'b' } } },
  commands: { get_weekly_planner: WEEKLY, calculate_relationship_chart_view: RELATIONSHIP },
};

/**
 * Where each character of each line is drawn: { x, y } of its box, per line,
 * found in the report's text (its text nodes hold the report unchanged).
 */
function layoutOf(page, lines) {
  return page.evaluate((wanted) => {
    const report = document.querySelector('[data-pane="raw-data"] .report');
    const walker = document.createTreeWalker(report, NodeFilter.SHOW_TEXT);
    const nodes = [];
    let all = '';
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      nodes.push({ node: n, start: all.length });
      all += n.data;
    }
    const box = (index) => {
      const { node, start } = nodes.findLast((x) => x.start <= index);
      const range = document.createRange();
      range.setStart(node, index - start);
      range.setEnd(node, index - start + 1);
      const r = range.getBoundingClientRect();
      return { x: Math.round(r.x * 10) / 10, y: Math.round(r.y) };
    };
    const right = report.getBoundingClientRect().right;
    return {
      right,
      face: getComputedStyle(report).fontFamily,
      lines: wanted.map((line) => {
        const at = all.indexOf(line);
        if (at < 0) return null;
        return [...line].map((_, i) => box(at + i));
      }),
    };
  }, lines);
}

function assertColumns(layout, lines) {
  assert.match(layout.face, /monospace/);
  layout.lines.forEach((boxes, n) => {
    assert.ok(boxes, `line not shown as it stands: ${lines[n]}`);
    // One line on screen: a wrapped row would put its tail lower down.
    assert.equal(new Set(boxes.map((b) => b.y)).size, 1, `row wraps: ${lines[n]}`);
  });
  const width = Math.min(...lines.map((l) => l.length));
  for (let i = 0; i < width; i++) {
    const xs = new Set(layout.lines.map((boxes) => boxes[i].x));
    assert.equal(xs.size, 1, `column ${i} is drawn at ${[...xs].join(', ')}:\n${lines.join('\n')}`);
  }
}

describe('report columns', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it("lines up the weekly's aspect and long-term transit tables", async () => {
    const page = await h.openPage('/weekly-planner', seed, { now: '2025-12-29T12:00:00Z', timezoneId: 'UTC' });
    try {
      await waitForTitle(page, 'Weekly Planner | Nimbrel');
      await page.locator('[data-pane="raw-data"] .report', { hasText: 'LONG-TERM TRANSITS' }).waitFor();
      for (const table of [ASPECTS, LONG_TERM]) assertColumns(await layoutOf(page, table), table);
    } finally {
      await page.context().close();
    }
  });

  it("lines up the relationship view's house overlays and wraps its prose", async () => {
    const page = await h.openPage('/relationship', seed);
    try {
      await waitForTitle(page, 'Relationship | Nimbrel');
      await page.getByLabel('Second person').selectOption('c');
      await page.locator('[data-pane="raw-data"] .report', { hasText: 'PLANETS IN' }).waitFor();
      const rows = OVERLAY.slice(1);
      assertColumns(await layoutOf(page, rows), rows);

      // The paragraph, though it has a double space, wraps inside the pane.
      const { lines, right } = await layoutOf(page, [PARAGRAPH]);
      const [boxes] = lines;
      assert.ok(boxes, 'the paragraph is shown as it stands');
      assert.ok(new Set(boxes.map((b) => b.y)).size > 1, 'the paragraph does not wrap');
      assert.ok(Math.max(...boxes.map((b) => b.x)) < right, 'the paragraph runs past the pane');
    } finally {
      await page.context().close();
    }
  });
});
