// The main window's actions behind the sidebar and the note list: frontmatter writes and
// moves, type-note customisation, favourites, bulk archive, folder creation, saved views
// and note creation. Built once per window; every handler reads the current state.
import { useEffect, useMemo, useRef } from 'react';
import type { VaultEntry } from '../editor/normalize';
import { putNoteContent } from '../editor/noteContentCache';
import { keyToWrite } from '../properties/keys';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import type { SavedView } from '../vault/types';
import type { VaultSession } from '../vault/useVaultSession';
import { NoteCreation, resolveTypeName } from '../navigation/noteCreation';
import { findTypeNote } from '../navigation/typeSections';
import type { SidebarSelection } from '../navigation/types';
import { errorText, invokeCommand, isNativeHost } from './backend';
import { NoteOperations, type NoteWidth } from '../vault/noteOperations';
import { ownWrites } from '../vault/ownWrites';
import { captureEvent } from './telemetry';
import type { SavePipeline } from './savePipeline';
import { ViewActions } from './viewActions';
import type { NoteTab } from '../editor/noteTabs';

export interface NavigationActionsInputs {
  vaultPath: string | null;
  vault: VaultSession;
  pipeline: SavePipeline;
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  openTabWithContent(entry: VaultEntry, content: string): Promise<void> | void;
  openNote(entry: VaultEntry): Promise<unknown> | unknown;
  toast(text: string): void;
  translate(key: string, params?: Record<string, unknown>): string;
  selection: SidebarSelection;
  setSelection(selection: SidebarSelection): void;
  /** The open tabs as they are now, texts included. */
  tabs(): readonly NoteTab[];
  activeTabPath: string | null;
  switchTab(path: string): void;
  closeAllTabs(): void;
  defaultNoteWidth: NoteWidth;
  saveDefaultNoteWidth(mode: NoteWidth): Promise<void>;
  /** Hands the editor's held text over and writes the note; rejects when the write fails. */
  flushBeforeAction?(path: string): Promise<void>;
}

