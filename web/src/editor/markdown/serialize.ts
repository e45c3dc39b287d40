// From the editor's blocks back to Markdown. Everything the editor's writer does not know
// (wikilinks, math, diagrams, source blocks, literals, titled images) is swapped for an
// opaque token before it writes, and the token for its exact text after the clean-up, so
// neither the writer nor the clean-up can touch it, at any nesting depth.
import type { NoteEditor } from '../schema';
import { decodeLiteralSource } from './literals';
import { splitFrontmatter } from './frontmatter';
import { mermaidFence, type BlockLike, type InlineLike } from './parse';
import { directMarkdown } from './directWriter';
import { decodeAssetPath, slashed } from './preprocess';
import { blocksToMarkdown } from './writer';

// Private-use characters: the writer copies them as they are and no note text needs them.
const INLINE_OPEN = '\uE000';
const INLINE_CLOSE = '\uE001';
const INLINE_FILL = '\uE004';
const BLOCK_OPEN = '\uE002';
const BLOCK_CLOSE = '\uE003';
const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

class Tokens {
  readonly texts: string[] = [];

  /** Padded to the text's length, so the writer lines up table columns as the text will need. */
  inline(text: string): string {
    this.texts.push(text);
    const token = INLINE_OPEN + (this.texts.length - 1);
    return token + INLINE_FILL.repeat(Math.max(0, text.length - token.length - 1)) + INLINE_CLOSE;
  }

  block(text: string): BlockLike {
    this.texts.push(text);
    return { type: 'paragraph', content: [{ type: 'text', text: BLOCK_OPEN + (this.texts.length - 1) + BLOCK_CLOSE, styles: {} }], children: [] };
  }
}

/** The text a literal-styled run is written as: its source while the run still shows what the source stands for. */
function literalText(text: string, source: string): string {
  const shown = decodeLiteralSource(source) ?? source;
  if (shown !== '' && text.length % shown.length === 0 && shown.repeat(text.length / shown.length) === text) return source.repeat(text.length / shown.length);
  if (shown !== '' && text.startsWith(shown)) return source + text.slice(shown.length);
  return text;
}

const TOKEN_CHARS = /[\uE000-\uE004]/;

/** Note text that happens to hold the token characters is itself carried by tokens. */
function shieldTokenChars(item: InlineLike, tokens: Tokens): InlineLike {
  const text = item.text ?? '';
  if (!TOKEN_CHARS.test(text)) return item;
  return { ...item, text: text.replace(/[\uE000-\uE004]/g, (c) => tokens.inline(c)) };
}

function prepareInline(content: InlineLike[], tokens: Tokens): InlineLike[] {
  const out: InlineLike[] = [];
  for (const raw of content) {
    const item = raw.type === 'text' ? shieldTokenChars(raw, tokens) : raw;
    if (item.type === 'wikilink') {
      out.push({ type: 'text', text: tokens.inline(`[[${String(item.props?.target ?? '')}]]`), styles: {} });
    } else if (item.type === 'mathInline') {
      const latex = String(item.props?.latex ?? '');
      if (latex !== '') out.push({ type: 'text', text: tokens.inline(`$${latex}$`), styles: {} });
    } else if (item.type === 'text' && typeof item.styles?.literal === 'string') {
      const { literal, ...styles } = item.styles;
      out.push({ type: 'text', text: tokens.inline(literalText(item.text ?? '', literal as string)), styles });
    } else if (item.type === 'link' && Array.isArray(item.content)) {
      out.push({ ...item, content: prepareInline(item.content as InlineLike[], tokens) });
    } else {
      out.push(item);
    }
  }
  return out;
}

