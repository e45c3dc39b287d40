// A save writes only what the user changed. A note's body is read block by block (each
// top-level block of its Markdown on its own, see sourceSpans.ts), and the blocks keep the
// source they were read from. When the editor's document is written back, a block the user
// did not touch gives its source bytes, the text between blocks stays as it was, a changed
// block gets the change carried onto its source (sourcePatch.ts), and only where that cannot
// be done, or for new blocks, does the editor's writer write.
import { blockToNode, nodeToBlock } from '@blocknote/core';
import type { Node as PmNode } from 'prosemirror-model';
import type { NoteEditor } from '../schema';
import { emptyHeadingRest, finishParsedBlocks, newBlockId, parseMarkdownWithFallback, type BlockLike } from './parse';
import { splitFrontmatter } from './frontmatter';
import { preprocessMarkdownForEditor } from './preprocess';
import { serializeBlocks } from './serialize';
import { sourceSpans } from './sourceSpans';
import { carryEdit } from './sourcePatch';

interface SourceSegment {
  start: number;
  end: number;
  /** The blocks the segment was read into, ids given (top level). */
  blocks: BlockLike[];
  /** The writer's text of the blocks as the editor held them after the swap (computed once needed). */
  written?: string | null;
}

/** A note body with the blocks each of its top-level Markdown blocks became. */
export interface NoteSource {
  body: string;
  eol: string;
  segments: SourceSegment[];
  /** Block id -> index of its segment. */
  owner: Map<string, number>;
  /** What no block shows (link reference definitions): a block is read again with it. */
  unshown: string;
  vaultPath: string | null;
  /** The editor's document right after these blocks went in (its blocks are the "before" of an edit). */
  baseline: PmNode | null;
  baselineNodes: Map<string, PmNode> | null;
}

const DEFINITION_LINE = /^ {0,3}\[[^\]\n]+\]:[ \t]*\S/;
const LIST_TYPES = new Set(['bulletListItem', 'numberedListItem', 'checkListItem', 'toggleListItem']);
const headingProps = { textColor: 'default', backgroundColor: 'default', textAlignment: 'left', level: 1 };
const emptyParagraph = (): BlockLike => ({ id: newBlockId(), type: 'paragraph', props: {}, content: [], children: [] });
const emptyHeading = (): BlockLike => ({ id: newBlockId(), type: 'heading', props: { ...headingProps }, content: [], children: [] });
// A paragraph of its own between two segments read together, to tell whose blocks are whose.
const CUT = '@@VELTO_CUT:@@';
const isCut = (block: BlockLike) =>
  block.type === 'paragraph' && Array.isArray(block.content) && block.content.length === 1 && (block.content[0] as { text?: string }).text === CUT && !(block.children ?? []).length;

/** One body text read into blocks; null when the reader failed (the caller reads the note as before). */
function readPiece(editor: NoteEditor, text: string, vaultPath: string | null | undefined, context: string): BlockLike[] | null {
  if (text.trim() === '#') return [emptyHeading()];
  const parsed = parseMarkdownWithFallback(editor, preprocessMarkdownForEditor(text, vaultPath), text, context);
  return parsed.usedSourceFallback ? null : finishParsedBlocks(parsed);
}

/** The segments read in one go, as the whole body is read; null when the blocks cannot be told apart. */
function readTogether(editor: NoteEditor, texts: readonly string[], vaultPath: string | null | undefined, context: string): BlockLike[][] | null {
  if (texts.some((t) => t.includes(CUT))) return null;
  const read = readPiece(editor, texts.join(`\n\n${CUT}\n\n`), vaultPath, context);
  if (read === null) return null;
  const out: BlockLike[][] = [[]];
  for (const block of read) {
    if (isCut(block)) out.push([]);
    else out[out.length - 1].push(block);
  }
  return out.length === texts.length ? out : null;
}

function withUnshown(source: NoteSource, text: string): string {
  return source.unshown !== '' && text.includes('[') ? `${text}\n\n${source.unshown}` : text;
}

