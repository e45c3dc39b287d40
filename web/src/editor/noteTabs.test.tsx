import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoteContentCache } from './noteContentCache';
import { classifyLoadFailure, onlyTextsChanged, useNoteTabs, type NoteTab, type NoteTabsOptions } from './noteTabs';
import { normalizeVaultEntry } from './normalize';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Tabs = ReturnType<typeof useNoteTabs>;

function mount(given: Partial<NoteTabsOptions>) {
  const result: { current: Tabs | null } = { current: null };
  const options: NoteTabsOptions = { onMissingActiveVault: () => {}, onMissingNotePath: () => {}, onUnreadableNoteContent: () => {}, ...given };
  function Probe() {
    result.current = useNoteTabs(options);
    return null;
  }
  const root = createRoot(document.createElement('div'));
  act(() => root.render(<Probe />));
  return { tabs: () => result.current!, unmount: () => act(() => root.unmount()) };
}

/** Reads resolve in the order the test releases them. */
function controlledBackend() {
  const waiting = new Map<string, Array<(v: unknown) => void>>();
  const failing = new Map<string, string>();
  let reads = 0;
  const invoke = vi.fn(<T,>(cmd: string, args: Record<string, unknown>) => {
    const path = args.path as string;
    if (cmd !== 'get_note_content') return Promise.resolve(true as T);
    reads += 1;
    if (failing.has(path)) return Promise.reject(failing.get(path)) as Promise<T>;
    return new Promise<T>((resolve) => {
      waiting.set(path, [...(waiting.get(path) ?? []), resolve as (v: unknown) => void]);
    });
  });
  const release = async (path: string, text: string) => {
    await act(async () => {
      for (const resolve of waiting.get(path) ?? []) resolve(text);
      waiting.delete(path);
      await new Promise((r) => setTimeout(r, 0));
    });
  };
  return { invoke, release, failing, reads: () => reads };
}

const note = (path: string, extra: Record<string, unknown> = {}) => ({ path, title: path, modifiedAt: 1, fileSize: 1, ...extra });

let mounted: { unmount: () => void } | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

describe('NoteTabs', () => {
  it('keeps only the last selected note when an older read finishes last', async () => {
    const backend = controlledBackend();
    const view = mount({ cache: new NoteContentCache(backend.invoke) });
    mounted = view;
    await act(async () => {
      void view.tabs().handleSelectNote(note('/v/a.md'));
      void view.tabs().handleSelectNote(note('/v/b.md'));
    });
    await backend.release('/v/b.md', 'B');
    await backend.release('/v/a.md', 'A');
    expect(view.tabs().tabs.map((t) => [t.entry.path, t.content])).toEqual([['/v/b.md', 'B']]);
    expect(view.tabs().activeTabPath).toBe('/v/b.md');
  });

  it('opens a binary file without reading it', async () => {
    const backend = controlledBackend();
    const view = mount({ cache: new NoteContentCache(backend.invoke) });
    mounted = view;
    await act(async () => view.tabs().handleSelectNote(note('/v/p.pdf', { fileKind: 'binary' })));
    expect(backend.reads()).toBe(0);
    expect(view.tabs().tabs[0]).toMatchObject({ content: '' });
  });

  it('does not reload the open note while it has unsaved edits', async () => {
    const backend = controlledBackend();
    const view = mount({ cache: new NoteContentCache(backend.invoke), hasUnsavedChanges: () => true });
    mounted = view;
    await act(async () => view.tabs().openTabWithContent(note('/v/a.md'), 'draft'));
    await act(async () => view.tabs().handleSelectNote(note('/v/a.md', { modifiedAt: 2 })));
    expect(backend.reads()).toBe(0);
    expect(view.tabs().tabs[0].content).toBe('draft');
  });

  it('closes the note and hands a missing file to its callback; other failures open it empty', async () => {
    const backend = controlledBackend();
    const onMissingNotePath = vi.fn();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const view = mount({ cache: new NoteContentCache(backend.invoke), onMissingNotePath });
    mounted = view;
    backend.failing.set('/v/gone.md', 'File does not exist: /v/gone.md');
    backend.failing.set('/v/odd.md', 'disk on fire');
    await act(async () => view.tabs().handleSelectNote(note('/v/gone.md', { extra: 1 })));
    expect(view.tabs().tabs).toEqual([]);
    expect(view.tabs().activeTabPath).toBeNull();
    expect(onMissingNotePath).toHaveBeenCalledWith(expect.objectContaining({ path: '/v/gone.md', extra: 1 }), 'File does not exist: /v/gone.md');
    await act(async () => view.tabs().handleSelectNote(note('/v/odd.md')));
    expect(view.tabs().tabs[0]).toMatchObject({ content: '', loadFailed: true });
    warn.mockRestore();
  });

  it('abandons a navigation whose save-before-leaving fails', async () => {
    const backend = controlledBackend();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const view = mount({ cache: new NoteContentCache(backend.invoke), beforeNavigate: () => Promise.reject(new Error('disk full')) });
    mounted = view;
    await act(async () => view.tabs().openTabWithContent(note('/v/a.md'), 'A'));
    await act(async () => view.tabs().handleSelectNote(note('/v/b.md')));
    expect(view.tabs().activeTabPath).toBe('/v/a.md');
    expect(view.tabs().requestedActiveTabPathRef.current).toBe('/v/a.md');
    expect(warn).toHaveBeenCalledWith('Failed to persist note before navigation:', expect.any(Error));
    warn.mockRestore();
  });

  it.each([
    ['No active vault selected', 'missing-active-vault'],
    ['ENOENT: no such file', 'missing-path'],
    ['File is not valid UTF-8 text: /v/x', 'unreadable-content'],
    ['permission denied', 'load-failed'],
  ])('classifies %j as %s', (message, kind) => {
    expect(classifyLoadFailure(message)).toBe(kind);
  });
});

