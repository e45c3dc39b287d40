// Keeping the selection roughly in place across a switch between the rich and the raw
// editor: top-level blocks are found in the note text in order, and positions travel as
// offsets (into raw mode) or as line ratios of the body (back to rich mode).

export interface BlockLines {
  /** Offset of the block's first character in the body. */
  start: number;
  /** Offset just after the block's last character. */
  end: number;
  firstLine: number;
  lastLine: number;
}

const lineCount = (text: string) => text.split('\n').length;

/**
 * Where each block's own Markdown sits in the body: searched for from the end of the block
 * before; a block not found is taken to follow that one with its own line count.
 */
export function locateBlocks(body: string, blockTexts: readonly string[]): BlockLines[] {
  const located: BlockLines[] = [];
  let cursor = 0;
  let line = 0;
  const lineAt = (offset: number) => {
    let n = 0;
    for (let i = body.indexOf('\n'); i >= 0 && i < offset; i = body.indexOf('\n', i + 1)) n += 1;
    return n;
  };
  for (const raw of blockTexts) {
    const text = raw.replace(/\n+$/, '');
    const found = text ? body.indexOf(text, cursor) : -1;
    if (found >= 0) {
      const firstLine = lineAt(found);
      located.push({ start: found, end: found + text.length, firstLine, lastLine: firstLine + lineCount(text) - 1 });
      cursor = found + text.length;
      line = firstLine + lineCount(text);
    } else {
      const lines = Math.max(1, lineCount(text));
      const start = Math.min(cursor, body.length);
      located.push({ start, end: start, firstLine: line, lastLine: line + lines - 1 });
      line += lines;
    }
  }
  return located;
}

/** Raw offsets (from the note's start) of the first selected block's start and the last one's end. */
export function rawSelectionFromBlocks(body: string, frontmatterLength: number, blockTexts: readonly string[], anchorIndex: number, headIndex: number): { anchor: number; head: number } | null {
  const located = locateBlocks(body, blockTexts);
  const a = located[anchorIndex];
  const h = located[headIndex];
  if (!a || !h) return null;
  const lineStart = (offset: number) => body.lastIndexOf('\n', offset - 1) + 1;
  const lineEnd = (offset: number) => {
    const next = body.indexOf('\n', offset);
    return next < 0 ? body.length : next;
  };
  return { anchor: frontmatterLength + lineStart(a.start), head: frontmatterLength + lineEnd(Math.max(h.start, h.end - 1)) };
}

/** An offset of the body as a line ratio: its line index over the body's line count minus 1. */
export function lineRatio(body: string, offset: number): number {
  const lines = lineCount(body);
  if (lines <= 1) return 0;
  const clamped = Math.max(0, Math.min(offset, body.length));
  let line = 0;
  for (let i = body.indexOf('\n'); i >= 0 && i < clamped; i = body.indexOf('\n', i + 1)) line += 1;
  return line / (lines - 1);
}

/** The index of the block holding the line a ratio points at (else the nearest block). */
export function blockForRatio(located: readonly BlockLines[], totalLines: number, ratio: number): number {
  if (located.length === 0) return -1;
  const line = Math.round(ratio * Math.max(0, totalLines - 1));
  let best = 0;
  let distance = Infinity;
  located.forEach((b, i) => {
    const d = line < b.firstLine ? b.firstLine - line : line > b.lastLine ? line - b.lastLine : 0;
    if (d < distance) {
      distance = d;
      best = i;
    }
  });
  return best;
}
