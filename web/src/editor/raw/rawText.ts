// Pure rules of the raw editor: the frontmatter check and marks, the code-fence state at the
// caret, the "[[" query before the caret and where its dropdown opens.

import type { Text } from '@codemirror/state';

export type FrontmatterProblem = 'unclosed' | 'tabIndent';

/**
 * The raw editor's text as typed: its document itself on each key (copying a 1 MiB note
 * out on every key cost a few milliseconds and fed the collector), a string once read.
 */
export type LatestText = string | Text | null;

/** The text held, as a string (a document is copied out once and kept as read). */
export function readLatest(ref: { current: LatestText }): string | null {
  const value = ref.current;
  if (value === null || typeof value === 'string') return value;
  const text = value.toString();
  ref.current = text;
  return text;
}

/** What is wrong with a leading frontmatter block, if anything (never blocks saving). */
export function frontmatterProblem(text: string): FrontmatterProblem | null {
  if (!text.startsWith('---')) return null;
  const rest = text.slice(3);
  const closing = /(?:^|\n)---(?:\n|$)/.exec(rest);
  if (!closing) return 'unclosed';
  const block = rest.slice(0, closing.index);
  return block.split('\n').some((line) => line.startsWith('\t')) ? 'tabIndent' : null;
}

/**
 * `frontmatterProblem` of a document read only as far as its closing line: on each key of
 * a long note the whole text was copied out (and flattened) for a check of its first lines.
 */
export function frontmatterProblemOf(doc: Text): FrontmatterProblem | null {
  if (doc.sliceString(0, 3) !== '---') return null;
  for (let n = 2; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    // Through the newline after it, so that the check's "closing line" reads as in the whole text.
    if (line.text === '---') return frontmatterProblem(doc.sliceString(0, Math.min(doc.length, line.to + 1)));
  }
  return frontmatterProblem(doc.toString());
}

export type FrontmatterMark = { line: number; from: number; to: number; kind: 'delimiter' | 'key' | 'value' };

/**
 * Marks of a frontmatter block (line numbers from 0, offsets within the line): both
 * delimiter lines, and the key and value of each "key: value" line. Nothing without a
 * closing line.
 */
export function frontmatterMarks(lines: readonly string[]): FrontmatterMark[] {
  if (lines[0] !== '---') return [];
  const close = lines.indexOf('---', 1);
  if (close < 0) return [];
  const marks: FrontmatterMark[] = [{ line: 0, from: 0, to: 3, kind: 'delimiter' }];
  for (let i = 1; i < close; i += 1) {
    const line = lines[i];
    const colon = line.indexOf(':', 1);
    if (colon < 1) continue;
    marks.push({ line: i, from: 0, to: colon, kind: 'key' });
    let start = colon + 1;
    while (start < line.length && /\s/.test(line[start])) start += 1;
    if (start < line.length) marks.push({ line: i, from: start, to: line.length, kind: 'value' });
  }
  marks.push({ line: close, from: 0, to: 3, kind: 'delimiter' });
  return marks;
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

/** Whether a code fence is open after these lines (the caret's line excluded). */
export function fenceOpenAfter(lines: readonly string[]): boolean {
  let fence: string | null = null;
  for (const line of lines) {
    const m = FENCE_OPEN.exec(line);
    if (!m) continue;
    if (fence === null) fence = m[1];
    else if (m[1][0] === fence[0] && m[1].length >= fence.length && /^[ \t]*$/.test(line.slice(m[0].length))) fence = null;
  }
  return fence !== null;
}

/** The wikilink being typed: where its "[[" starts and the text after it, or null. */
export function wikilinkQueryBefore(textBeforeCaret: string): { start: number; query: string } | null {
  const start = textBeforeCaret.lastIndexOf('[[');
  if (start < 0) return null;
  const query = textBeforeCaret.slice(start + 2);
  if (/[\]\n]/.test(query)) return null;
  return { start, query };
}

export const DROPDOWN_MAX_HEIGHT = 200;

/** The dropdown's fixed position under the caret, or above it when it would not fit. */
export function dropdownPosition(caret: { left: number; bottom: number }, view: { width: number; height: number }): { top: number; left: number } {
  const top = caret.bottom + 20 + DROPDOWN_MAX_HEIGHT <= view.height ? caret.bottom + 4 : caret.bottom - DROPDOWN_MAX_HEIGHT - 24;
  return { top, left: Math.min(caret.left, view.width - 260) };
}