/** A note's blocks with the source of each, or null when the note cannot be read block by block. */
export function readNoteSourced(editor: NoteEditor, noteText: string, options: { vaultPath?: string | null; context: string }): { blocks: BlockLike[]; source: NoteSource } | null {
  const body = splitFrontmatter(noteText).body;
  const spans = sourceSpans(body);
  // A bare "#" first line is an empty title, read apart from what follows it.
  const rest = emptyHeadingRest(noteText);
  if (rest !== null && spans.length) {
    const first = spans[0];
    const newline = body.indexOf('\n', first.start);
    if (newline >= 0 && newline < first.end) {
      let next = newline + 1;
      while (next < first.end && /\s/.test(body[next])) next += 1;
      spans.splice(0, 1, { start: first.start, end: body[newline - 1] === '\r' ? newline - 1 : newline }, { start: next, end: first.end });
    }
  }
  const texts = spans.map((span) => body.slice(span.start, span.end));
  const titled = rest !== null && texts.length > 0;
  const read = (() => {
    const together = readTogether(editor, titled ? texts.slice(1) : texts, options.vaultPath, options.context);
    if (together) return titled ? [[emptyHeading()], ...together] : together;
    const apart: BlockLike[][] = [];
    for (const text of texts) {
      const blocks = readPiece(editor, text, options.vaultPath, options.context);
      if (blocks === null) return null;
      apart.push(blocks);
    }
    return apart;
  })();
  if (read === null) return null;
  const source: NoteSource = {
    body,
    eol: /\r\n/.test(body) && !/(^|[^\r])\n/.test(body) ? '\r\n' : '\n',
    segments: [],
    owner: new Map(),
    unshown: texts.filter((_t, i) => read[i].length === 0).join('\n\n'),
    vaultPath: options.vaultPath ?? null,
    baseline: null,
    baselineNodes: null,
  };
  const blocks: BlockLike[] = [];
  spans.forEach((span, index) => {
    source.segments.push({ ...span, blocks: read[index] });
    for (const block of read[index]) {
      if (block.id) source.owner.set(block.id, index);
      blocks.push(block);
    }
  });
  // A note of a title line alone (or nothing) has an empty paragraph to type in after it.
  const trimmed = body.trim();
  if (blocks.length === 0 || (trimmed.startsWith('#') && !trimmed.includes('\n')) || (rest !== null && rest.trim() === '')) blocks.push(emptyParagraph());
  return { blocks, source };
}

/** Records the editor's document as the one the source's blocks became (once: later documents hold edits). */
export function bindSourceBaseline(source: NoteSource, doc: unknown): void {
  if (source.baseline === null && doc) source.baseline = doc as PmNode;
}

function baselineNodes(source: NoteSource, schema: unknown): Map<string, PmNode> {
  if (source.baselineNodes) return source.baselineNodes;
  const nodes = new Map<string, PmNode>();
  source.baselineNodes = nodes;
  // (A document of another editor has no node in common with this one's.)
  if (!source.baseline || source.baseline.type.schema !== schema) return nodes;
  source.baseline.firstChild?.forEach((node) => {
    if (typeof node.attrs.id === 'string') nodes.set(node.attrs.id, node);
  });
  return nodes;
}

interface Current {
  id: string | null;
  node: PmNode;
  /** The very node of the baseline: not edited. */
  same: boolean;
}

type Piece = { text: string; segment: number | null; loose: boolean };

const blankLine = (gap: string) => /\n[ \t]*\r?\n/.test(gap);

/**
 * The editor's document as the note body, each block's source kept where the user did not
 * change it; null when the writer failed (logged with the context). `finish` is applied to
 * whatever the writer writes (images back to vault paths).
 */
export function serializeSourced(editor: NoteEditor, source: NoteSource, context: string, finish: (markdown: string) => string = (m) => m): string | null {
  try {
    return writeSourced(editor, source, context, finish);
  } catch (error) {
    console.warn(`[editor] Markdown writer failed (${context}):`, error);
    return null;
  }
}

