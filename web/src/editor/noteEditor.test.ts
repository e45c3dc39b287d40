import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { caretInView, createNoteEditor, documentEndSelection, topLevelBlockIndex } from './noteEditor';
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

describe('typed characters', () => {
  // A mounted note editor with one paragraph; the caret after `at` characters of it (a
  // selection to `to`, when given), and Bold turned on first when `bold`.
  interface TypeOptions { at?: number; to?: number; bold?: boolean; init?: KeyboardEventInit }
  function typeInto(text: string, keys: string, options: TypeOptions = {}) {
    const { at = text.length, bold = false, init = {} } = options;
    const to = options.to ?? at;
    const editor = createNoteEditor({ vaultPath: () => null });
    const host = document.createElement('div');
    document.body.append(host);
    editor.mount(host);
    editor.replaceBlocks(editor.document, [{ type: 'paragraph', content: text }] as never);
    const view = editor._tiptapEditor.view;
    let start = 0;
    view.state.doc.descendants((node, pos) => {
      if (node.isTextblock && start === 0) start = pos + 1;
    });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, start + at, start + to)));
    if (bold) editor.toggleStyles({ bold: true });
    const prevented = [...keys].map((key) => {
      const event = new KeyboardEvent('keypress', { key, charCode: key.charCodeAt(0), bubbles: true, cancelable: true, ...init });
      view.dom.dispatchEvent(event);
      return event.defaultPrevented;
    });
    const blocks = editor.document;
    const result = { text: view.state.doc.textContent, prevented, boldText: '' };
    const content = (blocks[0]?.content ?? []) as Array<{ text?: string; styles?: { bold?: boolean } }>;
    result.boldText = content.filter((c) => c.styles?.bold).map((c) => c.text ?? '').join('');
    editor.unmount();
    host.remove();
    return result;
  }

  it.each([
    ['at the caret', 'Hello', 'ab', {}, 'Helloab'],
    ['in the middle of the text', 'Hello', 'x', { at: 2 }, 'Hexllo'],
    ['over a selection inside the block', 'Hello world', 'X', { at: 0, to: 5 }, 'X world'],
  ] as const)('a plain character is put in by the editor %s', (_name, text, keys, options, expected) => {
    const result = typeInto(text, keys, options);
    expect(result.text).toBe(expected);
    // The browser's own insertion does not run as well.
    expect(result.prevented.every(Boolean)).toBe(true);
  });

  it('keeps the input rules: "-" then ">" makes an arrow', () => {
    expect(typeInto('a', '->').text).toBe('a\u2192');
  });

  it('takes the styles turned on at the caret', () => {
    expect(typeInto('plain ', 'bo', { bold: true })).toMatchObject({ text: 'plain bo', boldText: 'bo' });
  });

  it.each([
    ['with Ctrl held', { ctrlKey: true }],
    ['with Meta held', { metaKey: true }],
    ['during a composition', { isComposing: true }],
  ] as const)('leaves a key %s to the browser', (_name, init) => {
    const result = typeInto('Hello', 'x', { init });
    expect(result).toMatchObject({ text: 'Hello', prevented: [false] });
  });
});

describe('topLevelBlockIndex', () => {
  const editor = createHeadlessNoteEditor();
  editor.replaceBlocks(editor.document, [
    { type: 'paragraph', content: 'first' },
    { type: 'bulletListItem', content: 'second', children: [{ type: 'paragraph', content: 'nested' }] },
    { type: 'paragraph', content: 'third' },
  ] as never);
  const doc = editor.prosemirrorState.doc;
  const inText = (text: string) => {
    let at = -1;
    doc.descendants((node, pos) => {
      if (at < 0 && node.isTextblock && node.textContent === text) at = pos + 2;
    });
    return at;
  };

  it.each([
    ['a top-level block', 'first', 0],
    ['a block nested in the second one', 'nested', 1],
    ['the last block', 'third', 2],
  ])('%s is found by its place among the top-level blocks', (_name, text, index) => {
    expect(topLevelBlockIndex(doc, inText(text))).toBe(index);
  });

  it('a position outside every block gives -1', () => {
    expect(topLevelBlockIndex(doc, 0)).toBe(-1);
  });
});
