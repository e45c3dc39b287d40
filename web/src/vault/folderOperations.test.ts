import { describe, expect, it, vi } from 'vitest';
import { FolderOperations, absoluteFolderPath, isInsideFolder, type FolderOperationsDeps } from './folderOperations';
import { createTranslator } from '../i18n/translate';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import type { NoteTab } from '../editor/noteTabs';
import { ALL_NOTES, type SidebarSelection } from '../navigation/types';

const VAULT = '/vault';
const entry = (path: string, title = 'x'): VaultEntry => normalizeVaultEntry({ path, title });

function setUp(options: { tabs?: string[]; active?: string | null; selection?: SidebarSelection; entriesAfter?: string[]; writePending?: boolean; fail?: string } = {}) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const toasts: string[] = [];
  const renamed: Array<[string, string]> = [];
  const forgotten: string[] = [];
  const h = {
    tabs: (options.tabs ?? []).map((path): NoteTab => ({ entry: entry(path, 'old'), content: 'text' })),
    active: options.active ?? null,
    selection: options.selection ?? ALL_NOTES,
    closedAll: false,
  };
  const deps: FolderOperationsDeps = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      if (options.fail === cmd) throw new Error('locked');
      if (cmd === 'rename_vault_folder') {
        const parent = String(args.folderPath).split('/').slice(0, -1);
        return { old_path: args.folderPath, new_path: [...parent, args.newName].join('/') };
      }
      return null;
    }),
    vaultPath: () => VAULT,
    selection: () => h.selection,
    setSelection: (s) => {
      h.selection = s;
    },
    tabs: () => h.tabs,
    setTabs: (update) => {
      h.tabs = update(h.tabs);
    },
    activeTabPath: () => h.active,
    switchTab: (path) => {
      h.active = path;
    },
    closeAllTabs: () => {
      h.tabs = [];
      h.active = null;
      h.closedAll = true;
    },
    reloadVault: async () => (options.entriesAfter ?? []).map((p) => entry(p, 'fresh')),
    reloadFolders: async () => [],
    translate: createTranslator('en'),
    toast: (text) => toasts.push(text),
    writePending: async () => {
      calls.push({ cmd: 'writePending', args: {} });
      return options.writePending ?? true;
    },
    trackRenamedPath: (a, b) => renamed.push([a, b]),
    forgetFolder: async (folder) => {
      forgotten.push(folder);
      return () => forgotten.push(`restored:${folder}`);
    },
  };
  return { ops: new FolderOperations(deps), h, calls, toasts, renamed, forgotten };
}

describe('folder paths', () => {
  it.each([
    ['projects', 'projects', true],
    ['projects/a.md', 'projects', true],
    ['projects-old/a.md', 'projects', false],
    ['other/projects/a.md', 'projects', false],
  ])('%s inside %s: %s', (path, folder, inside) => {
    expect(isInsideFolder(path, folder)).toBe(inside);
  });

  it('joins the vault and the folder with one slash', () => {
    expect([absoluteFolderPath('/vault/', '/projects/2026'), absoluteFolderPath('/vault', '')]).toEqual(['/vault/projects/2026', '/vault']);
  });
});

