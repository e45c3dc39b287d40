// Renaming and deleting vault folders, with the open tab and the sidebar selection kept
// pointing at the right places afterwards. The rules are headless; `useFolderOperations`
// binds them to the window.
import type { Invoke } from '../shell/backend';
import { useState, useSyncExternalStore } from 'react';
import { errorText } from '../shell/backend';
import type { TranslationParams } from '../i18n/translate';
import type { NoteTab } from '../editor/noteTabs';
import type { VaultEntry } from '../editor/normalize';
import { ALL_NOTES, type SidebarSelection } from '../navigation/types';
import type { RestorePending } from '../shell/savePipeline';

export interface FolderRenameResult {
  old_path: string;
  new_path: string;
}

export interface FolderDeleteConfirmation {
  path: string;
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
}

export interface FolderOperationsState {
  renamingFolderPath: string | null;
  confirm: FolderDeleteConfirmation | null;
}

export interface FolderOperationsDeps {
  invoke: Invoke;
  vaultPath(): string;
  selection(): SidebarSelection;
  setSelection(selection: SidebarSelection): void;
  tabs(): readonly NoteTab[];
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  activeTabPath(): string | null;
  switchTab(path: string): void;
  closeAllTabs(): void;
  reloadVault(): Promise<readonly VaultEntry[]>;
  reloadFolders(): Promise<unknown>;
  translate(key: string, params?: TranslationParams): string;
  toast(text: string): void;
  /** Writes every pending text; false (a failed write, already reported) stops the rename. */
  writePending(): Promise<boolean>;
  /** A note moved with its folder: later writes of its old path go to the new one. */
  trackRenamedPath(oldPath: string, newPath: string): void;
  /** Drops the pending text of notes inside the absolute folder (it is being deleted). */
  forgetFolder(absoluteFolder: string): Promise<RestorePending>;
}

/** The absolute path of a vault-relative folder (the vault itself for ""). */
export function absoluteFolderPath(vaultPath: string, folder: string): string {
  const root = vaultPath.replace(/\/+$/, '');
  const rel = folder.replace(/^\/+/, '');
  return rel === '' ? root : `${root}/${rel}`;
}

/** Whether path is the folder or lies inside it ("projects-old" is not in "projects"). */
export function isInsideFolder(path: string, folder: string): boolean {
  return path === folder || path.startsWith(`${folder}/`);
}

/** path with the folder prefix from replaced by to (path must lie inside from). */
export function reprefix(path: string, from: string, to: string): string {
  return to + path.slice(from.length);
}

function lastSegment(path: string): string {
  return path.replace(/\/+$/, '').split('/').pop() ?? path;
}

export class FolderOperations {
  private state: FolderOperationsState = { renamingFolderPath: null, confirm: null };
  private listeners = new Set<() => void>();

  constructor(private deps: FolderOperationsDeps) {}

  setDeps(deps: FolderOperationsDeps): void {
    this.deps = deps;
  }

