// Binds the content sync to the real editor component and to the Markdown layer.
import { blockToNode } from '@blocknote/core';
import type { Node as PmNode } from 'prosemirror-model';
import type { NoteEditor } from './schema';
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
} from './markdown';

const componentOf = (editor: SyncEditor) => editor.component as NoteEditor;

export const noteSyncConversion: SyncConversion = {
  frontmatterOf: (text) => splitFrontmatter(text).frontmatter,
  editorBodyOf,
  serializeBody: (editor, context) => serializeEditorBody(componentOf(editor), context),
  normalizedBodyForComparison,
  relativizeImageUrlsForStorage,
  blocksForText: (editor, text, context, vaultPath) =>
    noteTextToBlocks(componentOf(editor), text, { vaultPath, context }) as EditorBlock[],
  normalizeEditorBlocks: (blocks) => normalizeEditorBlocks(blocks) as EditorBlock[],
  slugifyTitle,
};

/** The few operations of the editor component the sync uses. */
export function syncEditorFor(editor: NoteEditor, container: () => HTMLElement | null): SyncEditor {
  return {
    component: editor,
    get document() {
      return editor.document as EditorBlock[];
    },
    replaceBlocks: (remove, insert) => editor.replaceBlocks(remove as never, insert as never),
    // One step for the whole document: the component's replacement removes the old blocks
    // one by one and reads every new one back, which grows with the square of a long note.
    replaceDocument: (blocks) => {
      const schema = editor.pmSchema;
      const group = schema.nodes.blockGroup.create(null, blocks.map((block) => blockToNode(block as never, schema)));
      editor.transact((tr) => tr.replaceWith(0, tr.doc.content.size, group));
    },
    blocksToHTMLLossy: (blocks) => editor.blocksToHTMLLossy(blocks as never),
    loadHTML: (html) => {
      editor._tiptapEditor.commands.setContent(html);
    },
    setSelection: (position) => {
      editor._tiptapEditor.commands.setTextSelection(position);
    },
    docSnapshot: () => editor.prosemirrorState.doc,
    sameDoc: (a, b) => a === b || (a !== null && b !== null && (a as { eq(o: unknown): boolean }).eq(b)),
    restoreDoc: (snapshot) => {
      const doc = snapshot as PmNode;
      if (!doc || doc.type?.schema !== editor.pmSchema) return false;
      editor.transact((tr) => tr.replaceWith(0, tr.doc.content.size, doc.content));
      return true;
    },
    container,
  };
}
