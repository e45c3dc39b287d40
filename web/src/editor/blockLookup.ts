// Block lookup by id in constant time. The editor component finds a block by walking the
// whole document from the start, and every block view it creates looks its own block up
// that way: showing a note of n blocks cost n walks. An index per document (documents are
// immutable, so one index serves until the next change) makes each lookup one map read.
import { nodeToBlock, type BlockIdentifier } from '@blocknote/core';
import type { Node as PmNode } from 'prosemirror-model';

interface LookupEditor {
  readonly pmSchema: PmNode['type']['schema'];
  getBlock(identifier: BlockIdentifier): unknown;
  transact<T>(callback: (tr: { doc: PmNode }) => T): T;
}

const indexes = new WeakMap<PmNode, Map<string, PmNode>>();

/** Every block node of a document by id; the walk never enters a block's inline content. */
export function blockIndex(doc: PmNode): Map<string, PmNode> {
  let index = indexes.get(doc);
  if (index) return index;
  index = new Map();
  const found = index;
  doc.descendants((node) => {
    if (node.type.isInGroup('bnBlock')) {
      const id = node.attrs.id as unknown;
      if (typeof id === 'string' && !found.has(id)) found.set(id, node);
      return true;
    }
    // Block groups hold blocks; block content (paragraph text, table rows) holds none.
    return node.type.name === 'blockGroup' || node.type.name === 'doc';
  });
  indexes.set(doc, index);
  return index;
}

/** Replaces the editor's id lookup with the indexed one; same answers, same document. */
export function installFastBlockLookup<E extends LookupEditor>(editor: E): E {
  const lookup = (identifier: BlockIdentifier) => {
    const id = typeof identifier === 'string' ? identifier : identifier.id;
    // The document of the transaction in progress, as the component's own lookup reads it.
    const doc = editor.transact((tr) => tr.doc);
    const node = blockIndex(doc).get(id);
    return node ? nodeToBlock(node, editor.pmSchema) : undefined;
  };
  Object.defineProperty(editor, 'getBlock', { value: lookup, configurable: true, writable: true });
  return editor;
}
