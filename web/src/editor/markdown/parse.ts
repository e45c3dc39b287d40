// From preprocessed Markdown to the editor's blocks: the reader (with a plain-text
// fallback), then placeholders turned into the note schema's items, then normalisation.
import type { NoteEditor } from '../schema';
import { editorBodyOf } from './frontmatter';
import { decodeLiteralSource } from './literals';
import {
  BLOCK_PLACEHOLDER_PATTERN,
  IMAGE_TITLE_PATTERN,
  LITERAL_PATTERN,
  MATH_INLINE_PATTERN,
  WIKILINK_PATTERN,
  decodePayload,
  hasPlaceholder,
  loneBlockPlaceholder,
  parseMermaidPayload,
  restorePlaceholders,
  wikilinkPayloadText,
} from './placeholders';
import { readBlocks } from './lineReader';
import { ASSET_URL_PREFIXES } from './preprocess';

/** The loose shape of a block as the editor reads and writes it. */
export interface BlockLike {
  id?: string;
  type: string;
  props?: Record<string, unknown>;
  content?: unknown;
  children?: BlockLike[];
}

export type InlineLike = { type: string; text?: string; styles?: Record<string, unknown>; props?: Record<string, unknown>; content?: unknown; href?: string };

export interface ParsedBlocks {
  blocks: BlockLike[];
  usedSourceFallback: boolean;
}

const LIST_ITEM_TYPES = new Set(['bulletListItem', 'numberedListItem', 'checkListItem']);
const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

let fallbackCounter = 0;

export function newBlockId(): string {
  const uuid = globalThis.crypto?.randomUUID?.bind(globalThis.crypto);
  if (uuid) return uuid();
  fallbackCounter += 1;
  return `velto-block-${fallbackCounter}`;
}

const emptyParagraph = (): BlockLike => ({ id: newBlockId(), type: 'paragraph', props: {}, content: [], children: [] });

function plainTextBlocks(body: string): BlockLike[] {
  return body.split('\n').map((line) => ({
    id: newBlockId(),
    type: 'paragraph',
    props: {},
    content: line === '' ? [] : [{ type: 'text', text: line, styles: {} }],
    children: [],
  }));
}

function dropSmallAssetPreviewWidths(blocks: BlockLike[]): BlockLike[] {
  return blocks.map((block) => {
    let next = block;
    const props = block.props;
    if (block.type === 'image' && props && typeof props.url === 'string' && ASSET_URL_PREFIXES.some((p) => (props.url as string).startsWith(p))) {
      const width = props.previewWidth;
      if (typeof width === 'number' && width > 0 && width <= 32) {
        const rest = { ...props };
        delete rest.previewWidth;
        next = { ...block, props: rest };
      }
    }
    if (block.children?.length) {
      const children = dropSmallAssetPreviewWidths(block.children);
      if (children.some((c, i) => c !== block.children![i])) next = { ...next, children };
    }
    return next;
  });
}

/** The editor's reader over the preprocessed text; a failing reader shows the note as plain lines. */
export function parseMarkdownWithFallback(editor: NoteEditor, preprocessed: string, body: string, context: string): ParsedBlocks {
  try {
    const component = (markdown: string) => editor.tryParseMarkdownToBlocks(markdown) as unknown as BlockLike[];
    // Blocks of the line reader get their ids when normalised.
    const blocks = readBlocks(preprocessed, component) ?? component(preprocessed);
    return { blocks: dropSmallAssetPreviewWidths(blocks), usedSourceFallback: false };
  } catch (error) {
    console.warn(`[editor] Markdown reader failed for ${context}; showing the source as text:`, error);
    return { blocks: plainTextBlocks(body), usedSourceFallback: true };
  }
}

type Splitter = (item: InlineLike) => InlineLike[] | null;

