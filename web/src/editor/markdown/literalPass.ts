// Marks the parts of a body that the editor's reader would decode or drop and its writer
// could not give back: raw HTML and comments, backslash escapes and character references,
// footnotes, image titles and images inside text. Each is replaced by a placeholder
// holding its exact source, found from a syntax tree of the body so code is never touched.
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { imageTitlePlaceholder, literalPlaceholder, sourceBlockPlaceholder } from './placeholders';

interface Point { offset?: number }
interface MdNode {
  type: string;
  children?: MdNode[];
  position?: { start: Point; end: Point };
  title?: string | null;
  url?: string;
}

const parser = unified().use(remarkParse).use(remarkGfm);

// Backslash escapes of ASCII punctuation and character references, the only text whose
// source differs from what the reader makes of it.
const ESCAPE_OR_REFERENCE = /\\[!-/:-@[-`{-~]|&(?:#[xX][0-9A-Fa-f]{1,6}|#[0-9]{1,7}|[A-Za-z][A-Za-z0-9]{1,31});/g;
const MAY_NEED_MARKING = /[\\&<]|\[\^|!\[|\]\(\s*[A-Za-z][A-Za-z0-9+.-]*:/;
// The editor keeps links of these schemes (and scheme-less ones); any other link it would
// turn into bare text, so such a link is kept as its source.
const KEPT_LINK_SCHEMES = new Set(['http', 'https', 'ftp', 'ftps', 'mailto', 'tel', 'callto', 'sms', 'cid', 'xmpp']);

function linkKeptByEditor(url: string | undefined): boolean {
  const scheme = /^\s*([A-Za-z][A-Za-z0-9+.-]*):/.exec(url ?? '');
  return !scheme || KEPT_LINK_SCHEMES.has(scheme[1].toLowerCase());
}
const FLOW_PARENTS = new Set(['root', 'listItem', 'blockquote', 'footnoteDefinition']);
const IMAGE_WITH_TITLE = /^!\[([^\]\\&[]*)\]\((\s*(?:<[^>\n]*>|[^\s)]+))\s+"((?:[^"\\]|\\.)*)"\s*\)$/s;
const SIMPLE_IMAGE = /^!\[[^\]\\&[]*\]\(\s*(?:<[^>\n]*>|[^\s)]+)\s*\)$/s;

interface Replacement { start: number; end: number; text: string }

function span(node: MdNode): [number, number] | null {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  return start === undefined || end === undefined ? null : [start, end];
}

/**
 * A block placeholder made a paragraph of its own: HTML may interrupt a paragraph and be
 * followed by one, but the placeholder is text and would merge with it.
 */
function isolatedBlock(body: string, [start, end]: [number, number], placeholder: string): string {
  const lineStart = body.lastIndexOf('\n', start - 1) + 1;
  const prefix = body.slice(lineStart, start);
  const previousLine = lineStart > 0 ? body.slice(body.lastIndexOf('\n', lineStart - 2) + 1, lineStart - 1) : '';
  const before = prefix.trim() === '' && previousLine.trim() !== '' ? `\n${prefix}` : '';
  const after = /^\r?\n[ \t]*\S/.test(body.slice(end)) ? '\n' : '';
  return before + placeholder + after;
}

function isLoneChild(parent: MdNode, node: MdNode): boolean {
  return parent.type === 'paragraph' && (parent.children ?? []).every((c) => c === node || (c.type === 'text' && (c as { value?: string }).value?.trim() === ''));
}

function collect(body: string, node: MdNode, parent: MdNode | null, out: Replacement[]): void {
  const range = span(node);
  switch (node.type) {
    case 'code':
    case 'inlineCode':
    case 'math':
    case 'inlineMath':
      return;
    case 'html':
      if (!range) return;
      {
        const source = body.slice(range[0], range[1]);
        const block = parent !== null && FLOW_PARENTS.has(parent.type);
        out.push({ start: range[0], end: range[1], text: block ? isolatedBlock(body, range, sourceBlockPlaceholder(source)) : literalPlaceholder(source) });
      }
      return;
    case 'footnoteDefinition':
      if (range) out.push({ start: range[0], end: range[1], text: isolatedBlock(body, range, sourceBlockPlaceholder(body.slice(range[0], range[1]))) });
      return;
    case 'footnoteReference':
      if (range) out.push({ start: range[0], end: range[1], text: literalPlaceholder(body.slice(range[0], range[1])) });
      return;
    case 'image':
      if (!range || !parent) return;
      {
        const source = body.slice(range[0], range[1]);
        if (isLoneChild(parent, node) && SIMPLE_IMAGE.test(source)) return;
        const titled = isLoneChild(parent, node) ? IMAGE_WITH_TITLE.exec(source) : null;
        // A titled image keeps its title through the alt text; an image the editor can
        // only show inside text (or one it would misread) is kept as its source.
        out.push({
          start: range[0],
          end: range[1],
          text: titled ? `![${titled[1]}${imageTitlePlaceholder(titled[3])}](${titled[2]})` : literalPlaceholder(source),
        });
      }
      return;
    case 'link':
      if (range && ((node.children ?? []).some((c) => c.type === 'image') || !linkKeptByEditor(node.url))) {
        out.push({ start: range[0], end: range[1], text: literalPlaceholder(body.slice(range[0], range[1])) });
        return;
      }
      // An autolink's text is its address: a backslash there is part of it, not an escape.
      if (range && body[range[0]] === '<') return;
      break;
    case 'text':
      if (!range) return;
      {
        const source = body.slice(range[0], range[1]);
        for (const m of source.matchAll(ESCAPE_OR_REFERENCE)) {
          const start = range[0] + (m.index ?? 0);
          out.push({ start, end: start + m[0].length, text: literalPlaceholder(m[0]) });
        }
      }
      return;
    default:
      break;
  }
  for (const child of node.children ?? []) collect(body, child, node, out);
}

/** The marks of a body read in one piece. */
export function markWhole(body: string): string {
  if (!MAY_NEED_MARKING.test(body)) return body;
  const tree = parser.parse(body) as MdNode;
  const replacements: Replacement[] = [];
  collect(body, tree, null, replacements);
  if (replacements.length === 0) return body;
  replacements.sort((a, b) => a.start - b.start);
  let out = '';
  let at = 0;
  for (const r of replacements) {
    if (r.start < at) continue;
    out += body.slice(at, r.start) + r.text;
    at = r.end;
  }
  return out + body.slice(at);
}

// A definition (of a link reference or a footnote) reaches every block of the body, so
// such a body is read whole.
// Also inside a list item or a quote.
const DEFINITION = /^[ \t>*+\-\d.)]*\[[^\]\n]+\]:/m;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
// HTML blocks that run on over blank lines, with what ends each.
const LONG_HTML: Array<[RegExp, RegExp]> = [
  [/<!--/, /-->/],
  [/<(?:pre|script|style|textarea)(?:[\s>]|$)/i, /<\/(?:pre|script|style|textarea)>/i],
  [/<\?/, /\?>/],
  [/<!\[CDATA\[/, /\]\]>/],
  [/<![A-Za-z]/, />/],
];

/** Whether an HTML block opened in this text is still open at its end. */
export function opensLongHtml(text: string): boolean {
  return LONG_HTML.some(([open, close]) => {
    let last = -1;
    for (const m of text.matchAll(new RegExp(open.source, `${open.flags}g`))) last = m.index;
    return last >= 0 && !close.test(text.slice(last + 1));
  });
}

/**
 * The body cut where one top-level block ends and the next begins: after a blank line, at a
 * line that starts in the first column (no list item, quote or indented code goes on
 * there), outside fenced code and HTML blocks that may hold blank lines. Each piece reads
 * alone as it reads inside the whole body.
 */
export function literalPieces(body: string): string[] {
  const lines = body.split('\n');
  const pieces: string[] = [];
  let start = 0;
  let fence: string | null = null;
  let previousBlank = false;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    if (fence !== null) {
      const close = FENCE_OPEN.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && line.slice(close[0].length).trim() === '') fence = null;
      previousBlank = false;
      continue;
    }
    const blank = line.trim() === '';
    if (previousBlank && !blank && i > start && !/^\s/.test(line)) {
      const piece = lines.slice(start, i).join('\n');
      if (!opensLongHtml(piece)) {
        pieces.push(`${piece}\n`);
        start = i;
      }
    }
    const open = FENCE_OPEN.exec(line);
    if (open && !(open[1][0] === '`' && line.slice(open[0].length).includes('`'))) fence = open[1];
    previousBlank = blank;
  }
  pieces.push(lines.slice(start).join('\n'));
  return pieces;
}

// Pieces already marked, by their text: a note read again after an edit marks only the
// pieces that changed.
const MARKED_LIMIT = 2048;
const marked = new Map<string, string>();

function markPiece(piece: string): string {
  if (!MAY_NEED_MARKING.test(piece)) return piece;
  const known = marked.get(piece);
  if (known !== undefined) {
    marked.delete(piece);
    marked.set(piece, known);
    return known;
  }
  const out = markWhole(piece);
  marked.set(piece, out);
  if (marked.size > MARKED_LIMIT) marked.delete(marked.keys().next().value as string);
  return out;
}

/** Forgets the marked pieces (the benchmark measures a first read). */
export function forgetMarkedPieces(): void {
  marked.clear();
}

export function markLiterals(body: string): string {
  if (!MAY_NEED_MARKING.test(body)) return body;
  if (DEFINITION.test(body)) return markWhole(body);
  return literalPieces(body).map(markPiece).join('');
}
