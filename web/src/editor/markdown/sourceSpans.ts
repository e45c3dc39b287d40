// Where each block of a note body sits in its text. A save writes every block the user did
// not change as these exact bytes, and everything between blocks (blank lines, trailing
// spaces, line ends) as it was read.
//
// The body is cut where one top-level block must end and the next begin: after a blank
// line, at a line that starts in the first column (no list item, quote or indented code
// goes on there), outside fenced code, display formulas and HTML blocks that may hold blank
// lines. Blocks that touch without a blank line stay one span. Each span reads alone as
// it reads inside the whole body (a syntax tree of a long note would take seconds; this
// is one pass over its lines).
import { opensLongHtml } from './literalPass';

export interface SourceSpan {
  /** Offsets into the body: whole lines, without the last line's ending. */
  start: number;
  end: number;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

interface Line {
  start: number;
  /** End of the line's text, its "\r\n" or "\n" excluded. */
  end: number;
  text: string;
}

function linesOf(body: string): Line[] {
  const lines: Line[] = [];
  let at = 0;
  while (at <= body.length) {
    const newline = body.indexOf('\n', at);
    const next = newline < 0 ? body.length : newline;
    const end = next > at && body[next - 1] === '\r' ? next - 1 : next;
    lines.push({ start: at, end, text: body.slice(at, end) });
    if (newline < 0) break;
    at = newline + 1;
  }
  return lines;
}

/** The body's blocks as line spans, in order; the text outside them is blank lines. */
export function sourceSpans(body: string): SourceSpan[] {
  const lines = linesOf(body);
  const spans: SourceSpan[] = [];
  let open: { start: number; end: number; first: number } | null = null;
  let fence: string | null = null;
  let mathUntil = -1;
  let previousBlank = true;
  const close = () => {
    if (open) spans.push({ start: open.start, end: open.end });
    open = null;
  };
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const blank = line.text.trim() === '';
    const inside = fence !== null || i <= mathUntil;
    if (!inside && !blank && previousBlank && !/^\s/.test(line.text) && open) {
      const sofar = body.slice(open.start, open.end);
      if (!opensLongHtml(sofar)) close();
    }
    if (!blank || inside) {
      if (open) open.end = line.end;
      else open = { start: line.start, end: line.end, first: i };
    }
    if (fence !== null) {
      const m = FENCE.exec(line.text);
      if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.text.slice(m[0].length).trim() === '') fence = null;
    } else if (i > mathUntil) {
      const m = FENCE.exec(line.text);
      if (m && !(m[1][0] === '`' && line.text.slice(m[0].length).includes('`'))) fence = m[1];
      else if (line.text.trim() === '$$') {
        // The formula reader pairs a "$$" line with the next one, blank lines and all.
        for (let j = i + 1; j < lines.length; j += 1) {
          if (lines[j].text.trim() === '$$') {
            mathUntil = j;
            break;
          }
        }
      }
    }
    previousBlank = blank && fence === null && i > mathUntil;
  }
  close();
  return spans;
}
