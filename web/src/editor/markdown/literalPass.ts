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

export function markLiterals(body: string): string {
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