describe('renaming a folder', () => {
  it('to its own name makes no call and ends the editing', async () => {
    const f = setUp();
    f.ops.startFolderRename('projects/a');
    expect(await f.ops.renameFolder('projects/a', ' a ')).toBe(true);
    expect(f.calls).toEqual([]);
    expect(f.ops.getState().renamingFolderPath).toBeNull();
  });

  it('keeps the open note open at its new path, re-prefixes the selection and leaves look-alike folders alone', async () => {
    const f = setUp({
      tabs: [`${VAULT}/a/x.md`],
      active: `${VAULT}/a/x.md`,
      selection: { kind: 'folder', path: 'a/sub' },
      entriesAfter: [`${VAULT}/b/x.md`],
    });
    expect(await f.ops.renameFolder('a', 'b')).toBe(true);
    expect(f.calls.map((c) => c.cmd)).toEqual(['writePending', 'rename_vault_folder']);
    expect(f.calls[1].args).toEqual({ vaultPath: VAULT, folderPath: 'a', newName: 'b' });
    expect(f.h.tabs.map((t) => [t.entry.path, t.entry.title])).toEqual([[`${VAULT}/b/x.md`, 'fresh']]);
    expect(f.h.active).toBe(`${VAULT}/b/x.md`);
    expect(f.renamed).toEqual([[`${VAULT}/a/x.md`, `${VAULT}/b/x.md`]]);
    expect(f.h.selection).toEqual({ kind: 'folder', path: 'b/sub' });
    expect(f.toasts).toEqual(['Renamed folder to "b"']);

    const g = setUp({ tabs: [`${VAULT}/a-old/x.md`], active: `${VAULT}/a-old/x.md` });
    await g.ops.renameFolder('a', 'b');
    expect(g.h.tabs[0].entry.path).toBe(`${VAULT}/a-old/x.md`);
  });

  it('a selected note without a refreshed entry falls back to all notes', async () => {
    const f = setUp({ selection: { kind: 'entity', entry: entry(`${VAULT}/a/x.md`) } });
    await f.ops.renameFolder('a', 'b');
    expect(f.h.selection).toEqual(ALL_NOTES);
  });

  it.each([
    { name: 'a failed write of pending text stops it', writePending: false, calls: ['writePending'], toasts: [] as string[] },
    { name: 'a backend failure toasts and keeps the editing', fail: 'rename_vault_folder', calls: ['writePending', 'rename_vault_folder'], toasts: ['Failed to rename folder: locked'] },
  ])('$name', async ({ writePending, fail, calls, toasts }) => {
    const f = setUp({ writePending, fail });
    f.ops.startFolderRename('a');
    expect(await f.ops.renameFolder('a', 'b')).toBe(false);
    expect(f.calls.map((c) => c.cmd)).toEqual(calls);
    expect(f.toasts).toEqual(toasts);
    expect(f.ops.getState().renamingFolderPath).toBe('a');
  });
});

describe('deleting a folder', () => {
  it('asks first, ending any rename', () => {
    const f = setUp();
    f.ops.startFolderRename('x');
    f.ops.requestDeleteFolder('projects/2026');
    expect(f.ops.getState()).toMatchObject({
      renamingFolderPath: null,
      confirm: { path: 'projects/2026', title: 'Delete "2026" and everything inside it?', confirmLabel: 'Delete folder', cancelLabel: 'Cancel' },
    });
  });

  it('containing the active note: pending text dropped first, all tabs closed, all notes selected', async () => {
    const f = setUp({ tabs: [`${VAULT}/projects/a.md`], active: `${VAULT}/projects/a.md`, selection: { kind: 'folder', path: 'projects' } });
    f.ops.requestDeleteFolder('projects');
    await f.ops.confirmDeleteSelectedFolder();
    expect(f.forgotten).toEqual([`${VAULT}/projects`]);
    expect(f.calls.map((c) => c.cmd)).toEqual(['delete_vault_folder']);
    expect(f.h.closedAll).toBe(true);
    expect(f.h.selection).toEqual(ALL_NOTES);
    expect(f.toasts).toEqual(['Deleted folder "projects"']);
  });

  it('a failure keeps the view and puts the pending text back', async () => {
    const f = setUp({ tabs: [`${VAULT}/projects/a.md`], active: `${VAULT}/projects/a.md`, fail: 'delete_vault_folder' });
    await f.ops.confirmDeleteFolder('projects');
    expect(f.h.tabs).toHaveLength(1);
    expect(f.forgotten).toEqual([`${VAULT}/projects`, `restored:${VAULT}/projects`]);
    expect(f.toasts).toEqual(['Failed to delete folder: locked']);
  });
});
