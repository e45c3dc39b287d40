// A reader of our own for the plain stretches of a note. The editor's reader goes through a
// full Markdown parse, an HTML string and the editor's HTML parser, which takes seconds on
// a long note; most of a note is paragraphs, headings, bullet and task lists and fenced
// code made of a few marks. Those stretches are read here straight into the blocks the
// editor's reader gives for them; every stretch this reader does not fully understand
// (and the whole body when something in it reaches across stretches) still goes to the
// editor's reader, so what a note shows never depends on which reader read it.
import type { BlockLike, InlineLike } from './parse';

type Reader = (markdown: string) => BlockLike[];

const COLOR_PROPS = { backgroundColor: 'default', textColor: 'default', textAlignment: 'left' } as const;

// Link reference definitions change how brackets read anywhere in the body.
const REFERENCE_DEFINITION = /^ {0,3}\[[^\]]*\]:/m;
const FENCE_OPEN = /^(`{3,}|~{3,})(.*)$/;
const PLACEHOLDER = /^(?:@@VELTO_[A-Z_]+:[A-Za-z0-9%.-]*@@|\u2039WIKILINK:[^\u203A]*\u203A)/;
const LINK = /^\[([^[\]\\`*_~<>!@&|\u2039]+)\]\((https?:\/\/[A-Za-z0-9\-._~:/?#=+]+|mailto:[A-Za-z0-9\-._+@]+)\)/;
// Text the editor's reader would turn into links by itself (bare addresses and e-mails).
const AUTOLINK_RISK = /:\/\/|www\.|@|mailto:|xmpp:/i;
const ALNUM = /[\p{L}\p{N}]/u;
const WHITESPACE = /\s/;
const CLOSER_FOLLOW = /[\s.,;:!?)]/;
const BULLET_LINE = /^- (?:\[([ x])\] )?(\S.*)$/;
const HEADING_LINE = /^(#{1,6}) (.*)$/;
// Lines that start something other than paragraph text, or end in a hard break.
const NOT_PARAGRAPH_LINE = /^(?:[#>\-*+=|<_:\s]|\d{1,9}[.)])|[ \\]$/;

const style = (name: string): Record<string, boolean> => ({ [name]: true });

/** Inline Markdown of the plain kind as the editor's text items; null for anything else. */
export function readInline(text: string): InlineLike[] | null {
  const items: InlineLike[] = [];
  let plain = '';
  const flush = () => {
    if (plain === '') return true;
    if (AUTOLINK_RISK.test(plain.replace(/@@VELTO_[A-Z_]+:[A-Za-z0-9%.-]*@@/g, ''))) return false;
    items.push({ type: 'text', text: plain, styles: {} });
    plain = '';
    return true;
  };
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '@' || c === '\u2039') {
      const m = PLACEHOLDER.exec(text.slice(i));
      if (!m) return null;
      plain += m[0];
      i += m[0].length;
      continue;
    }
    if (c === '`') {
      if (text[i + 1] === '`') return null;
      const close = text.indexOf('`', i + 1);
      if (close < 0 || text[close + 1] === '`') return null;
      const code = text.slice(i + 1, close);
      if (code === '' || code.startsWith(' ') || code.endsWith(' ')) return null;
      if (!flush()) return null;
      items.push({ type: 'text', text: code, styles: style('code') });
      i = close + 1;
      continue;
    }
    if (c === '*' || c === '~') {
      const run = c === '*' ? (text[i + 1] === '*' ? 2 : 1) : 2;
      if (text[i + run] === c || (c === '~' && text[i + 1] !== '~')) return null;
      const before = i === 0 ? ' ' : text[i - 1];
      const after = text[i + run];
      if (!WHITESPACE.test(before) || after === undefined || WHITESPACE.test(after)) return null;
      const marker = c.repeat(run);
      const close = text.indexOf(marker, i + run);
      if (close < 0 || text[close + run] === c) return null;
      const inner = text.slice(i + run, close);
      const follow = text[close + run];
      if (/[*_~`[\]!<>\\&|]/.test(inner) || WHITESPACE.test(inner[inner.length - 1]) || (follow !== undefined && !CLOSER_FOLLOW.test(follow))) return null;
      const innerItems = readInline(inner);
      if (!innerItems || innerItems.length !== 1) return null;
      if (!flush()) return null;
      items.push({ type: 'text', text: inner, styles: style(c === '~' ? 'strike' : run === 2 ? 'bold' : 'italic') });
      i = close + run;
      continue;
    }
    if (c === '_') {
      // Only inside a word, where it never marks anything.
      if (!(i > 0 && ALNUM.test(text[i - 1]) && ALNUM.test(text[i + 1] ?? ''))) return null;
      plain += c;
      i += 1;
      continue;
    }
    if (c === '[') {
      const m = LINK.exec(text.slice(i));
      if (!m || m[1] !== m[1].trim() || AUTOLINK_RISK.test(m[1])) return null;
      if (!flush()) return null;
      items.push({ type: 'link', href: m[2], content: [{ type: 'text', text: m[1], styles: {} }] });
      i += m[0].length;
      continue;
    }
    // Character references were marked before reading: an ampersand left is text.
    if (c === '&' && /^&#?[A-Za-z0-9]+;/.test(text.slice(i))) return null;
    if (c === ']' || c === '<' || c === '>' || c === '\\' || c === '|' || c === '\t' || (c === '!' && text[i + 1] === '[')) return null;
    plain += c;
    i += 1;
  }
  return flush() ? items : null;
}

interface Chunk {
  start: number;
  /** One past the last line. */
  end: number;
  blocks: BlockLike[] | null;
}

const block = (type: string, props: Record<string, unknown>, content: InlineLike[]): BlockLike => ({ type, props, content, children: [] });

function readParagraphOrList(lines: string[]): BlockLike[] | null {
  if (lines.every((l) => BULLET_LINE.test(l))) {
    const out: BlockLike[] = [];
    for (const line of lines) {
      const m = BULLET_LINE.exec(line)!;
      const content = readInline(m[2]);
      if (!content || m[2] !== m[2].trimEnd()) return null;
      out.push(m[1] === undefined ? block('bulletListItem', { ...COLOR_PROPS }, content) : block('checkListItem', { ...COLOR_PROPS, checked: m[1] === 'x' }, content));
    }
    return out;
  }
  if (lines.length === 1) {
    const heading = HEADING_LINE.exec(lines[0]);
    if (heading) {
      const text = heading[2];
      if (text.trim() === '' || text !== text.trim() || /(^|\s)#+$/.test(text)) return null;
      const content = readInline(text);
      return content ? [block('heading', { ...COLOR_PROPS, level: heading[1].length, isToggleable: false }, content)] : null;
    }
  }
  if (lines.some((l) => NOT_PARAGRAPH_LINE.test(l))) return null;
  const content = readInline(lines.join(' '));
  return content ? [block('paragraph', { ...COLOR_PROPS }, content)] : null;
}

function readFence(lines: string[]): BlockLike[] | null {
  const info = /^```([A-Za-z0-9_+#.-]*)$/.exec(lines[0]);
  if (!info || lines.length < 3 || lines[lines.length - 1] !== '```') return null;
  const code = lines.slice(1, -1).join('\n');
  if (code.trim() === '' || code.includes('```') || code.includes('~~~')) return null;
  return [{ type: 'codeBlock', props: { language: info[1] }, content: [{ type: 'text', text: code, styles: {} }], children: [] }];
}

/**
 * The body's blocks with the plain stretches read here and the rest by `readComplex`
 * (consecutive stretches in one call, so they read as they do together); null when the
 * body has something that reaches across stretches and must be read whole.
 */
export function readBlocks(markdown: string, readComplex: Reader): BlockLike[] | null {
  if (markdown.includes('\r') || REFERENCE_DEFINITION.test(markdown)) return null;
  const lines = markdown.split('\n');
  const chunks: Chunk[] = [];
  let i = 0;
  while (i < lines.length) {
    if (lines[i].trim() === '') {
      i += 1;
      continue;
    }
    const fence = FENCE_OPEN.exec(lines[i]);
    if (fence) {
      const marker = fence[1];
      const closing = new RegExp(`^${marker[0] === '`' ? '`' : '~'}{${marker.length},}[ \\t]*$`);
      let j = i + 1;
      while (j < lines.length && !closing.test(lines[j])) j += 1;
      const end = Math.min(j + 1, lines.length);
      chunks.push({ start: i, end, blocks: j < lines.length ? readFence(lines.slice(i, end)) : null });
      i = end;
      continue;
    }
    let j = i;
    while (j < lines.length && lines[j].trim() !== '' && (j === i || !FENCE_OPEN.test(lines[j]))) j += 1;
    // A fence right after text, with no blank line between, belongs with it.
    const touchesFence = j < lines.length && lines[j].trim() !== '';
    chunks.push({ start: i, end: j, blocks: touchesFence ? null : readParagraphOrList(lines.slice(i, j)) });
    i = j;
  }
  // An indented stretch may continue the list before it.
  for (let k = 0; k + 1 < chunks.length; k += 1) {
    const next = lines[chunks[k + 1].start];
    if (chunks[k].blocks && /^\s/.test(next)) chunks[k].blocks = null;
  }
  const out: BlockLike[] = [];
  for (let k = 0; k < chunks.length; k += 1) {
    const chunk = chunks[k];
    if (chunk.blocks) {
      out.push(...chunk.blocks);
      continue;
    }
    let last = k;
    while (last + 1 < chunks.length && !chunks[last + 1].blocks) last += 1;
    out.push(...readComplex(lines.slice(chunk.start, chunks[last].end).join('\n')));
    k = last;
  }
  return out;
}
