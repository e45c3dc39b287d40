// The numbered list item: the editor component's own block, whose numbering decorations are
// worked out again only when the blocks may have changed. The component walks the whole
// document for them after every transaction, a typed key or a caret move included: some
// milliseconds per key in a note of thousands of blocks, for numbers that text typed
// inside a block can never change (they follow the blocks' types and start numbers).
import { defaultBlockSpecs } from '@blocknote/core';
import { Plugin, type EditorState, type Transaction } from 'prosemirror-state';
import type { Slice } from 'prosemirror-model';
import type { DecorationSet } from 'prosemirror-view';

const NUMBERING_PLUGIN = 'numbered-list-indexing-decorations';

/**
 * Whether every step of the transaction only changes inline content inside one textblock
 * (typed or deleted text, marks): no block is added, removed, split, joined or retyped.
 * Steps are told by their fields: a replacement has a slice (and a gap when it wraps).
 */
export function onlyInlineEdits(tr: Transaction): boolean {
  return tr.steps.every((step, i) => {
    if ('mark' in step) return true;
    if (!('slice' in step) || 'gapFrom' in step) return false;
    const { from, to, slice } = step as unknown as { from: number; to: number; slice: Slice };
    if (slice.openStart !== 0 || slice.openEnd !== 0) return false;
    let inline = true;
    slice.content.forEach((node) => {
      inline &&= node.isInline;
    });
    if (!inline) return false;
    const doc = tr.docs[i];
    const $from = doc.resolve(from);
    return $from.parent.isTextblock && $from.sameParent(doc.resolve(to));
  });
}

type NumberingState = { decorations: DecorationSet };

/** The component's numbering plugin, with the walk kept for the transactions that may renumber. */
function cheaperNumbering(plugin: Plugin): Plugin {
  const spec = plugin.spec;
  const state = spec.state;
  if (!state) return plugin;
  return new Plugin<NumberingState>({
    ...spec,
    state: {
      init: state.init,
      apply(tr: Transaction, value: NumberingState, oldState: EditorState, newState: EditorState) {
        if (value.decorations && !tr.docChanged) return value;
        if (value.decorations && onlyInlineEdits(tr)) return { decorations: value.decorations.map(tr.mapping, tr.doc) };
        return state.apply.call(this, tr, value, oldState, newState);
      },
    },
  });
}

type Spec = typeof defaultBlockSpecs.numberedListItem;
type ExtensionEntry = NonNullable<Spec['extensions']>[number];

function withCheaperNumbering(entry: ExtensionEntry): ExtensionEntry {
  const swap = <E extends { prosemirrorPlugins?: ReadonlyArray<Plugin> }>(ext: E): E => {
    const plugins = ext.prosemirrorPlugins;
    if (!plugins?.some((p) => (p.spec.key as { key?: string } | undefined)?.key?.startsWith(NUMBERING_PLUGIN))) return ext;
    return { ...ext, prosemirrorPlugins: plugins.map((p) => ((p.spec.key as { key?: string } | undefined)?.key?.startsWith(NUMBERING_PLUGIN) ? cheaperNumbering(p) : p)) };
  };
  if (typeof entry !== 'function') return swap(entry);
  // Made once per editor, as the component's own factory is.
  return ((ctx: Parameters<typeof entry>[0]) => swap(entry(ctx))) as ExtensionEntry;
}

const base = defaultBlockSpecs.numberedListItem;

export const numberedListItemSpec: Spec = {
  ...base,
  extensions: base.extensions?.map(withCheaperNumbering),
};