/** Splits one text item at the matches of `pattern` into text pieces and made items. */
function splitText(item: InlineLike, pattern: RegExp, make: (m: RegExpExecArray, styles: Record<string, unknown>) => InlineLike): InlineLike[] | null {
  const text = item.text ?? '';
  pattern.lastIndex = 0;
  if (!pattern.test(text)) return null;
  pattern.lastIndex = 0;
  const styles = item.styles ?? {};
  const out: InlineLike[] = [];
  let at = 0;
  for (const m of text.matchAll(pattern)) {
    if (m.index! > at) out.push({ type: 'text', text: text.slice(at, m.index), styles });
    out.push(make(m as RegExpExecArray, styles));
    at = m.index! + m[0].length;
  }
  if (at < text.length) out.push({ type: 'text', text: text.slice(at), styles });
  return out;
}

const splitWikilinks: Splitter = (item) =>
  splitText(item, WIKILINK_PATTERN, (m) => ({ type: 'wikilink', props: { target: restorePlaceholders(wikilinkPayloadText(m[1])) } }));

const splitMath: Splitter = (item) =>
  splitText(item, MATH_INLINE_PATTERN, (m, styles) => {
    const tex = decodePayload(m[1]);
    return tex === null ? { type: 'text', text: m[0], styles } : { type: 'mathInline', props: { latex: restorePlaceholders(tex) } };
  });

/** Escapes, references, inline HTML and footnote markers: text shown as what it stands for, the source kept in a style. */
const splitLiterals: Splitter = (item) =>
  splitText(item, LITERAL_PATTERN, (m, styles) => {
    const source = decodePayload(m[1]);
    if (source === null) return { type: 'text', text: m[0], styles };
    return { type: 'text', text: decodeLiteralSource(source) ?? source, styles: { ...styles, literal: source } };
  });

// Inside a link only styled text can sit, and a style of its own would split the link
// when written: placeholders there go back to their source text.
function restoreInLink(item: InlineLike): InlineLike {
  if (!Array.isArray(item.content)) return item;
  const content = item.content as InlineLike[];
  if (!content.some((c) => c.type === 'text' && c.text && hasPlaceholder(c.text))) return item;
  return { ...item, content: content.map((c) => (c.type === 'text' && c.text ? { ...c, text: restorePlaceholders(c.text) } : c)) };
}

function mapInline(content: InlineLike[], splitters: Splitter[]): InlineLike[] | null {
  let changed = false;
  const out: InlineLike[] = [];
  for (const item of content) {
    if (item.type === 'link') {
      const next = restoreInLink(item);
      changed ||= next !== item;
      out.push(next);
      continue;
    }
    if (item.type !== 'text' || !item.text || !hasPlaceholder(item.text)) {
      out.push(item);
      continue;
    }
    let pieces: InlineLike[] = [item];
    for (const split of splitters) pieces = pieces.flatMap((p) => (p.type === 'text' && !p.styles?.literal ? split(p) ?? [p] : [p]));
    changed = true;
    out.push(...pieces.filter((p) => p.type !== 'text' || p.text !== ''));
  }
  return changed ? out : null;
}

/** A block placeholder inside text: its source kept as literal text, so nothing of it is lost. */
const splitStrayBlocks: Splitter = (item) =>
  splitText(item, BLOCK_PLACEHOLDER_PATTERN, (m, styles) => {
    const source = restorePlaceholders(m[0]);
    return { type: 'text', text: source, styles: { ...styles, literal: source } };
  });

const INLINE_SPLITTERS: Splitter[] = [splitStrayBlocks, splitLiterals, splitWikilinks, splitMath];

function loneText(content: unknown): string | null {
  if (!Array.isArray(content) || content.length !== 1) return null;
  const only = content[0] as InlineLike;
  return only.type === 'text' && !only.styles?.literal ? (only.text ?? '') : null;
}

const MERMAID_WORDS = /^(?:flowchart|graph|sequenceDiagram|classDiagram|stateDiagram-v2|stateDiagram|erDiagram|journey|gantt|pie|mindmap|timeline|quadrantChart|requirementDiagram|gitGraph|C4Context|C4Container|C4Component|C4Dynamic|sankey-beta|xychart-beta)(?![\w-])/;

