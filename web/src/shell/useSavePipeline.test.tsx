import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useLayoutEffect, useRef } from 'react';
import { useSavePipeline, type SavePipelineInputs } from './useSavePipeline';
import { normalizeVaultEntry } from '../editor/normalize';
import { useNoteTabs, type NoteTab } from '../editor/noteTabs';
import { createTranslator } from '../i18n/translate';

const invoke = vi.hoisted(() => vi.fn(async (..._args: unknown[]) => null as unknown));
const native = vi.hoisted(() => ({ on: false }));
vi.mock('./backend', async (original) => ({ ...(await original<typeof import('./backend')>()), invokeCommand: invoke, isNativeHost: () => native.on }));

afterEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async () => null);
  native.on = false;
  vi.useRealTimers();
});

function inputs(): SavePipelineInputs {
  let tabs: NoteTab[] = [{ entry: normalizeVaultEntry({ path: '/v/a.md' }), content: 'a' }];
  const unsaved = new Set<string>();
  return {
    vaultPath: '/v',
    autoRenameSetting: null,
    translate: createTranslator('en'),
    toast: () => undefined,
    tabs: () => tabs,
    setTabs: (update) => {
      tabs = update(tabs);
    },
    activeTabPath: '/v/a.md',
    switchTab: () => undefined,
    updateEntry: () => undefined,
    replaceEntry: () => undefined,
    loadModifiedFiles: () => undefined,
    reloadViews: () => undefined,
    isUnsaved: (path) => unsaved.has(path),
    trackUnsaved: (path) => unsaved.add(path),
    clearUnsaved: (path) => unsaved.delete(path),
  };
}

const saves = () => invoke.mock.calls.filter(([cmd]) => cmd === 'save_note_content').map(([, args]) => args);

describe('useSavePipeline', () => {
  it.each([
    ['the page hides', (hide: () => void) => hide()],
    ['the window goes away', (_hide: () => void, unmount: () => void) => unmount()],
  ])('writes typed text at once when %s', async (_name, close) => {
    const { result, unmount } = renderHook(() => useSavePipeline(inputs()));
    result.current.pipeline.handleContentChange('/v/a.md', 'a, typed just before');
    close(() => window.dispatchEvent(new Event('pagehide')), unmount);
    await vi.waitFor(() => expect(saves()).toEqual([{ path: '/v/a.md', content: 'a, typed just before' }]));
    unmount();
  });
});

describe('useSavePipeline with the window\'s tabs', () => {
  // The window's own wiring: the open tab and the active path are React state, read by the
  // pipeline as they were last rendered.
  function useWindow(commits: Array<{ active: string | null; open: string[] }>) {
    const tabs = useNoteTabs({ onMissingActiveVault: () => {}, onMissingNotePath: () => {}, onUnreadableNoteContent: () => {} });
    const rendered = useRef(tabs.tabs);
    rendered.current = tabs.tabs;
    const unsaved = useRef(new Set<string>());
    const { pipeline } = useSavePipeline({
      ...inputs(),
      autoRenameSetting: true,
      tabs: () => rendered.current,
      setTabs: (update) => tabs.setTabs(update),
      activeTabPath: tabs.activeTabPath,
      switchTab: tabs.handleSwitchTab,
      isUnsaved: (path) => unsaved.current.has(path),
      trackUnsaved: (path) => unsaved.current.add(path),
      clearUnsaved: (path) => unsaved.current.delete(path),
    });
    useLayoutEffect(() => {
      commits.push({ active: tabs.activeTabPath, open: tabs.tabs.map((tab) => tab.entry.path) });
    });
    return { tabs, pipeline };
  }

  it('an untitled rename never shows the window an active path without its tab, while typing goes on', async () => {
    vi.useFakeTimers();
    native.on = true;
    const disk = new Map<string, string>();
    invoke.mockImplementation(async (cmd: unknown, args: unknown) => {
      const a = args as Record<string, string>;
      if (cmd === 'save_note_content') disk.set(a.path, a.content);
      if (cmd === 'auto_rename_untitled') {
        disk.set('/v/plan.md', disk.get(a.notePath) ?? '');
        disk.delete(a.notePath);
        return { new_path: '/v/plan.md' };
      }
      if (cmd === 'reload_vault_entry') return { path: a.path };
      if (cmd === 'get_note_content') return disk.get(a.path) ?? '';
      return null;
    });
    const commits: Array<{ active: string | null; open: string[] }> = [];
    const { result, unmount } = renderHook(() => useWindow(commits));
    const old = '/v/untitled-1.md';
    await act(async () => {
      await result.current.tabs.openTabWithContent({ path: old }, '');
    });
    act(() => result.current.pipeline.handleContentChange(old, '# Plan\n'));
    const tabsNow = result.current.tabs.tabsRef;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_500 + 2_500);
      // The rename's own update of the tab is made; before the window has drawn it, the
      // editor hands over the next keys.
      await vi.waitFor(() => expect(tabsNow.current[0]?.entry.path).toBe('/v/plan.md'));
      result.current.pipeline.handleContentChange(old, '# Plan two\n');
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_500);
    });
    expect(commits.filter((c) => c.active !== null && !c.open.includes(c.active))).toEqual([]);
    expect(commits.at(-1)).toEqual({ active: '/v/plan.md', open: ['/v/plan.md'] });
    expect(disk.get('/v/plan.md')).toBe('# Plan two\n');
    unmount();
  });
});
