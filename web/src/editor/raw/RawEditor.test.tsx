import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import type { EditorView } from '@codemirror/view';
import { RawEditor, RAW_CHANGE_MS } from './RawEditor';
import { createTranslator } from '../../i18n/translate';

vi.mock('../../shell/appSettings', () => ({ useAppSettings: () => ({ t: createTranslator('en'), locale: 'en' }) }));

afterEach(() => {
  vi.useRealTimers();
});

function mount(path: string, content: string) {
  const changes: Array<[string, string]> = [];
  const latest = { current: content as string | null };
  const viewRef = { current: null as EditorView | null };
  const props = { entries: [], onSave: () => undefined, vaultPath: '/v', findRequest: null, latestContentRef: latest, viewRef };
  const result = render(<RawEditor key={path} path={path} content={content} onContentChange={(p, t) => changes.push([p, t])} {...props} />);
  const type = (text: string) => {
    const view = viewRef.current!;
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: text }, userEvent: 'input.type' }));
  };
  return { ...result, changes, latest, type, props };
}

describe('RawEditor', () => {
  it('hands over what was typed 500 ms after the last key', () => {
    vi.useFakeTimers();
    const { changes, type, unmount } = mount('/v/a.md', '# A\n');
    type('x');
    act(() => vi.advanceTimersByTime(RAW_CHANGE_MS - 1));
    type('y');
    act(() => vi.advanceTimersByTime(RAW_CHANGE_MS));
    expect(changes).toEqual([['/v/a.md', '# A\nxy']]);
    unmount();
    expect(changes).toHaveLength(1);
  });

  // The pane starts its raw buffer again from the next note's text in the same render that
  // takes this editor away (a new note made at once, a rename): the keys still waiting are
  // this editor's own, and belong to its note.
  it('going away with keys still waiting hands over its own text, whatever the pane holds by then', () => {
    const { changes, latest, type, rerender, props } = mount('/v/a.md', '# A\n');
    type(' typed');
    latest.current = '---\ntype: Note\n---\n\n# \n\n';
    rerender(<RawEditor key="/v/new.md" path="/v/new.md" content={latest.current} onContentChange={(p, t) => changes.push([p, t])} {...props} />);
    expect(changes).toEqual([['/v/a.md', '# A\n typed']]);
  });
});

describe('typed characters in the raw editor', () => {
  // Key presses on the mounted editor with the caret after `at` characters (a selection to
  // `to`): the text afterwards and whether the browser's own insertion was held back.
  function press(content: string, keys: string, options: { at?: number; to?: number; init?: KeyboardEventInit } = {}) {
    const { at = content.length, init = {} } = options;
    const to = options.to ?? at;
    const { props, unmount } = mount('/v/a.md', content);
    const view = props.viewRef.current!;
    act(() => view.dispatch({ selection: { anchor: at, head: to } }));
    const prevented = [...keys].map((key) => {
      const event = new KeyboardEvent('keypress', { key, charCode: key.charCodeAt(0), bubbles: true, cancelable: true, ...init });
      act(() => {
        view.contentDOM.dispatchEvent(event);
      });
      return event.defaultPrevented;
    });
    const result = { text: view.state.doc.toString(), prevented, head: view.state.selection.main.head };
    unmount();
    return result;
  }

  it.each([
    ['at the caret', '# A', 'xy', {}, '# Axy', 5],
    ['over a selection', '# Title', 'N', { at: 2, to: 7 }, '# N', 3],
    ['through the ligature rule', 'a', '->', {}, 'a\u2192', 2],
  ] as const)('go in as the editor\'s own edit %s', (_name, content, keys, options, text, head) => {
    const result = press(content, keys, options);
    expect(result).toMatchObject({ text, head });
    expect(result.prevented.every(Boolean)).toBe(true);
  });

  it('leave a key with Ctrl held to the browser', () => {
    expect(press('# A', 'x', { init: { ctrlKey: true } })).toMatchObject({ text: '# A', prevented: [false] });
  });
});