function writeSourced(editor: NoteEditor, source: NoteSource, context: string, finish: (markdown: string) => string): string | null {
  const schema = editor.pmSchema;
  const group = editor.prosemirrorState.doc.firstChild;
  const known = baselineNodes(source, schema);
  const current: Current[] = [];
  group?.forEach((node) => {
    const id = typeof node.attrs.id === 'string' ? node.attrs.id : null;
    current.push({ id, node, same: id !== null && known.get(id) === node });
  });
  const blockOf = (node: PmNode) => nodeToBlock(node, schema) as unknown as BlockLike;
  const write = (blocks: BlockLike[]): string | null => {
    const text = serializeBlocks(editor, blocks, context);
    return text === null ? null : finish(text.replace(/\n$/, ''));
  };
  const inEol = (text: string) => (source.eol === '\n' ? text : text.replace(/\r?\n/g, source.eol));
  const { segments } = source;

  // Blocks of the document grouped by the segment they came from; a new block joins the
  // segment around it (an item added inside a list, or at its end).
  const groups: Array<{ segment: number | null; items: Current[] }> = [];
  const nextOwner: Array<number | undefined> = new Array(current.length);
  for (let i = current.length - 1, next: number | undefined; i >= 0; i -= 1) {
    nextOwner[i] = next;
    const id = current[i].id;
    if (id !== null && source.owner.has(id)) next = source.owner.get(id);
  }
  for (let i = 0; i < current.length; i += 1) {
    const item = current[i];
    const owner = item.id === null ? undefined : source.owner.get(item.id);
    const last = groups[groups.length - 1];
    if (owner !== undefined) {
      if (last && last.segment === owner) last.items.push(item);
      else groups.push({ segment: owner, items: [item] });
      continue;
    }
    if (last && last.segment !== null) {
      const listSegment = segments[last.segment].blocks.every((b) => LIST_TYPES.has(b.type));
      if (nextOwner[i] === last.segment || (listSegment && LIST_TYPES.has(item.node.firstChild?.type.name ?? ''))) {
        last.items.push(item);
        continue;
      }
    }
    if (last && last.segment === null) last.items.push(item);
    else groups.push({ segment: null, items: [item] });
  }
  // A segment whose blocks now stand apart, or out of order, is written anew wherever they are.
  const seen = new Map<number, number>();
  for (const g of groups) if (g.segment !== null) seen.set(g.segment, (seen.get(g.segment) ?? 0) + 1);
  let lastAnchor = -1;
  for (const g of groups) {
    if (g.segment === null) continue;
    if (seen.get(g.segment)! > 1 || g.segment < lastAnchor) g.segment = null;
    else lastAnchor = g.segment;
  }

  const pieces: Piece[] = [];
  const segmentPiece = (index: number): Piece => ({ text: source.body.slice(segments[index].start, segments[index].end), segment: index, loose: false });
  // Definitions are never shown as blocks: they stay where they were among the others.
  let pendingFrom = 0;
  const flushUnshown = (before: number) => {
    for (; pendingFrom < before; pendingFrom += 1) if (segments[pendingFrom].blocks.length === 0) pieces.push(segmentPiece(pendingFrom));
  };
  let newRun: BlockLike[] = [];
  const flushNew = (): boolean => {
    if (newRun.length === 0) return true;
    const text = write(newRun);
    newRun = [];
    if (text === null) return false;
    if (text !== '') pieces.push({ text: inEol(text), segment: null, loose: true });
    return true;
  };
  for (const g of groups) {
    if (g.segment === null) {
      for (const item of g.items) newRun.push(blockOf(item.node));
      continue;
    }
    if (!flushNew()) return null;
    const index = g.segment;
    const segment = segments[index];
    flushUnshown(index);
    pendingFrom = Math.max(pendingFrom, index + 1);
    const unchanged = g.items.length === segment.blocks.length && g.items.every((item, i) => item.same && item.id === segment.blocks[i].id);
    if (unchanged) {
      pieces.push(segmentPiece(index));
      continue;
    }
    if (segment.written === undefined) segment.written = write(beforeBlocks(editor, source, segment));
    const now = write(g.items.map((item) => blockOf(item.node)));
    if (now === null || segment.written === null) return null;
    const piece = changedPiece(editor, source, index, segment.written, now, write, context);
    if (piece.text !== '') pieces.push(piece);
  }
  if (!flushNew()) return null;
  flushUnshown(segments.length);

  if (segments.length === 0) return pieces.length === 0 ? source.body : `${pieces.map((p) => p.text).join(source.eol + source.eol)}${source.eol}`;
  if (pieces.length === 0) return '';
  let out = source.body.slice(0, segments[0].start);
  pieces.forEach((piece, i) => {
    const prev = pieces[i - 1];
    if (prev) {
      if (prev.segment !== null && piece.segment !== null) {
        const gap = source.body.slice(segments[piece.segment - 1].end, segments[piece.segment].start);
        const adjacent = piece.segment === prev.segment + 1 && !prev.loose && !piece.loose;
        out += adjacent || blankLine(gap) ? gap : source.eol + source.eol;
      } else {
        out += source.eol + source.eol;
      }
    }
    out += piece.text;
  });
  return out + source.body.slice(segments[segments.length - 1].end);
}

