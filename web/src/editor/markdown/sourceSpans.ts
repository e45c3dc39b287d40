// Where each top-level block of a note body sits in its text. A save writes every block the
// user did not change as these exact bytes, and everything between blocks (blank lines,
// trailing spaces, line ends) as it was read.
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';

export interface SourceSpan {
  /** Offsets into the body: whole lines, without the last line's ending. */
  start: number;
  end: number;
  /** The syntax node's kind ("paragraph", "list", "definition", ...); "mixed" for merged nodes. */
  kind: string;
}

interface MdNode {
  type: string;
  position?: { start: { offset?: number }; end: { offset?: number } };
}

const parser = unified().use(remarkParse).use(remarkGfm);

function lineStart(text: string, at: number): number {
  return text.lastIndexOf('\n', at - 1) + 1;
}

/** The end of the line holding a node's last character (`to` is one past it), the line ending excluded. */
function lineEnd(text: string, to: number): number {
  let end = to > 0 && text[to - 1] === '\n' ? to - 1 : text.indexOf('\n', to);
  if (end < 0) end = text.length;
  if (end > 0 && text[end - 1] === '\r') end -= 1;
  return end;
}

/** The body's top-level blocks as line spans, in order; nodes that share a line are one span. */
export function sourceSpans(body: string): SourceSpan[] {
  const root = parser.parse(body) as unknown as { children: MdNode[] };
  const spans: SourceSpan[] = [];
  for (const node of root.children) {
    const from = node.position?.start.offset;
    const to = node.position?.end.offset;
    if (from === undefined || to === undefined) continue;
    const start = lineStart(body, from);
    const end = Math.max(start, lineEnd(body, to));
    const last = spans[spans.length - 1];
    if (last && start <= last.end) {
      last.end = Math.max(last.end, end);
      last.kind = 'mixed';
    } else {
      spans.push({ start, end, kind: node.type });
    }
  }
  return spans;
}
