// Brings the window up to date after files changed outside the editor (the watcher, a
// pull, an agent, the MCP bridge): entries, folders and views are reloaded together, then
// the open note is refreshed, followed to where it moved, or closed when it is gone. A note
// with unsaved edits is never replaced.
import type { VaultEntry } from '../editor/normalize';
import { lastPathSegment, pathsEqual } from '../editor/paths';
import { resolveInVault } from './vaultPaths';
import { getEntryByPath } from './vaultData';

export interface RefreshAfterVaultChangeDeps {
  vaultPath: () => string;
  reloadVault: () => Promise<VaultEntry[]>;
  /**
   * The store's entries once the reload ended: after a failed reload they are the last
   * good ones (the reload itself answers an empty list then), so a passing failure never
   * reads as "the note is gone".
   */
  currentEntries: () => readonly VaultEntry[];
  reloadFolders: () => Promise<unknown>;
  reloadViews: () => Promise<unknown>;
  activeTabPath: () => string | null;
  /** The entry the open tab was loaded from, to tell a changed file on a full refresh. */
  activeTabEntry?: () => VaultEntry | null;
  hasUnsavedChanges: (path: string) => boolean;
  /**
   * Hands the keys the editor still holds for the note (its debounce) to the save path, so
   * that they count as unsaved edits: the note is not replaced under the typing.
   */
  handOverEdits?: (path: string) => void;
  closeAllTabs: () => void;
  /** Opens the entry, reading its text again. */
  openEntry: (entry: VaultEntry) => Promise<unknown> | unknown;
}

export type RefreshAfterVaultChange = (changedPaths: readonly string[]) => Promise<void>;

function fileChanged(open: VaultEntry | null | undefined, fresh: VaultEntry): boolean {
  if (!open) return false;
  return open.modifiedAt !== fresh.modifiedAt || open.fileSize !== fresh.fileSize;
}

export function createRefreshAfterVaultChange(deps: RefreshAfterVaultChangeDeps): RefreshAfterVaultChange {
  return async (changedPaths) => {
    const before = deps.activeTabPath();
    const openEntryBefore = deps.activeTabEntry?.() ?? null;
    const vault = deps.vaultPath();
    await Promise.all([deps.reloadVault(), deps.reloadFolders(), deps.reloadViews()]);
    const now = deps.activeTabPath();
    if (!before || !now || !pathsEqual(before, now)) return;
    deps.handOverEdits?.(now);
    if (deps.hasUnsavedChanges(now)) return;
    // Another vault opened meanwhile: its own load decides what the window shows.
    if (deps.vaultPath() !== vault) return;
    const entries = deps.currentEntries();

    const changed = new Set(changedPaths.map((p) => resolveInVault(vault, p)).filter((p): p is string => p !== null));
    const wasChanged = (path: string) => changed.has(resolveInVault(vault, path) ?? '');
    const refreshed = getEntryByPath(entries, now);
    let moved: VaultEntry | undefined;
    if (!refreshed) {
      const name = lastPathSegment(now);
      const candidates = entries.filter((e) =>
        !pathsEqual(e.path, now) && lastPathSegment(e.path) === name && wasChanged(e.path));
      if (candidates.length === 1) moved = candidates[0];
    }
    const reopen = moved ?? (refreshed && (wasChanged(now) ||
      // A full refresh names no paths: the open file counts as changed when its listing did.
      (changedPaths.length === 0 && fileChanged(openEntryBefore, refreshed))) ? refreshed : undefined);
    if (reopen) {
      deps.closeAllTabs();
      await deps.openEntry(reopen);
      return;
    }
    if (!refreshed) deps.closeAllTabs();
  };
}