/** The segment's blocks as the editor held them after the swap (its parsed blocks, in the editor's form, where the editor's are not known). */
function beforeBlocks(editor: NoteEditor, source: NoteSource, segment: SourceSegment): BlockLike[] {
  const nodes = baselineNodes(source, editor.pmSchema);
  return segment.blocks.map((block) => {
    const node = block.id ? nodes.get(block.id) : undefined;
    return editorForm(editor, node ?? null, block);
  });
}

function editorForm(editor: NoteEditor, node: PmNode | null, block: BlockLike): BlockLike {
  const schema = editor.pmSchema;
  return nodeToBlock(node ?? blockToNode(block as never, schema), schema) as unknown as BlockLike;
}

/** A changed segment: its source with the change carried onto it when that reads back as the editor's blocks, else the writer's text. */
function changedPiece(editor: NoteEditor, source: NoteSource, index: number, before: string, now: string, write: (blocks: BlockLike[]) => string | null, context: string): Piece {
  const segment = source.segments[index];
  const text = source.body.slice(segment.start, segment.end);
  const written = source.eol === '\n' ? now : now.replace(/\r?\n/g, source.eol);
  // Definitions read together with the block show nothing the writer could write: kept as they were.
  const kept = text.split(/\r?\n/).filter((line) => DEFINITION_LINE.test(line) && !now.includes(line.trim()));
  const fallback: Piece = { text: kept.length ? kept.join(source.eol) + source.eol + source.eol + written : written, segment: index, loose: true };
  if (before === now) return { text, segment: index, loose: false };
  // A block the editor shows as nothing (an empty link, text it took for markup) keeps its
  // source: what the user typed there follows it as a block of its own.
  if (before.trim() === '' && text.trim() !== '') return { text: text + source.eol + source.eol + written, segment: index, loose: true };
  // Source written as the writer writes it: the change carried onto it is the writer's new text.
  if (text === before) return { text: written, segment: index, loose: false };
  for (const atSourceEnd of [true, false]) {
    const patched = carryEdit(text, before, now, source.eol, atSourceEnd);
    if (patched === null) continue;
    // The patched source must read back as what the editor holds, or it is not used.
    const read = readPiece(editor, withUnshown(source, patched), source.vaultPath, context);
    if (read === null || write(read.map((block) => editorForm(editor, null, block))) !== now) continue;
    const sameShape = read.length === segment.blocks.length && read.every((b, i) => b.type === segment.blocks[i].type);
    return { text: patched, segment: index, loose: !sameShape };
  }
  return fallback;
}
