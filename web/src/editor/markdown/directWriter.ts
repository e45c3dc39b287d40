// Markdown for the plain blocks of a note, written here as the editor's writer writes them.
// That writer goes through the blocks' HTML, an HTML parse and two syntax trees for every
// block, which is most of a save on a long note; paragraphs, headings, bullet and task
// lists and fenced code with a few marks have one obvious text, given here. Anything with
// more to it (other block kinds, colours, nesting, marks the writer would have to guard)
// answers null and goes to the editor's writer.
import type { BlockLike, InlineLike } from './parse';

const DEFAULT_PROPS: Record<string, unknown> = { textColor: 'default', backgroundColor: 'default', textAlignment: 'left' };
const MARKERS: Record<string, string> = { bold: '**', italic: '*', strike: '~~', code: '`' };
const EDGE_ALNUM = /^[\p{L}\p{N}](?:.*[\p{L}\p{N}])?$/su;
// Whitespace the writer would fold or drop.
const FOLDED_SPACE = /[\t\n\r\f]| {2}/;
const BEFORE_MARK = /[\s(]$/;
const AFTER_MARK = /^[\s.,;:!?)]/;
const HREF = /^(?:https?:\/\/|mailto:)[A-Za-z0-9\-._~:/?#=+@]+$/;
const LANGUAGE = /^[A-Za-z0-9_+#.-]*$/;

function plainProps(props: Record<string, unknown> | undefined, extra: Record<string, unknown> = {}): boolean {
  const expected = { ...DEFAULT_PROPS, ...extra };
  const keys = Object.keys(props ?? {});
  return keys.every((k) => k in expected) && Object.entries(expected).every(([k, v]) => (props ?? {})[k] === v);
}

function styleOf(item: InlineLike): string | null | undefined {
  const on = Object.entries(item.styles ?? {}).filter(([, v]) => v !== false && v !== undefined);
  if (on.length === 0) return null;
  if (on.length > 1 || on[0][1] !== true || !(on[0][0] in MARKERS)) return undefined;
  return on[0][0];
}

/** The text of inline content, or null when the editor's writer must write it. */
export function directInline(content: readonly InlineLike[]): string | null {
  const shown = content.map((item) => (item.type === 'link' && Array.isArray(item.content) ? (item.content as InlineLike[]).map((c) => c.text ?? '').join('') : item.text ?? ''));
  const whole = shown.join('');
  if (whole === '' || whole !== whole.trim() || FOLDED_SPACE.test(whole)) return null;
  let out = '';
  for (let i = 0; i < content.length; i += 1) {
    const item = content[i];
    const text = shown[i];
    if (item.type === 'link') {
      const inner = Array.isArray(item.content) ? (item.content as InlineLike[]) : [];
      const href = item.href ?? '';
      if (inner.length !== 1 || inner[0].type !== 'text' || styleOf(inner[0]) !== null) return null;
      if (!HREF.test(href) || text === '' || /[[\]\\]/.test(text) || text === href || `mailto:${text}` === href) return null;
      out += `[${text}](${href})`;
      continue;
    }
    if (item.type !== 'text' || text === '') return null;
    const style = styleOf(item);
    if (style === undefined) return null;
    if (style === null) {
      out += text;
      continue;
    }
    const marker = MARKERS[style];
    if (style === 'code') {
      if (text.includes('`') || text !== text.trim()) return null;
    } else {
      // Marks only where they open and close cleanly, between words and punctuation.
      const before = shown.slice(0, i).join('');
      const after = shown.slice(i + 1).join('');
      if (!EDGE_ALNUM.test(text) || text.includes(marker[0]) || (before !== '' && !BEFORE_MARK.test(before)) || (after !== '' && !AFTER_MARK.test(after))) return null;
      if ((i > 0 && styleOf(content[i - 1]) !== null) || (i + 1 < content.length && styleOf(content[i + 1]) !== null)) return null;
    }
    out += marker + text + marker;
  }
  return out;
}

function inlineOf(block: BlockLike): string | null {
  return Array.isArray(block.content) ? directInline(block.content as InlineLike[]) : null;
}

/** A segment's Markdown as the editor's writer gives it (without its final line break), or null. */
export function directMarkdown(segment: readonly BlockLike[]): string | null {
  if (segment.some((b) => (b.children ?? []).length > 0)) return null;
  const first = segment[0];
  if (!first) return null;
  if (first.type === 'bulletListItem' || first.type === 'checkListItem') {
    const checks = first.type === 'checkListItem';
    const items: string[] = [];
    for (const block of segment) {
      if (block.type !== first.type || !plainProps(block.props, checks ? { checked: block.props?.checked === true } : {})) return null;
      const text = inlineOf(block);
      if (text === null) return null;
      items.push(checks ? `* [${block.props?.checked === true ? 'x' : ' '}] ${text}` : `* ${text}`);
    }
    // The writer spreads bullet lists and keeps task lists tight.
    return items.join(checks ? '\n' : '\n\n');
  }
  if (segment.length !== 1) return null;
  switch (first.type) {
    case 'paragraph': {
      if (!plainProps(first.props)) return null;
      if (Array.isArray(first.content) && first.content.length === 0) return '';
      return inlineOf(first);
    }
    case 'heading': {
      const level = first.props?.level;
      if (typeof level !== 'number' || level < 1 || level > 6 || !plainProps(first.props, { level, isToggleable: false })) return null;
      const text = inlineOf(first);
      return text === null ? null : `${'#'.repeat(level)} ${text}`;
    }
    case 'codeBlock': {
      const language = first.props?.language;
      const content = Array.isArray(first.content) ? (first.content as InlineLike[]) : [];
      if (typeof language !== 'string' || !LANGUAGE.test(language) || Object.keys(first.props ?? {}).length !== 1) return null;
      if (content.length !== 1 || content[0].type !== 'text' || styleOf(content[0]) !== null) return null;
      const code = content[0].text ?? '';
      if (code.trim() === '' || code.endsWith('\n') || code.includes('```') || code.includes('~~~') || code.includes('\r')) return null;
      return `\`\`\`${language}\n${code}\n\`\`\``;
    }
    default:
      return null;
  }
}
