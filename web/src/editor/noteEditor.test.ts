import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { documentEndSelection } from './noteEditor';
import { createHeadlessNoteEditor } from './schema';

describe('documentEndSelection', () => {
  const editor = createHeadlessNoteEditor();
  editor.replaceBlocks(editor.document, [
    { type: 'heading', props: { level: 1 }, content: 'Title' },
    { type: 'paragraph', content: 'middle' },
    { type: 'paragraph', content: 'last words' },
  ] as never);
  const doc = editor.prosemirrorState.doc;
  const textOfBlockAt = (state: EditorState, pos: number) => state.doc.resolve(pos).parent.textContent;
  // The caret after "mi" in "middle".
  let middle = 0;
  doc.descendants((node, pos) => {
    if (node.isTextblock && node.textContent === 'middle') middle = pos + 3;
  });
  const state = EditorState.create({ doc, selection: TextSelection.create(doc, middle) });

  it.each([
    ['Ctrl+End: the end of the last block', true, false, 'last words', 'end'],
    ['Ctrl+Home: the start of the first block', false, false, 'Title', 'start'],
  ])('%s', (_name, end, extend, block, at) => {
    const selection = documentEndSelection(state, end, extend);
    expect(selection.empty).toBe(true);
    expect(textOfBlockAt(state, selection.head)).toBe(block);
    const $head = state.doc.resolve(selection.head);
    expect($head.parentOffset).toBe(at === 'end' ? $head.parent.content.size : 0);
  });

  it('with Shift, selects from where the caret was to the end', () => {
    const selection = documentEndSelection(state, true, true);
    expect(selection.anchor).toBe(middle);
    expect(textOfBlockAt(state, selection.head)).toBe('last words');
    expect(state.doc.textBetween(selection.from, selection.to, '|')).toBe('ddle|last words');
  });
});