function imageSource(props: Record<string, unknown>): string {
  const title = String(props.caption ?? '').replace(/(^|[^\\])"/g, '$1\\"');
  return `![${String(props.name ?? '')}](${String(props.url ?? '')} "${title}")`;
}

/** "![](url)", the address in angle brackets when it holds spaces or parentheses; null when it cannot be written so. */
function bareImageSource(url: string): string | null {
  if (/[<>\n\r]/.test(url)) return null;
  return /[\s()]/.test(url) ? `![](<${url}>)` : `![](${url})`;
}

const MEDIA_BLOCKS = new Set(['image', 'file', 'audio', 'video']);

/** A block's Markdown written on its own, for a nested media block. */
type WriteAlone = (block: BlockLike) => string;

function prepareBlock(block: BlockLike, tokens: Tokens, writeAlone: WriteAlone, nested = false): BlockLike {
  const props = block.props ?? {};
  const children = (block.children ?? []).map((c) => prepareBlock(c, tokens, writeAlone, true));
  // A media block still waiting for its file: the writer would save its button text ("Add file").
  if (MEDIA_BLOCKS.has(block.type) && String(props.url ?? '') === '') return { type: 'paragraph', content: [], children };
  const asToken = (text: string): BlockLike => ({ ...tokens.block(text), children });
  switch (block.type) {
    case 'mermaidBlock': {
      const source = typeof props.source === 'string' ? props.source : '';
      return asToken(source !== '' ? source : mermaidFence(String(props.diagram ?? '')));
    }
    case 'mathBlock':
      return asToken(`$$\n${String(props.latex ?? '')}\n$$`);
    case 'sourceBlock':
      return asToken(String(props.source ?? ''));
    case 'image': {
      // The writer drops an image's title; one with a caption (its title) is written here.
      if (typeof props.caption === 'string' && props.caption !== '') return asToken(imageSource(props));
      // Without a name the writer puts the component's stand-in alternative text into the
      // note ("![](a.png)" came back from one edit as "![BlockNote image](a.png)"), and a
      // dropped image has none: the image is written here with its empty alternative text.
      const unnamed = String(props.name ?? '') === '' ? bareImageSource(String(props.url ?? '')) : null;
      if (unnamed !== null) return asToken(unnamed);
      break;
    }
    default:
      break;
  }
  // Nested media blocks are inline elements to the writer, which runs neighbours together
  // on one line (read back as one paragraph of text): each is written alone, on its own line.
  if (nested && MEDIA_BLOCKS.has(block.type)) return asToken(writeAlone({ ...block, children: [] }));
  if (block.type === 'image') return { ...block, children };
  let content = block.content;
  if (Array.isArray(content)) {
    content = prepareInline(content as InlineLike[], tokens);
  } else if (isRecord(content) && content.type === 'tableContent' && Array.isArray(content.rows)) {
    content = {
      ...content,
      rows: (content.rows as { cells: unknown[] }[]).map((row) => ({
        ...row,
        cells: row.cells.map((cell) => (isRecord(cell) && Array.isArray(cell.content) ? { ...cell, content: prepareInline(cell.content as InlineLike[], tokens) } : cell)),
      })),
    };
  }
  return { ...block, content, children };
}

const LEADING_STAR_BULLET = /^(\s*)\*(\s)/;
const HEX_REFERENCE = /&#x([0-9A-Fa-f]+);/g;
const BOLD_SPAN = /\*\*([^*\n]+)\*\*/g;
const LIST_ITEM = /^\s*(?:[-*+]|\d+\.)\s/;
const ONLY_BACKSLASHES = /^\\+$/;

function rewriteLine(line: string): string {
  return line
    .replace(LEADING_STAR_BULLET, '$1-$2')
    .replace(HEX_REFERENCE, (whole, hex: string) => {
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    })
    .replace(BOLD_SPAN, (whole, inner: string) => {
      if (inner.trim() === '' || inner === inner.trim()) return whole;
      const lead = /^\s*/.exec(inner)![0];
      const trail = /\s*$/.exec(inner)![0];
      return `${lead}**${inner.trim()}**${trail}`;
    });
}

const FENCE_START = /^\s*(?:```|~~~)/;

/** The writer's output brought to the note's own form; also what stored text is compared by. */
export function cleanUpMarkdown(text: string): string {
  if (text === '') return '';
  const out = cleanedLines(text.split('\n'));
  while (out.length && out[out.length - 1].trim() === '') out.pop();
  return out.length ? `${out.join('\n')}\n` : '';
}

/** The clean-up of each line, blank ends kept. */
function cleanedLines(input: readonly string[]): string[] {
  const out: string[] = [];
  const rewritten: string[] = [];
  let inFence = false;
  const nearestNonBlank = (from: number, step: number) => {
    for (let k = from; k >= 0 && k < input.length; k += step) if (input[k].trim() !== '') return k;
    return -1;
  };
  for (let i = 0; i < input.length; i += 1) {
    const line = input[i];
    if (FENCE_START.test(line)) {
      inFence = !inFence;
      out.push(line);
      rewritten[i] = line;
      continue;
    }
    if (inFence) {
      out.push(line);
      rewritten[i] = line;
      continue;
    }
    const next = rewriteLine(line);
    rewritten[i] = next;
    if (next.trim() === '') {
      const before = nearestNonBlank(i - 1, -1);
      const after = nearestNonBlank(i + 1, 1);
      const previousBlank = i > 0 && input[i - 1].trim() === '';
      if (previousBlank || (before >= 0 && after >= 0 && LIST_ITEM.test(input[before]) && LIST_ITEM.test(input[after]))) continue;
    } else if (ONLY_BACKSLASHES.test(next)) {
      const before = nearestNonBlank(i - 1, -1);
      const prior = before >= 0 ? (rewritten[before] ?? rewriteLine(input[before])).replace(/[*_~`]+$/, '') : '';
      if (before >= 0 && (ONLY_BACKSLASHES.test(prior) || prior.endsWith('\\\\'))) continue;
    }
    out.push(next);
  }
  return out;
}