  getState = (): FolderOperationsState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private apply(patch: Partial<FolderOperationsState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  private selectedFolder(): string | null {
    const selection = this.deps.selection();
    return selection.kind === 'folder' && selection.path !== '' ? selection.path : null;
  }

  // ---- renaming -----------------------------------------------------------------------

  startFolderRename = (path: string): void => this.apply({ renamingFolderPath: path });

  renameSelectedFolder = (): void => {
    const folder = this.selectedFolder();
    if (folder !== null) this.startFolderRename(folder);
  };

  cancelFolderRename = (): void => this.apply({ renamingFolderPath: null });

  /** Renames folder (vault-relative) to name → whether it succeeded. */
  renameFolder = async (folder: string, name: string): Promise<boolean> => {
    const newName = name.trim();
    if (newName === lastSegment(folder)) {
      this.cancelFolderRename();
      return true;
    }
    const { deps } = this;
    // The notes inside are written under their old paths before those paths go away.
    if (!(await deps.writePending())) return false;
    const vaultPath = deps.vaultPath();
    let result: FolderRenameResult;
    try {
      result = (await deps.invoke('rename_vault_folder', { vaultPath, folderPath: folder, newName })) as FolderRenameResult;
    } catch (error) {
      deps.toast(`Failed to rename folder: ${errorText(error)}`);
      return false;
    }
    this.cancelFolderRename();
    await deps.reloadFolders().catch(() => undefined);
    const entries = await deps.reloadVault().catch(() => [] as readonly VaultEntry[]);
    const byPath = new Map(entries.map((e) => [e.path, e]));
    const oldAbs = absoluteFolderPath(vaultPath, result.old_path);
    const newAbs = absoluteFolderPath(vaultPath, result.new_path);

    const moved = deps.tabs().filter((tab) => isInsideFolder(tab.entry.path, oldAbs)).map((tab) => tab.entry.path);
    for (const oldPath of moved) deps.trackRenamedPath(oldPath, reprefix(oldPath, oldAbs, newAbs));
    if (moved.length > 0) {
      deps.setTabs((tabs) => tabs.map((tab) => {
        if (!isInsideFolder(tab.entry.path, oldAbs)) return tab;
        const path = reprefix(tab.entry.path, oldAbs, newAbs);
        return { ...tab, entry: byPath.get(path) ?? { ...tab.entry, path } };
      }));
      const active = deps.activeTabPath();
      if (active && isInsideFolder(active, oldAbs)) deps.switchTab(reprefix(active, oldAbs, newAbs));
    }

    const selection = deps.selection();
    if (selection.kind === 'folder' && isInsideFolder(selection.path, result.old_path)) {
      deps.setSelection({ ...selection, path: reprefix(selection.path, result.old_path, result.new_path) });
    } else if (selection.kind === 'entity' && isInsideFolder(selection.entry.path, oldAbs)) {
      const entry = byPath.get(reprefix(selection.entry.path, oldAbs, newAbs));
      deps.setSelection(entry ? { kind: 'entity', entry } : ALL_NOTES);
    }
    deps.toast(`Renamed folder to "${newName}"`);
    return true;
  };

  // ---- deleting -----------------------------------------------------------------------

  requestDeleteFolder = (path: string): void => {
    const t = this.deps.translate;
    this.apply({
      renamingFolderPath: null,
      confirm: {
        path,
        title: t('deleteDialog.folder.title', { name: lastSegment(path) }),
        message: t('deleteDialog.folder.message'),
        confirmLabel: t('deleteDialog.folder.confirmLabel'),
        cancelLabel: t('common.cancel'),
      },
    });
  };

  deleteSelectedFolder = (): void => {
    const folder = this.selectedFolder();
    if (folder !== null) this.requestDeleteFolder(folder);
  };

  cancelDeleteFolder = (): void => this.apply({ confirm: null });

  confirmDeleteSelectedFolder = (): Promise<void> => {
    const confirm = this.state.confirm;
    if (!confirm) return Promise.resolve();
    return this.confirmDeleteFolder(confirm.path);
  };

  confirmDeleteFolder = async (folder: string): Promise<void> => {
    const { deps } = this;
    this.apply({ confirm: null });
    const vaultPath = deps.vaultPath();
    const abs = absoluteFolderPath(vaultPath, folder);
    // Text typed inside the folder is part of what the user chose to delete; it must not
    // be written back after the folder is gone.
    const restore = await deps.forgetFolder(abs);
    try {
      await deps.invoke('delete_vault_folder', { vaultPath, folderPath: folder });
    } catch (error) {
      restore();
      deps.toast(deps.translate('deleteToast.folderFailure', { error: errorText(error) }));
      return;
    }
    const active = deps.activeTabPath();
    if (active && isInsideFolder(active, abs)) deps.closeAllTabs();
    else deps.setTabs((tabs) => tabs.filter((tab) => !isInsideFolder(tab.entry.path, abs)));
    await deps.reloadFolders().catch(() => undefined);
    const entries = await deps.reloadVault().catch(() => null);
    const selection = deps.selection();
    if (selection.kind === 'folder' && isInsideFolder(selection.path, folder)) {
      deps.setSelection(ALL_NOTES);
    } else if (selection.kind === 'entity' && entries) {
      const entry = entries.find((e) => e.path === selection.entry.path);
      deps.setSelection(entry ? { kind: 'entity', entry } : ALL_NOTES);
    }
    deps.toast(deps.translate('deleteToast.folderDeleted', { name: lastSegment(folder) }));
  };
}

/** The window's folder operations: one instance, its inputs refreshed on every render. */
export function useFolderOperations(deps: FolderOperationsDeps): { ops: FolderOperations; state: FolderOperationsState } {
  const [ops] = useState(() => new FolderOperations(deps));
  ops.setDeps(deps);
  const state = useSyncExternalStore(ops.subscribe, ops.getState);
  return { ops, state };
}