export function useNavigationActions(inputs: NavigationActionsInputs) {
  const ref = useRef(inputs);
  ref.current = inputs;

  const actions = useMemo(() => {
    const now = () => ref.current;
    const entries = () => now().vault.entries;
    const ops = new NoteOperations({
      invoke: invokeCommand,
      nativeHost: isNativeHost,
      vaultPath: () => now().vaultPath,
      entries,
      tabs: () => now().tabs(),
      activeTabPath: () => now().activeTabPath,
      setTabs: (update) => now().setTabs(update),
      switchTab: (path) => now().switchTab(path),
      closeAllTabs: () => now().closeAllTabs(),
      openNote: (entry) => now().openNote(entry),
      savePendingForPath: (path) => (now().flushBeforeAction ?? ((p: string) => now().pipeline.flushBeforeAction(p)))(path),
      putNoteContent: (path, text) => putNoteContent(path, text),
      updateEntry: (path, patch) => now().vault.updateEntry(path, patch),
      replaceEntry: (oldPath, entry) => now().vault.replaceEntry(oldPath, entry),
      trackRenamedPath: (oldPath, newPath) => now().pipeline.trackRenamedPath(oldPath, newPath),
      trackBackendWrite: (path, write) => ownWrites.trackBackendWrite(path, write),
      trackBackendRename: (oldPath, rename) => ownWrites.trackBackendRename(oldPath, rename),
      reloadVault: () => now().vault.reloadVault(),
      loadModifiedFiles: () => now().vault.loadModifiedFiles(),
      refreshTypes: () => void now().vault.loadModifiedFiles(),
      toast: (text) => now().toast(text),
      browserText: async (path) => {
        const text = await invokeCommand('get_note_content', { path }).catch(() => '');
        return typeof text === 'string' ? text : '';
      },
      storeBrowserText: (path, text) => putNoteContent(path, text),
      defaultNoteWidth: () => now().defaultNoteWidth,
      saveDefaultNoteWidth: (mode) => now().saveDefaultNoteWidth(mode),
      capture: captureEvent,
    });
    const creation = new NoteCreation({
      entries,
      vaultPath: () => now().vaultPath,
      nativeHost: isNativeHost,
      invoke: invokeCommand,
      toast: (text) => now().toast(text),
      addEntry: (entry) => now().vault.addEntry(entry),
      removeEntry: (path) => now().vault.removeEntry(path),
      trackPendingSave: (path) => now().vault.trackPendingSave(path),
      clearPendingSave: (path) => now().vault.clearPendingSave(path),
      markInternalWrite: (path, content) => ownWrites.markInternalWrite(path, content),
      onTypeStateChanged: () => void now().vault.loadModifiedFiles(),
      openTabWithContent: (entry, content) => now().openTabWithContent(entry, content),
      putNoteContent: (path, content) => putNoteContent(path, content),
      storeBrowserContent: (path, content) => void import('./browserBackend').then((m) => m.storeNoteText(path, content)),
      captureEvent,
    });
    const views = new ViewActions({
      invoke: invokeCommand,
      vaultPath: () => now().vaultPath,
      views: () => now().vault.views,
      reloadViews: () => now().vault.reloadViews(),
      reloadVault: () => now().vault.reloadVault(),
      reloadFolders: () => now().vault.reloadFolders(),
      loadModifiedFiles: () => now().vault.loadModifiedFiles(),
      toast: (text) => now().toast(text),
      translate: (key) => now().translate(key),
      select: (filename) => now().setSelection({ kind: 'view', filename }),
      selectedViewFilename: () => (now().selection.kind === 'view' ? (now().selection as { filename: string }).filename : null),
      selectAllNotes: () => now().setSelection({ kind: 'filter', filter: 'all' }),
      captureEvent,
    });

    const write = (path: string, key: string, value: FrontmatterValue) => ops.handleUpdateFrontmatter(path, keyToWrite(key), value, { silent: true });
    const remove = (path: string, key: string) => ops.handleDeleteProperty(path, keyToWrite(key), { silent: true });
    const failed = (what: string) => (error: unknown) => {
      now().toast(`${what}: ${errorText(error)}`);
    };
    const typeNote = async (type: string): Promise<VaultEntry> => findTypeNote(entries(), type) ?? creation.createTypeSilently(type);

    return {
      ops,
      creation,
      views,
      updateFrontmatter: (path: string, key: string, value: FrontmatterValue) => write(path, key, value).catch((error) => {
        failed('Failed to update property')(error);
        throw error;
      }),
      updateView: (filename: string, patch: Partial<SavedView['definition']>) => views.update(filename, patch),
      updateViewFromSidebar: (filename: string, patch: Partial<SavedView['definition']>) => void views.update(filename, patch, true),
      async renameSection(type: string, label: string) {
        try {
          const note = await typeNote(type);
          if (label.trim() === '') await remove(note.path, 'sidebar label');
          else await write(note.path, 'sidebar label', label.trim());
        } catch (error) {
          failed('Failed to rename section')(error);
        }
      },
      async customizeType(type: string, icon: string, color: string) {
        try {
          const note = await typeNote(type);
          await write(note.path, 'icon', icon);
          await write(note.path, 'color', color);
          void now().vault.loadModifiedFiles();
        } catch (error) {
          failed('Failed to customize type')(error);
        }
      },
      async updateTypeTemplate(type: string, template: string) {
        try {
          const note = await typeNote(type);
          await write(note.path, 'template', template);
        } catch (error) {
          failed('Failed to update template')(error);
        }
      },
      async reorderSections(order: Array<{ typeName: string; order: number }>) {
        try {
          for (const item of order) {
            const note = await typeNote(item.typeName);
            await write(note.path, 'order', item.order);
          }
          void now().vault.loadModifiedFiles();
        } catch (error) {
          failed('Failed to reorder sections')(error);
        }
      },
      async toggleTypeVisibility(type: string) {
        try {
          const note = await typeNote(type);
          if (note.visible === false) await remove(note.path, 'visible');
          else await write(note.path, 'visible', false);
        } catch (error) {
          failed('Failed to update section')(error);
        }
      },
      async openTypeNote(type: string) {
        try {
          await now().openNote(await typeNote(type));
        } catch (error) {
          console.warn('[sidebar] Failed to open the type note:', error);
        }
      },
      reorderFavorites: (paths: string[]) => ops.handleReorderFavorites(paths),
      bulkArchive: (paths: string[], archived: boolean) => (archived ? ops.handleBulkArchive(paths) : ops.handleBulkUnarchive(paths)),
      /** The type picker's action: true when the dialog may close. */
      async changeNoteType(notePath: string, rawType: string): Promise<boolean> {
        const type = rawType.trim();
        const entry = entries().find((e) => e.path === notePath);
        if (type === '' || !entry) throw new Error('Failed to change note type');
        if (entry.isA === type) return true;
        try {
          await ops.handleUpdateFrontmatter(notePath, 'type', type, { silent: true });
        } catch (error) {
          console.error('Failed to change note type:', error);
          now().toast(typeof error === 'string' ? error : 'Failed to change note type');
          throw error;
        }
        const selection = now().selection;
        if (selection.kind === 'entity' && selection.entry.path === notePath) now().setSelection({ kind: 'entity', entry: { ...selection.entry, isA: type } });
        now().toast(`Type set to "${type}"`);
        return true;
      },
      /** The folder picker's action: "nothing" when the note already is there. */
      async moveNoteToFolder(notePath: string, rawFolder: string): Promise<'nothing' | 'updated'> {
        const folder = rawFolder.trim().replace(/^\/+|\/+$/g, '');
        const vaultPath = now().vaultPath;
        const entry = entries().find((e) => e.path === notePath);
        if (!entry || !vaultPath) throw new Error('Failed to move note');
        const relative = notePath.startsWith(`${vaultPath}/`) ? notePath.slice(vaultPath.length + 1) : notePath;
        const current = relative.includes('/') ? relative.slice(0, relative.lastIndexOf('/')) : '';
        if (current === folder) return 'nothing';
        const result = await ops.handleMoveNoteToFolder(notePath, folder, vaultPath);
        if (!result) throw new Error('Failed to move note');
        if (result.new_path === notePath) return 'nothing';
        const selection = now().selection;
        if (selection.kind === 'entity' && selection.entry.path === notePath) {
          const moved = entries().find((e) => e.path === result.new_path);
          if (moved) now().setSelection({ kind: 'entity', entry: moved });
        }
        return 'updated';
      },
      async createTypeFromDialog(name: string): Promise<boolean> {
        const created = await creation.createType(name);
        if (created) now().toast(`Type "${resolveTypeName(name) ?? name.trim()}" created`);
        return created;
      },
      async createFolder(name: string, parent: { path: string } | null): Promise<boolean> {
        const vaultPath = now().vaultPath;
        if (!vaultPath) return false;
        try {
          await invokeCommand('create_vault_folder', { vaultPath, folderName: name, parentPath: parent?.path ? parent.path : null });
        } catch (error) {
          now().toast(`Failed to create folder: ${errorText(error)}`);
          return false;
        }
        await now().vault.reloadFolders();
        now().toast(`Created folder "${name}"`);
        return true;
      },
    };
  }, []);

  useEffect(() => () => actions.creation.dispose(), [actions]);
  return actions;
}