const BLOCK_TOKEN_LINE = new RegExp(`^(.*?)${BLOCK_OPEN}(\\d+)${BLOCK_CLOSE}[ \\t]*$`);
const INLINE_TOKEN = new RegExp(`${INLINE_OPEN}(\\d+)${INLINE_FILL}*${INLINE_CLOSE}`, 'g');

/** A block's text placed where its token stands, each later line carrying the token line's prefix. */
function placeBlock(prefix: string, text: string): string {
  const lines = text.replace(/\r?\n$/, '').split('\n');
  if (prefix.trim() === '' && prefix !== '') lines[0] = lines[0].replace(/^[ \t]+/, '');
  return lines
    .map((line, i) => {
      if (i === 0) return prefix + line;
      if (line.replace(/\r$/, '') === '') return prefix.trimEnd() === '' ? line : prefix.trimEnd() + line;
      return line.startsWith(prefix) ? line : prefix + line;
    })
    .join('\n');
}

function substituteTokens(text: string, tokens: Tokens): string {
  if (tokens.texts.length === 0) return text;
  return text.split('\n').map((line) => substituteLine(line, tokens.texts)).join('\n');
}

/**
 * One line's tokens replaced (a line holds no line break of the writer's, so no token spans
 * two). A block's text is placed after the inline tokens around it are replaced, never
 * scanned for tokens itself: a formula or source block may hold the token characters.
 */
function substituteLine(line: string, texts: readonly string[]): string {
  if (texts.length === 0) return line;
  const inline = (part: string) => part.replace(INLINE_TOKEN, (_m, n: string) => texts[Number(n)] ?? '');
  const block = BLOCK_TOKEN_LINE.exec(line);
  return block ? placeBlock(inline(block[1]), texts[Number(block[2])] ?? '') : inline(line);
}

const LIST_TYPES = new Set(['bulletListItem', 'numberedListItem', 'checkListItem']);

/**
 * The pieces the writer writes on their own: a run of list items (one list, or lists that
 * touch), and every other top-level block alone. The writer joins such pieces with one
 * blank line and nothing of one reaches into the next, so each is written once and kept
 * while its blocks are unchanged (the editor hands out the same block object for an
 * unchanged block).
 */
export function segmentsOf(blocks: readonly BlockLike[]): BlockLike[][] {
  const out: BlockLike[][] = [];
  for (const block of blocks) {
    const last = out[out.length - 1];
    if (last && LIST_TYPES.has(block.type) && LIST_TYPES.has(last[last.length - 1].type)) last.push(block);
    else out.push([block]);
  }
  return out;
}