describe('NoteTabs texts', () => {
  const a = normalizeVaultEntry(note('/v/a.md'));
  const b = normalizeVaultEntry(note('/v/b.md'));
  const tab = (entry: typeof a, content: string, extra: Partial<NoteTab> = {}): NoteTab => ({ entry, content, ...extra });

  it('tells a change of texts alone from a change of the tabs', () => {
    const before = [tab(a, 'one'), tab(b, 'two')];
    const cases: Array<[string, NoteTab[], boolean]> = [
      ['a text typed', [tab(a, 'one!'), before[1]], true],
      ['both texts', [tab(a, 'x'), tab(b, 'y')], true],
      ['another note', [tab(b, 'one'), before[1]], false],
      ['the same note read again', [tab(normalizeVaultEntry(note('/v/a.md')), 'one'), before[1]], false],
      ['a read that failed', [tab(a, '', { loadFailed: true, loadError: 'gone' }), before[1]], false],
      ['a tab closed', [before[0]], false],
    ];
    for (const [name, after, textsOnly] of cases) expect([name, onlyTextsChanged(before, after)]).toEqual([name, textsOnly]);
  });

  it('hands a typed text to the live readers without drawing the window again', async () => {
    const backend = controlledBackend();
    const view = mount({ cache: new NoteContentCache(backend.invoke) });
    mounted = view;
    await act(async () => {
      void view.tabs().handleSelectNote(note('/v/a.md'));
    });
    await backend.release('/v/a.md', 'first');
    const drawn = view.tabs().tabs;
    const heard = vi.fn();
    const stop = view.tabs().live.subscribe(heard);
    act(() => view.tabs().setTabs((tabs) => tabs.map((t) => ({ ...t, content: 'typed' }))));
    // The window's tabs stay as drawn; the text is where the pipeline and the pane read it.
    expect(view.tabs().tabs).toBe(drawn);
    expect(view.tabs().tabsRef.current[0].content).toBe('typed');
    expect(view.tabs().live.current()[0].content).toBe('typed');
    expect(heard).toHaveBeenCalledTimes(1);
    // The same text again is no change at all.
    act(() => view.tabs().setTabs((tabs) => tabs.map((t) => t)));
    expect(heard).toHaveBeenCalledTimes(1);
    // Another note is drawn, with the text it holds.
    await act(async () => {
      void view.tabs().handleSelectNote(note('/v/b.md'));
    });
    await backend.release('/v/b.md', 'second');
    expect(view.tabs().tabs.map((t) => [t.entry.path, t.content])).toEqual([['/v/b.md', 'second']]);
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });
});
