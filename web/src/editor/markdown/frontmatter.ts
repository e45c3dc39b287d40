// A note is an optional YAML frontmatter block followed by its Markdown body; the
// frontmatter is carried through every save byte for byte.

export interface SplitNote {
  /** Both "---" lines and the line break after the closing one; "" when there is none. */
  frontmatter: string;
  body: string;
}

const CLOSING_LINE = /(^|\r?\n)---(\r?\n|$)/;

export function splitFrontmatter(text: string): SplitNote {
  const opening = text.startsWith('---\r\n') ? 5 : text.startsWith('---\n') ? 4 : 0;
  if (opening === 0) return { frontmatter: '', body: text };
  const rest = text.slice(opening);
  const closing = CLOSING_LINE.exec(rest);
  if (!closing) return { frontmatter: '', body: text };
  const end = opening + closing.index + closing[0].length;
  return { frontmatter: text.slice(0, end), body: text.slice(end) };
}

/** The body the rich editor shows: leading whitespace removed. */
export function editorBodyOf(text: string): string {
  return splitFrontmatter(text).body.replace(/^\s+/, '');
}