interface WrittenSegment {
  blocks: readonly BlockLike[];
  /** The segment's Markdown with its own tokens, numbered from 0. */
  text: string;
  texts: string[];
  /** Its finished lines when the clean-up of the whole text treats it on its own (see `finishedAlone`); null when not. */
  finished?: FinishedSegment | null;
}

interface FinishedSegment {
  /** The cleaned lines, before and after the tokens are replaced. */
  cleaned: string[];
  lines: string[];
  firstRaw: string;
  lastRaw: string;
}

const written = new WeakMap<object, WrittenSegment>();
const TOKEN_NUMBER = new RegExp(`([${INLINE_OPEN}${BLOCK_OPEN}])(\\d+)`, 'g');

function writeSegment(editor: NoteEditor, segment: BlockLike[]): WrittenSegment {
  const cached = written.get(segment[0]);
  if (cached && cached.blocks.length === segment.length && cached.blocks.every((b, i) => b === segment[i])) return cached;
  const tokens = new Tokens();
  const writeAlone: WriteAlone = (block) => blocksToMarkdown(editor, [block]).replace(/\s+$/, '');
  const prepared = segment.map((b) => prepareBlock(b, tokens, writeAlone));
  const text = directMarkdown(prepared) ?? blocksToMarkdown(editor, prepared).replace(/\n$/, '');
  const entry = { blocks: segment, text, texts: tokens.texts };
  if (typeof segment[0] === 'object' && segment[0] !== null) written.set(segment[0], entry);
  return entry;
}

/**
 * A segment's lines finished alone, when the clean-up of the whole text would give the very
 * same lines for it wherever it stands: it opens and closes as many fences as it starts
 * (the fence state of the text after it is unchanged), its first and last lines are text
 * both before and after their rewrite (no blank-line folding or lone-backslash rule reaches
 * across its edges), and no token's text holds the token characters (tokens are numbered
 * per segment here, across the text there). Else null, and the whole text is cleaned.
 */
function finishAlone(text: string, texts: readonly string[]): FinishedSegment | null {
  if (texts.some((t) => TOKEN_CHARS.test(t))) return null;
  const raw = text.split('\n');
  let fences = 0;
  for (const line of raw) if (FENCE_START.test(line)) fences += 1;
  if (fences % 2 === 1) return null;
  const firstRaw = raw[0];
  const lastRaw = raw[raw.length - 1];
  const first = rewriteLine(firstRaw);
  const last = rewriteLine(lastRaw);
  if (firstRaw.trim() === '' || lastRaw.trim() === '' || first.trim() === '' || last.trim() === '' || ONLY_BACKSLASHES.test(first)) return null;
  const cleaned = cleanedLines(raw);
  return { cleaned, lines: cleaned.map((line) => substituteLine(line, texts)), firstRaw, lastRaw };
}

function finishedOf(piece: WrittenSegment): FinishedSegment | null {
  if (piece.finished === undefined) piece.finished = finishAlone(piece.text, piece.texts);
  return piece.finished;
}

/**
 * The note body from segments that each finish alone: their cached lines, one blank line
 * between two (none between two list items, as the clean-up folds it), and the end trimmed
 * as the whole text's is. An edit then costs the writing of the segments it changed, not a
 * clean-up of the whole note. Null when a segment does not finish alone.
 */
function joinFinished(pieces: readonly WrittenSegment[]): string | null {
  const finished: FinishedSegment[] = [];
  for (let i = 0; i < pieces.length; i += 1) {
    let done = finishedOf(pieces[i]);
    // The whole text's trailing white space is dropped before its clean-up.
    if (done && i === pieces.length - 1) {
      const trimmed = pieces[i].text.replace(/\s+$/, '');
      if (trimmed !== pieces[i].text) done = finishAlone(trimmed, pieces[i].texts);
    }
    if (!done) return null;
    finished.push(done);
  }
  const cleaned: string[] = [];
  const lines: string[] = [];
  finished.forEach((done, i) => {
    if (i > 0 && !(LIST_ITEM.test(finished[i - 1].lastRaw) && LIST_ITEM.test(done.firstRaw))) {
      cleaned.push('');
      lines.push('');
    }
    for (const line of done.cleaned) cleaned.push(line);
    for (const line of done.lines) lines.push(line);
  });
  while (cleaned.length && cleaned[cleaned.length - 1].trim() === '') {
    cleaned.pop();
    lines.pop();
  }
  return lines.length ? `${lines.join('\n')}\n` : '';
}

