// Binds the content sync to the real editor component and to the Markdown layer.
import { blockToNode, docToBlocks, nodeToBlock } from '@blocknote/core';
import type { Node as PmNode } from 'prosemirror-model';
import type { NoteEditor } from './schema';
import { prepareBlocksMath } from './blocks/math';
import type { SyncConversion, SyncEditor, EditorBlock } from './editorContentSync';
import {
  editorBodyOf,
  normalizeEditorBlocks,
  normalizedBodyForComparison,
  noteTextToBlocks,
  relativizeImageUrlsForStorage,
  serializeEditorBody,
  slugifyTitle,
  splitFrontmatter,
  warmSegments,
  bindSourceBaseline,
  readNoteSourced,
  serializeSourced,
  type BlockLike,
  type NoteSource,
} from './markdown';


const componentOf = (editor: SyncEditor) => editor.component as NoteEditor;

/** The source each parsed block list was read from. */
const sources = new WeakMap<object, NoteSource>();

/**
 * On a transaction that puts a note in (a swap, a part of a long note): the link extension's
 * autolinking is for text being typed, and on a whole note it read every block the step
 * put in, a few milliseconds of each note shown.
 */
const LOADING_META = 'preventAutolink';

export const noteSyncConversion: SyncConversion = {
  frontmatterOf: (text) => splitFrontmatter(text).frontmatter,
  editorBodyOf,
  serializeBody: (editor, context, source) => {
    const component = componentOf(editor);
    if (!source) return serializeEditorBody(component, context);
    const noteSource = source as NoteSource;
    const vaultPath = noteSource.vaultPath;
    return serializeSourced(component, noteSource, context, vaultPath ? (markdown) => relativizeImageUrlsForStorage(markdown, vaultPath) : undefined);
  },
  sourceOf: (blocks) => sources.get(blocks) ?? null,
  bindSource: (source, editor) => bindSourceBaseline(source as NoteSource, editor.docSnapshot()),
  normalizedBodyForComparison,
  relativizeImageUrlsForStorage,
  blocksForText: (editor, text, context, vaultPath) => {
    // Block by block, each keeping its source; a note that cannot be read so is read whole.
    const sourced = readNoteSourced(componentOf(editor), text, { vaultPath, context });
    const blocks = (sourced?.blocks ?? noteTextToBlocks(componentOf(editor), text, { vaultPath, context })) as EditorBlock[];
    if (sourced) sources.set(blocks, sourced.source);
    // A note read ahead has its formulas rendered while the page is idle, before it is shown.
    prepareBlocksMath(blocks);
    return blocks;
  },
  normalizeEditorBlocks: (blocks) => normalizeEditorBlocks(blocks) as EditorBlock[],
  slugifyTitle,
  warmBody: (editor, text, more) => {
    const component = componentOf(editor);
    // The blocks one by one: the component keeps each for its node, so the document it
    // hands out later is made of these very objects (read at once, a long note's blocks
    // cost as much as a parse).
    const blocks: BlockLike[] = [];
    const group = component.prosemirrorState.doc.firstChild;
    for (let i = 0; group && i < group.childCount; i += 1) {
      if (!more()) return false;
      blocks.push(nodeToBlock(group.child(i), component.pmSchema) as unknown as BlockLike);
    }
    if (!warmSegments(component, blocks, more)) return false;
    normalizedBodyForComparison(text);
    return true;
  },
};

/** The few operations of the editor component the sync uses. */
export function syncEditorFor(editor: NoteEditor, container: () => HTMLElement | null, scrollTop?: () => number): SyncEditor {
  // A long note goes in by parts, each after the last block of the part before it: the
  // editor keeps an empty block of its own at the end, and the user may add blocks meanwhile.
  let lastPartId: unknown = null;
  const replaceAll = (nodes: PmNode[]) => {
    const group = editor.pmSchema.nodes.blockGroup.create(null, nodes);
    editor.transact((tr) => tr.replaceWith(0, tr.doc.content.size, group).setMeta(LOADING_META, true));
    lastPartId = nodes.at(-1)?.attrs.id ?? null;
  };
  const appendAfterLastPart = (nodes: PmNode[]) => {
    editor.transact((tr) => {
      const group = tr.doc.firstChild;
      let at = tr.doc.content.size - 1;
      if (group && lastPartId !== null) {
        let offset = 1;
        group.forEach((child) => {
          offset += child.nodeSize;
          if (child.attrs.id === lastPartId) at = offset;
        });
      }
      tr.insert(at, nodes).setMeta('addToHistory', false).setMeta(LOADING_META, true);
    });
    lastPartId = nodes.at(-1)?.attrs.id ?? lastPartId;
  };
  return {
    component: editor,
    get document() {
      return editor.document as EditorBlock[];
    },
    replaceBlocks: (remove, insert) => editor.replaceBlocks(remove as never, insert as never),
    // One step for the whole document: the component's replacement removes the old blocks
    // one by one and reads every new one back, which grows with the square of a long note.
    replaceDocument: (blocks) => replaceAll(blocks.map((block) => blockToNode(block as never, editor.pmSchema))),
    blocksToHTMLLossy: (blocks) => editor.blocksToHTMLLossy(blocks as never),
    loadHTML: (html) => {
      editor._tiptapEditor.commands.setContent(html);
    },
    setSelection: (position) => {
      editor._tiptapEditor.commands.setTextSelection(position);
    },
    docSnapshot: () => editor.prosemirrorState.doc,
    docOf: (blocks) => {
      const nodes = blocks.map((block) => blockToNode(block as never, editor.pmSchema));
      // The component keeps the block it reads of each node: its node views read them back
      // as they are drawn.
      for (const node of nodes) nodeToBlock(node, editor.pmSchema);
      const { doc, blockGroup } = editor.pmSchema.nodes;
      return doc.create(null, blockGroup.create(null, nodes));
    },
    blocksOf: (snapshot) => docToBlocks(snapshot as PmNode, editor.pmSchema) as EditorBlock[],
    sameDoc: (a, b) => a === b || (a !== null && b !== null && (a as { eq(o: unknown): boolean }).eq(b)),
    appendBlocks: (blocks) => appendAfterLastPart(blocks.map((block) => blockToNode(block as never, editor.pmSchema))),
    restoreDoc: (snapshot) => {
      const doc = snapshot as PmNode;
      if (!doc || doc.type?.schema !== editor.pmSchema) return false;
      editor.transact((tr) => tr.replaceWith(0, tr.doc.content.size, doc.content).setMeta(LOADING_META, true));
      return true;
    },
    // The empty block the editor keeps at the end is not counted: the editor adds its own.
    blockCountOf: (snapshot) => {
      const group = (snapshot as PmNode | null)?.firstChild;
      if (!group) return 0;
      const last = group.lastChild;
      const trailing = !!last && last.childCount === 1 && last.firstChild?.type.name === 'paragraph' && last.firstChild.content.size === 0;
      return group.childCount - (trailing ? 1 : 0);
    },
    restoreDocRange: (snapshot, from, to) => {
      const group = (snapshot as PmNode | null)?.firstChild;
      if (!group || group.type.schema !== editor.pmSchema) return false;
      const children: PmNode[] = [];
      for (let i = from; i < Math.min(to, group.childCount); i += 1) children.push(group.child(i));
      if (from === 0) replaceAll(children);
      else appendAfterLastPart(children);
      return true;
    },
    container,
    scrollTop,
  };
}
