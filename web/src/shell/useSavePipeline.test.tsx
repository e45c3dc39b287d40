import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { useSavePipeline, type SavePipelineInputs } from './useSavePipeline';
import { normalizeVaultEntry } from '../editor/normalize';
import type { NoteTab } from '../editor/noteTabs';
import { createTranslator } from '../i18n/translate';

const invoke = vi.hoisted(() => vi.fn(async (..._args: unknown[]) => null as unknown));
vi.mock('./backend', async (original) => ({ ...(await original<typeof import('./backend')>()), invokeCommand: invoke }));

afterEach(() => {
  invoke.mockClear();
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