/** Blocks to Markdown; null (logged with the context) when the editor's writer fails. */
export function serializeBlocks(editor: NoteEditor, blocks: readonly BlockLike[], context: string): string | null {
  const written: WrittenSegment[] = [];
  try {
    for (const segment of segmentsOf(blocks)) {
      const piece = writeSegment(editor, segment);
      // An empty piece only adds blank lines, which the clean-up folds away.
      if (piece.text.trim() !== '') written.push(piece);
    }
  } catch (error) {
    console.warn(`[editor] Markdown writer failed (${context}):`, error);
    return null;
  }
  const joined = joinFinished(written);
  if (joined !== null) return joined;
  return serializeWhole(written);
}

/**
 * Writes and finishes the segments of `blocks` not written yet, while `more()` says there is
 * time; true once all are. Run while the user reads a note just shown, so that the first
 * hand-over after an edit writes only the blocks the edit changed.
 */
export function warmSegments(editor: NoteEditor, blocks: readonly BlockLike[], more: () => boolean): boolean {
  try {
    for (const segment of segmentsOf(blocks)) {
      if (!more()) return false;
      const piece = writeSegment(editor, segment);
      if (piece.text.trim() !== '') finishedOf(piece);
    }
  } catch {
    // The hand-over writes it again and reports the failure with its context.
  }
  return true;
}

/** The same text always through the whole-text clean-up (what the segment-wise join must equal; tests). */
export function serializeBlocksWhole(editor: NoteEditor, blocks: readonly BlockLike[]): string {
  return serializeWhole(segmentsOf(blocks).map((segment) => writeSegment(editor, segment)).filter((piece) => piece.text.trim() !== ''));
}

/** The clean-up and token replacement over the whole text, for segments that do not finish alone. */
function serializeWhole(written: readonly WrittenSegment[]): string {
  const tokens = new Tokens();
  const pieces: string[] = [];
  for (const piece of written) {
    const offset = tokens.texts.length;
    tokens.texts.push(...piece.texts);
    pieces.push(offset === 0 || piece.texts.length === 0 ? piece.text : piece.text.replace(TOKEN_NUMBER, (_m, open: string, n: string) => open + (Number(n) + offset)));
  }
  const clean = cleanUpMarkdown(pieces.join('\n\n').replace(/\s+$/, ''));
  const body = substituteTokens(clean, tokens);
  return body === '' || body.endsWith('\n') ? body : `${body}\n`;
}

/** The editor's document as a note body. */
export function serializeEditorBody(editor: NoteEditor, context: string): string | null {
  return serializeBlocks(editor, editor.document as unknown as BlockLike[], context);
}

/**
 * What the editor writes for a note it was given and that nobody changed since: a save
 * writes back what the user did not change as it was read, so that is the body itself,
 * with the blank lines after the frontmatter.
 */
export function normalizedBodyForComparison(noteText: string): string {
  return splitFrontmatter(noteText).body;
}

const IMAGE_URL = /(!\[[^\]]*\]\()([^\s)"]+)/g;

/** Asset-scheme image URLs inside this vault's attachments folder stored as "attachments/…" again. */
export function relativizeImageUrlsForStorage(markdown: string, vaultPath: string): string {
  const vault = vaultPath.replace(/\\/g, '/').replace(/\/+$/, '');
  const attachments = `${vault}/attachments/`;
  return markdown.replace(IMAGE_URL, (whole, open: string, url: string) => {
    const decoded = decodeAssetPath(url);
    if (decoded === null) return whole;
    const path = slashed(decoded);
    if (!path.startsWith(attachments) || path.length === attachments.length) return whole;
    return `${open}attachments/${path.slice(attachments.length)}`;
  });
}
