import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { caretInView, documentEndSelection } from './noteEditor';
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

describe('caretInView', () => {
  // The editor's scroller below a toolbar, inside a window of 1000 × 800.
  const scroller = { left: 200, right: 900, top: 50, bottom: 750 };
  const page = { left: 0, right: 1000, top: 0, bottom: 800 };
  const caret = (top: number, left = 300) => ({ left, right: left + 1, top, bottom: top + 20 });

  it.each([
    ['well inside', caret(300), 0, true],
    ['touching the top edge', caret(50), 0, true],
    ['touching the bottom edge', caret(730), 0, true],
    ['half above the top', caret(40), 0, false],
    ['half below the bottom', caret(740), 0, false],
    ['beyond the right edge', caret(300, 900), 0, false],
    ['left of the scroller, though on the page', caret(300, 150), 0, false],
    ['inside, but within the editor\'s scroll threshold of the bottom', caret(700), 40, false],
    ['inside, with a threshold for the top side alone', caret(700), { top: 40 }, true],
  ] as const)('%s', (_name, rect, threshold, expected) => {
    expect(caretInView(rect, [scroller, page], threshold)).toBe(expected);
  });

  it('a caret in a scroller that the page has moved partly out of view is not in view', () => {
    expect(caretInView(caret(790), [{ ...scroller, bottom: 900 }, page])).toBe(false);
    expect(caretInView(caret(760), [{ ...scroller, bottom: 900 }, page])).toBe(true);
  });
});