function codeText(block: BlockLike): string {
  return Array.isArray(block.content) ? (block.content as InlineLike[]).map((c) => c.text ?? '').join('') : '';
}

function isMermaidCode(block: BlockLike): boolean {
  const language = typeof block.props?.language === 'string' ? block.props.language : '';
  const first = language.trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  if (first === 'mermaid') return true;
  if (!['', 'text', 'plain', 'plaintext'].includes(first)) return false;
  const line = codeText(block).split('\n').map((l) => l.trim()).find((l) => l !== '' && !l.startsWith('%%'));
  return line !== undefined && MERMAID_WORDS.test(line);
}

/** A Mermaid fence written around a diagram, as code blocks and empty sources are saved. */
export function mermaidFence(diagram: string): string {
  return '```mermaid\n' + (diagram.endsWith('\n') ? diagram : `${diagram}\n`) + '```';
}

function sourceOnlyBlock(block: BlockLike, type: string, props: Record<string, unknown>): BlockLike {
  return { id: block.id, type, props: { ...(block.props ?? {}), ...props }, content: undefined, children: [] };
}

function decodeBlock(block: BlockLike): BlockLike {
  let next = block;
  const text = loneText(block.content)?.trim() ?? null;
  const lone = text === null ? null : loneBlockPlaceholder(text);
  if (lone?.kind === 'MATH_BLOCK') return sourceOnlyBlock(block, 'mathBlock', { latex: restorePlaceholders(lone.payload) });
  if (lone?.kind === 'MERMAID_BLOCK') {
    const parsed = parseMermaidPayload(lone.payload);
    if (parsed) return { id: block.id, type: 'mermaidBlock', props: parsed, content: undefined, children: [] };
  }
  if (lone?.kind === 'SOURCE_BLOCK') return { id: block.id, type: 'sourceBlock', props: { source: lone.payload }, content: undefined, children: block.children ?? [] };
  if (block.type === 'codeBlock') {
    const code = codeText(block);
    const restored = restorePlaceholders(code);
    if (isMermaidCode({ ...block, content: [{ type: 'text', text: restored }] })) {
      const diagram = restored.endsWith('\n') ? restored : `${restored}\n`;
      return { id: block.id, type: 'mermaidBlock', props: { source: mermaidFence(diagram), diagram }, content: undefined, children: [] };
    }
    if (restored !== code) next = { ...block, content: [{ type: 'text', text: restored, styles: {} }] };
  } else if (block.type === 'image' && typeof block.props?.name === 'string' && block.props.name.includes('@@VELTO_')) {
    const name = block.props.name;
    const title = IMAGE_TITLE_PATTERN.exec(name);
    const caption = title ? decodePayload(title[1]) : null;
    next = { ...block, props: { ...block.props, name: restorePlaceholders(name.replace(IMAGE_TITLE_PATTERN, '')), ...(caption !== null ? { caption } : {}) } };
  } else if (Array.isArray(block.content)) {
    const content = mapInline(block.content as InlineLike[], INLINE_SPLITTERS);
    if (content) next = { ...block, content };
  } else if (isRecord(block.content) && block.content.type === 'tableContent' && Array.isArray(block.content.rows)) {
    let changed = false;
    const rows = (block.content.rows as { cells: unknown[] }[]).map((row) => ({
      ...row,
      cells: row.cells.map((cell) => {
        if (typeof cell === 'string') {
          const content = hasPlaceholder(cell) ? mapInline([{ type: 'text', text: cell, styles: {} }], INLINE_SPLITTERS) : null;
          if (!content) return cell;
          changed = true;
          return { type: 'tableCell', content, props: {} };
        }
        if (isRecord(cell) && Array.isArray(cell.content)) {
          const content = mapInline(cell.content as InlineLike[], INLINE_SPLITTERS);
          if (content) {
            changed = true;
            return { ...cell, content };
          }
        }
        return cell;
      }),
    }));
    if (changed) next = { ...block, content: { ...block.content, rows } };
  }
  if (block.children?.length) {
    const children = block.children.map(decodeBlock);
    if (children.some((c, i) => c !== block.children![i])) next = { ...next, children };
  }
  return next;
}

