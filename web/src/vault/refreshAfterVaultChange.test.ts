import { describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { createRefreshAfterVaultChange } from './refreshAfterVaultChange';

const e = (path: string, extra: Record<string, unknown> = {}) => normalizeVaultEntry({ path, modifiedAt: 1, fileSize: 10, ...extra });

function setup(options: { active: string | null; reloaded: VaultEntry[]; unsaved?: boolean; held?: boolean; openEntry?: VaultEntry | null; activeAfter?: string | null; reloadFails?: boolean; vaultAfter?: string }) {
  let unsaved = options.unsaved === true;
  let active = options.active;
  let vault = '/v';
  let stored: VaultEntry[] = options.reloadFails ? [e(options.active ?? '/v/x.md')] : [];
  const closeAllTabs = vi.fn(() => {
    active = null;
  });
  const openEntry = vi.fn();
  const reloadFolders = vi.fn(async () => []);
  const reloadViews = vi.fn(async () => []);
  const refresh = createRefreshAfterVaultChange({
    vaultPath: () => vault,
    reloadVault: async () => {
      if (options.activeAfter !== undefined) active = options.activeAfter;
      if (options.vaultAfter !== undefined) vault = options.vaultAfter;
      if (options.reloadFails) return [];
      stored = options.reloaded;
      return options.reloaded;
    },
    currentEntries: () => stored,
    reloadFolders,
    reloadViews,
    activeTabPath: () => active,
    activeTabEntry: () => options.openEntry ?? null,
    hasUnsavedChanges: () => unsaved,
    // Keys still held in the editor become unsaved edits once handed over.
    handOverEdits: () => {
      if (options.held) unsaved = true;
    },
    closeAllTabs,
    openEntry,
  });
  return { refresh, closeAllTabs, openEntry, reloadFolders, reloadViews };
}

describe('refreshAfterVaultChange', () => {
  it('reloads the three lists and reopens the open note when it changed', async () => {
    const fresh = e('/v/a.md', { modifiedAt: 2 });
    const s = setup({ active: '/v/a.md', reloaded: [fresh, e('/v/b.md')] });
    await s.refresh(['a.md']);
    expect(s.reloadFolders).toHaveBeenCalled();
    expect(s.reloadViews).toHaveBeenCalled();
    expect(s.closeAllTabs).toHaveBeenCalled();
    expect(s.openEntry).toHaveBeenCalledWith(fresh);
  });

  it.each([
    ['another note changed', { active: '/v/a.md', reloaded: [e('/v/a.md'), e('/v/b.md')] }, ['/v/b.md']],
    ['the note has unsaved edits', { active: '/v/a.md', reloaded: [], unsaved: true }, ['/v/a.md']],
    ['keys typed into the note are still held by the editor', { active: '/v/a.md', reloaded: [e('/v/a.md', { modifiedAt: 2 })], held: true }, ['/v/a.md']],
    ['no note is open', { active: null, reloaded: [] }, ['/v/a.md']],
    ['the user switched notes meanwhile', { active: '/v/a.md', activeAfter: '/v/b.md', reloaded: [] }, ['/v/a.md']],
    ['the reload failed: the store’s last entries still hold the note', { active: '/v/a.md', reloaded: [], reloadFails: true }, ['/v/b.md']],
    ['another vault opened meanwhile', { active: '/v/a.md', reloaded: [], vaultAfter: '/w' }, ['/v/a.md']],
    ['a full refresh left the file as it was', { active: '/v/a.md', openEntry: e('/v/a.md'), reloaded: [e('/v/a.md')] }, []],
  ])('leaves the editor alone when %s', async (_label, options, changed) => {
    const s = setup(options);
    await s.refresh(changed);
    expect(s.closeAllTabs).not.toHaveBeenCalled();
    expect(s.openEntry).not.toHaveBeenCalled();
  });

  it('follows a note moved to another folder under the same file name', async () => {
    const moved = e('/v/archive/a.md');
    const s = setup({ active: '/v/a.md', reloaded: [moved, e('/v/other/a.md')] });
    await s.refresh(['/v/a.md', 'archive/a.md']);
    expect(s.openEntry).toHaveBeenCalledWith(moved);
  });

  it('closes the tabs when the note is gone or its move is ambiguous', async () => {
    const s = setup({ active: '/v/a.md', reloaded: [e('/v/x/a.md'), e('/v/y/a.md')] });
    await s.refresh(['/v/a.md', '/v/x/a.md', '/v/y/a.md']);
    expect(s.closeAllTabs).toHaveBeenCalled();
    expect(s.openEntry).not.toHaveBeenCalled();
  });

  it('reopens on a full refresh when the open file’s listing changed', async () => {
    const fresh = e('/v/a.md', { fileSize: 11 });
    const s = setup({ active: '/v/a.md', openEntry: e('/v/a.md'), reloaded: [fresh] });
    await s.refresh([]);
    expect(s.openEntry).toHaveBeenCalledWith(fresh);
  });
});
