// A name or place the user typed, shown beside other text: a right-to-left
// name or a bidirectional control in it (an override typed or pasted in)
// must not reorder the words around it. The native reports follow the same
// rules, so a name reads alike in a report and in the lists.

const FSI = '\u2068';
const PDF = '\u202C';
const PDI = '\u2069';

// Hebrew, Arabic, Syriac, Thaana, N'Ko and their neighbours, their
// presentation forms, and the right-to-left scripts beyond the first plane.
const RTL_OR_CONTROL =
  /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\u{10800}-\u{10FFF}\u{1E800}-\u{1EFFF}\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/u;

/**
 * `text` as it is shown beside other text in a line, an option of a
 * chooser or a text made for a report. When it holds right-to-left letters
 * or bidirectional controls (U+202A to U+202E, U+2066 to U+2069, the marks
 * U+200E, U+200F and U+061C) it comes back between FIRST STRONG ISOLATE
 * (U+2068) and POP DIRECTIONAL ISOLATE (U+2069), with a terminator added
 * for each embedding, override or isolate it leaves open and those it
 * closes without opening left out. Other text comes back unchanged. Only
 * what is shown changes: the stored record keeps its characters. Where an
 * element can hold the text, `<bdi>` does the same work.
 */
export function isolateText(text: string): string {
  if (!RTL_OR_CONTROL.test(text)) return text;
  // The open embeddings and overrides (closed by PDF) and isolates (closed
  // by PDI), innermost last, as the bidirectional algorithm pairs them.
  const open: string[] = [];
  let out = FSI;
  for (const c of text) {
    if (c >= '\u202A' && c <= '\u202E' && c !== PDF) {
      open.push(PDF);
    } else if (c >= '\u2066' && c <= '\u2068') {
      open.push(PDI);
    } else if (c === PDF) {
      // Closes the innermost embedding, never across an isolate.
      if (open.at(-1) !== PDF) continue;
      open.pop();
    } else if (c === PDI) {
      // Closes the innermost isolate and whatever opened inside it; one
      // without its opener would close ours.
      const isolate = open.lastIndexOf(PDI);
      if (isolate < 0) continue;
      open.length = isolate;
    }
    out += c;
  }
  return out + open.reverse().join('') + PDI;
}