/** Placeholders turned into items and custom blocks, at any depth. */
export function decodePlaceholders(blocks: BlockLike[]): BlockLike[] {
  const out = blocks.map(decodeBlock);
  return out.some((b, i) => b !== blocks[i]) ? out : blocks;
}

/** Ids filled, list items lifted out of non-list parents; an already normal document comes back as the same array. */
export function normalizeEditorBlocks(blocks: readonly unknown[]): BlockLike[] {
  let changed = false;
  const out: BlockLike[] = [];
  for (const entry of blocks) {
    if (!isRecord(entry)) {
      changed = true;
      out.push(emptyParagraph());
      continue;
    }
    let block = entry as unknown as BlockLike;
    if (typeof block.id !== 'string' || block.id.trim() === '') {
      block = { ...block, id: newBlockId() };
      changed = true;
    }
    const children = Array.isArray(block.children) ? block.children : [];
    const normalChildren = children.length ? normalizeEditorBlocks(children) : children;
    if (normalChildren !== children) {
      block = { ...block, children: normalChildren };
      changed = true;
    }
    if (!LIST_ITEM_TYPES.has(block.type) && normalChildren.some((c) => LIST_ITEM_TYPES.has(c.type))) {
      const kept = normalChildren.filter((c) => !LIST_ITEM_TYPES.has(c.type));
      out.push({ ...block, children: kept }, ...normalChildren.filter((c) => LIST_ITEM_TYPES.has(c.type)));
      changed = true;
      continue;
    }
    out.push(block);
  }
  return changed ? out : (blocks as BlockLike[]);
}

export function finishParsedBlocks(parsed: ParsedBlocks): BlockLike[] {
  const normal = normalizeEditorBlocks(parsed.blocks);
  if (parsed.usedSourceFallback) return normal;
  return normalizeEditorBlocks(decodePlaceholders(normal));
}

const headingProps = { textColor: 'default', backgroundColor: 'default', textAlignment: 'left', level: 1 };

/** Bodies simple enough to skip the reader: empty, "#" alone, or one "# " heading line. */
export function quickBlocksForSimpleBody(preprocessed: string): BlockLike[] | null {
  const trimmed = preprocessed.trim();
  if (trimmed === '') return [emptyParagraph()];
  if (trimmed === '#') return [{ id: newBlockId(), type: 'heading', props: { ...headingProps }, content: [], children: [] }, emptyParagraph()];
  if (trimmed.startsWith('# ') && !trimmed.includes('\n')) {
    const text = trimmed.slice(2).trim();
    // Only plain text: anything the reader would style or link goes through it.
    if (/[*_`~[\]<>\\&!]/.test(text.replace(/@@VELTO_[A-Z_]+:[A-Za-z0-9%.-]*@@|\u2039WIKILINK:[^\u203A]*\u203A/g, ''))) return null;
    const heading: BlockLike = { id: newBlockId(), type: 'heading', props: { ...headingProps }, content: text ? [{ type: 'text', text, styles: {} }] : [], children: [] };
    return [decodeBlock(heading), emptyParagraph()];
  }
  return null;
}

/** When the body's first line is a bare "#", what follows it (leading whitespace removed). */
export function emptyHeadingRest(noteText: string): string | null {
  const body = editorBodyOf(noteText);
  const newline = body.indexOf('\n');
  const first = newline < 0 ? body : body.slice(0, newline);
  if (first.trimEnd() !== '#') return null;
  return newline < 0 ? '' : body.slice(newline + 1).replace(/^\s+/, '');
}
