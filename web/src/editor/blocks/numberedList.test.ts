// The numbering of numbered list items, worked out again only when blocks may have changed:
// after each edit it must be what the component's own walk of the document gives.
import { describe, expect, it } from 'vitest';
import { defaultBlockSpecs } from '@blocknote/core';
import { EditorState, type Plugin } from 'prosemirror-state';
import type { DecorationSet } from 'prosemirror-view';
import { createHeadlessNoteEditor } from '../schema';

const KEY = 'numbered-list-indexing-decorations';
const isNumbering = (plugin: Plugin) => ((plugin.spec.key as { key?: string } | undefined)?.key ?? '').startsWith(KEY);

/** The component's own plugin, as it comes. */
const componentPlugin = (() => {
  const factory = defaultBlockSpecs.numberedListItem.extensions?.[0];
  const ext = typeof factory === 'function' ? factory({ editor: undefined as never }) : factory;
  return ext!.prosemirrorPlugins!.find(isNumbering)!;
})();

/** Position and number of every numbered item, from a set of decorations. */
function numbers(set: DecorationSet): Array<[number, string]> {
  return set.find().map((d) => [d.from, (d as unknown as { type: { attrs: Record<string, string> } }).type.attrs['data-index']] as [number, string]).sort((a, b) => a[0] - b[0]);
}

describe('numbered list items', () => {
  it('are numbered after every kind of edit as the whole-document walk numbers them', () => {
    const editor = createHeadlessNoteEditor();
    // The view's plugins are there once the editor is mounted.
    const host = document.createElement('div');
    document.body.append(host);
    editor.mount(host);
    editor.replaceBlocks(editor.document, [
      { type: 'numberedListItem', content: 'one' },
      { type: 'numberedListItem', content: 'two' },
      { type: 'paragraph', content: 'between' },
      { type: 'numberedListItem', props: { start: 5 }, content: 'five' },
      { type: 'numberedListItem', content: 'six' },
    ]);
    const ours = () => {
      const state = editor.prosemirrorState;
      const plugin = state.plugins.find(isNumbering)!;
      return numbers((plugin.getState(state) as { decorations: DecorationSet }).decorations);
    };
    const walked = () => numbers((componentPlugin.spec.state!.init({}, EditorState.create({ doc: editor.prosemirrorState.doc })) as { decorations: DecorationSet }).decorations);
    const textEnd = (id: string) => {
      let at = -1;
      editor.prosemirrorState.doc.descendants((node, pos) => {
        if (node.attrs.id === id) at = pos + node.firstChild!.nodeSize;
        return at < 0;
      });
      return at;
    };
    const [one, two, between, five] = editor.document;
    const edits: Array<[string, () => void]> = [
      ['text typed into an item', () => {
        const at = textEnd(two.id);
        editor.transact((tr) => tr.insertText('!', at));
      }],
      ['text typed before the list', () => editor.transact((tr) => tr.insertText('>', 3))],
      ['text deleted', () => {
        const at = textEnd(one.id);
        editor.transact((tr) => tr.delete(at - 2, at - 1));
      }],
      ['a mark added', () => editor.transact((tr) => tr.addMark(3, 5, tr.doc.type.schema.marks.bold.create()))],
      ['the block between removed', () => editor.removeBlocks([between.id])],
      ['a start number changed', () => editor.updateBlock(five.id, { props: { start: 9 } })],
      ['an item turned into a paragraph', () => editor.updateBlock(two.id, { type: 'paragraph' })],
      ['a paragraph turned into an item', () => editor.updateBlock(two.id, { type: 'numberedListItem' })],
      ['an item added at the top', () => editor.insertBlocks([{ type: 'numberedListItem', content: 'zero' }], one.id, 'before')],
    ];
    // The cheaper numbering is the one in place.
    const installed = editor.prosemirrorState.plugins.find(isNumbering)!;
    expect(installed.spec.state!.apply).not.toBe(componentPlugin.spec.state!.apply);
    expect(ours()).toEqual(walked());
    for (const [name, edit] of edits) {
      const before = ours().map(([, n]) => n).join(',');
      edit();
      expect([name, ours()]).toEqual([name, walked()]);
      // Block edits do renumber (the fixture is not one where every walk gives the same).
      if (name === 'the block between removed') expect(ours().map(([, n]) => n).join(',')).not.toBe(before);
    }
    editor.unmount();
    host.remove();
  });
});
