import { afterEach, describe, expect, it } from 'vitest';
import { insertPlainText, registerPasteTarget, type PasteTarget } from './plainTextPaste';

function editorTarget(root: HTMLElement, editable = true): PasteTarget & { got: string[] } {
  const got: string[] = [];
  return {
    got,
    surface: 'rich_editor',
    contains: (node) => root.contains(node),
    isConnected: () => root.isConnected,
    insert: (text) => {
      if (!editable) return false;
      got.push(text);
      return true;
    },
  };
}

function setUp(html: string) {
  document.body.replaceChildren(...new DOMParser().parseFromString(html, 'text/html').body.childNodes);
  return (selector: string) => document.querySelector(selector) as HTMLElement;
}

afterEach(() => {
  document.body.replaceChildren();
});

describe('paste without formatting', () => {
  it('sends text from the palette to the last used editor', () => {
    const $ = setUp('<div id="ed"></div><div data-command-palette="true"><input id="search"></div>');
    const target = editorTarget($('#ed'));
    const unregister = registerPasteTarget(target);
    $('#search').focus();
    expect(insertPlainText('hello')).toBe('rich_editor');
    expect(target.got).toEqual(['hello']);
    expect(($('#search') as HTMLInputElement).value).toBe('');
    unregister();
  });

  it('types into a focused property field and tells its handlers', () => {
    const $ = setUp('<div id="ed"></div><input id="prop" value="ab">');
    const unregister = registerPasteTarget(editorTarget($('#ed')));
    const field = $('#prop') as HTMLInputElement;
    const events: string[] = [];
    field.addEventListener('input', (event) => events.push(`${(event as InputEvent).inputType}:${(event as InputEvent).data}`));
    field.focus();
    field.setSelectionRange(1, 1);
    expect(insertPlainText('X')).toBe('focused_input');
    expect(field.value).toBe('aXb');
    expect(field.selectionStart).toBe(2);
    expect(events).toEqual(['insertText:X']);
    unregister();
  });

  it.each([
    ['a read-only editor with the focus on the page', '<div id="ed"></div>', null, false, null],
    ['a read-only text field', '<div id="ed"></div><input id="f" readonly>', '#f', true, null],
    ['a number field (not a text field: the editor takes it)', '<div id="ed"></div><input id="f" type="number">', '#f', true, 'rich_editor'],
  ])('%s', (_name, html, focus, editable, surface) => {
    const $ = setUp(html);
    const unregister = registerPasteTarget(editorTarget($('#ed'), editable));
    if (focus) $(focus).focus();
    expect(insertPlainText('t')).toBe(surface);
    unregister();
  });

  it('forgets a target only while it is still the current one', () => {
    const $ = setUp('<div id="a"></div><div id="b"></div>');
    const a = editorTarget($('#a'));
    const b = editorTarget($('#b'));
    const dropA = registerPasteTarget(a);
    const dropB = registerPasteTarget(b);
    dropA();
    expect(insertPlainText('x')).toBe('rich_editor');
    expect(b.got).toEqual(['x']);
    dropB();
    expect(insertPlainText('y')).toBeNull();
  });
});
