// The main window's layer between what the user does to a note and the vault commands:
// renames (by title, by file name), moves, one frontmatter key set or removed, archive,
// favourite, organise, bulk actions and the note width. Every operation writes the note's
// pending text first, patches the in-memory entry and tabs itself and says the outcome in
// the toast. Optimistic changes (archive, favourite, organise) are rolled back on failure.
import type { Invoke, InvokableArgMap } from '../shell/backend';

type RenameCommand = 'rename_note' | 'rename_note_filename' | 'move_note_to_folder';
import type { NoteTab } from '../editor/noteTabs';
import type { VaultEntry } from '../editor/normalize';
import { pathsEqual } from '../editor/paths';
import { deletedFieldPatch, entryFieldPatch, relationshipTargets, type FrontmatterValue } from './frontmatterFields';
import { isSystemKey } from '../properties/keys';
import { frontmatterState } from '../properties/frontmatterLight';
import { resolveWikilinkTarget } from './wikilinks';
import { editFrontmatterText } from './frontmatterText';
import { writtenFileStamp } from '../editor/markdown/textReaders';

export interface RenameResult {
  new_path: string;
  updated_files?: number;
  failed_updates?: number;
}

export type NoteWidth = 'normal' | 'wide';
export type RenamedCallback = (oldPath: string, entry: VaultEntry, content: string) => void;

export interface NoteOperationsDeps {
  invoke: Invoke;
  nativeHost(): boolean;
  vaultPath(): string | null;
  entries(): readonly VaultEntry[];
  tabs(): readonly NoteTab[];
  activeTabPath(): string | null;
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  switchTab(path: string): void;
  closeAllTabs(): void;
  openNote(entry: VaultEntry): unknown;
  putNoteContent(path: string, text: string): void;
  updateEntry(path: string, patch: Partial<VaultEntry>): void;
  replaceEntry(oldPath: string, entry: VaultEntry): void;
  reloadVault(): Promise<readonly VaultEntry[]>;
  loadModifiedFiles(): unknown;
  /** The type sections read type notes: refreshed after a type changes. */
  refreshTypes?(): void;
  toast(text: string): void;
  /** Writes what the editor and the save queue still hold for the path; rejects on failure. */
  savePendingForPath(path: string): Promise<unknown>;
  trackRenamedPath(oldPath: string, newPath: string): void;
  /**
   * Runs a write the backend makes under the vault watcher's own-write tracking, so that its
   * change event does not read as an outside edit (which reopens the note and drops what
   * the inspector and editor hold). Answers the write's result.
   */
  trackBackendWrite?(path: string, write: () => Promise<string>): Promise<string>;
  /** Runs a backend rename or move so that the watcher takes its file events for the app's own. */
  trackBackendRename?<T>(oldPath: string, rename: () => Promise<T>): Promise<T>;
  /** Browser mode: the note's text as the in-memory backend holds it, and its store. */
  browserText(path: string): Promise<string>;
  storeBrowserText(path: string, text: string): void;
  defaultNoteWidth(): NoteWidth;
  saveDefaultNoteWidth(mode: NoteWidth): Promise<void>;
  capture?(event: string, properties?: Record<string, string | number | boolean | null>): void;
}

export interface PropertyOptions {
  /** No success toast; failures reach the caller. */
  silent?: boolean;
}

const lastSegment = (path: string) => path.slice(path.lastIndexOf('/') + 1);
const notes = (n: number) => (n === 1 ? 'Updated 1 note' : `Updated ${n} notes`);
const manual = (r: number) => (r === 1 ? `${r} linked note needs manual updates` : `${r} linked notes need manual updates`);
const countOf = (n: number | undefined) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

/** The toast after a rename: what was rewritten and what needs the user's hand. */
export function renameOutcomeText(result: RenameResult): string {
  const n = countOf(result.updated_files);
  const r = countOf(result.failed_updates);
  if (r === 0) return n === 0 ? 'Renamed' : notes(n);
  return n === 0 ? `Renamed, but ${manual(r)}` : `${notes(n)}, but ${manual(r)}`;
}

/** The toast after a move into `folder`. */
export function moveOutcomeText(result: RenameResult, folder: string): string {
  const n = countOf(result.updated_files);
  const r = countOf(result.failed_updates);
  const moved = `Moved to "${lastSegment(folder)}"`;
  const updated = n === 0 ? '' : ` and ${notes(n).toLowerCase()}`;
  return r === 0 ? moved + updated : `${moved}${updated}, but ${manual(r)}`;
}

const RENAME_ERRORS = new Set(['A note with that name already exists', 'Invalid filename']);

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

const isMissing = (error: unknown) => /does not exist|not found|enoent/i.test(errorMessage(error));
const normalisedKey = (key: string) => key.trim().toLowerCase().replace(/ /g, '_');

/** The entry patch a property change gives: known fields, else properties or relationships. */
export function propertyPatch(entry: VaultEntry | undefined, key: string, value: FrontmatterValue | undefined): Partial<VaultEntry> {
  const known = value === undefined ? deletedFieldPatch(key) : entryFieldPatch(key, value);
  const inTable = Object.keys(known).length > 0;
  if (isSystemKey(key) || !entry) return known;
  const patch: Partial<VaultEntry> = { ...known };
  const relationships = { ...entry.relationships };
  const properties = { ...entry.properties };
  if (value === undefined) {
    delete relationships[key];
    if (!inTable) delete properties[key];
  } else {
    const links = relationshipTargets(value);
    if (links) relationships[key] = links;
    else if (!inTable && value !== null) properties[key] = value as VaultEntry['properties'][string];
  }
  if (JSON.stringify(relationships) !== JSON.stringify(entry.relationships)) patch.relationships = relationships;
  if (JSON.stringify(properties) !== JSON.stringify(entry.properties)) patch.properties = properties;
  return patch;
}

export class NoteOperations {
  /** Widths chosen for notes whose file could not take them (no frontmatter). */
  private transientWidths = new Map<string, NoteWidth>();

  constructor(private readonly deps: NoteOperationsDeps) {}

  private entry(path: string): VaultEntry | undefined {
    return this.deps.entries().find((e) => pathsEqual(e.path, path)) ?? this.deps.tabs().find((t) => pathsEqual(t.entry.path, path))?.entry;
  }

  private title(path: string): string {
    return this.entry(path)?.title || lastSegment(path) || 'Note';
  }

  private capture(event: string, properties?: Record<string, string | number | boolean | null>) {
    this.deps.capture?.(event, properties);
  }

  private landText(path: string, text: string): void {
    this.deps.putNoteContent(path, text);
    this.deps.setTabs((tabs) => tabs.map((tab) => (pathsEqual(tab.entry.path, path) && tab.content !== text ? { ...tab, content: text } : tab)));
  }

  private async reloadLogged(): Promise<void> {
    await this.deps.reloadVault().catch((error) => console.warn('[notes] Failed to reload the vault:', error));
  }

  /** The other open tabs may hold links the rename rewrote: read them again. */
  private async refreshOtherTabs(except: string): Promise<void> {
    for (const tab of this.deps.tabs()) {
      if (pathsEqual(tab.entry.path, except)) continue;
      try {
        const text = await this.deps.invoke('get_note_content', { path: tab.entry.path });
        if (typeof text === 'string') this.landText(tab.entry.path, text);
      } catch {
        // A tab that cannot be read again keeps its text.
      }
    }
  }

  private renameCall<Name extends RenameCommand>(cmd: Name, oldPath: string, args: InvokableArgMap[Name]): Promise<RenameResult> {
    const call = () => this.deps.invoke(cmd, args) as Promise<RenameResult>;
    return this.deps.trackBackendRename ? this.deps.trackBackendRename(oldPath, call) : call();
  }

  private async afterMove(oldPath: string, result: RenameResult, patch: (entry: VaultEntry) => VaultEntry, onRenamed?: RenamedCallback): Promise<void> {
    const newPath = result.new_path;
    const text = await this.deps.invoke('get_note_content', { path: newPath });
    const content = typeof text === 'string' ? text : '';
    const old = this.entry(oldPath);
    const entry = patch({ ...(old as VaultEntry), path: newPath, filename: lastSegment(newPath) });
    const wasActive = pathsEqual(this.deps.activeTabPath(), oldPath);
    this.deps.trackRenamedPath(oldPath, newPath);
    this.deps.putNoteContent(newPath, content);
    this.deps.setTabs((tabs) => tabs.map((tab) => (pathsEqual(tab.entry.path, oldPath) ? { ...tab, entry, content } : tab)));
    if (wasActive) this.deps.switchTab(newPath);
    onRenamed?.(oldPath, entry, content);
    await this.refreshOtherTabs(newPath);
    await this.reloadLogged();
  }

  private async rename<Name extends 'rename_note' | 'rename_note_filename'>(cmd: Name, path: string, args: InvokableArgMap[Name], patch: (entry: VaultEntry) => VaultEntry, onRenamed?: RenamedCallback): Promise<RenameResult | null> {
    try {
      const result = await this.renameCall(cmd, path, args);
      await this.afterMove(path, result, patch, onRenamed);
      this.deps.toast(renameOutcomeText(result));
      return result;
    } catch (error) {
      console.error('Failed to rename note:', error);
      const message = errorMessage(error);
      this.deps.toast(RENAME_ERRORS.has(message) ? message : 'Failed to rename note');
      return null;
    }
  }

  /** Renames the note after a new title (the file follows the title's slug). */
  handleRenameNote = (path: string, newTitle: string, vaultPath: string, onRenamed?: RenamedCallback): Promise<RenameResult | null> =>
    this.rename('rename_note', path, { vaultPath, oldPath: path, newTitle, oldTitle: this.entry(path)?.title ?? null }, (e) => ({ ...e, title: newTitle }), onRenamed);

  /** Renames the note's file to exactly the given stem. */
  handleRenameFilename = (path: string, newFilenameStem: string, vaultPath: string, onRenamed?: RenamedCallback): Promise<RenameResult | null> =>
    this.rename('rename_note_filename', path, { vaultPath, oldPath: path, newFilenameStem }, (e) => e, onRenamed);

  /** Moves the note into a vault folder ("" is the root). */
  async handleMoveNoteToFolder(path: string, rawFolder: string, vaultPath: string, onRenamed?: RenamedCallback): Promise<RenameResult | null> {
    const folderPath = rawFolder.trim().replace(/^\/+|\/+$/g, '');
    try {
      await this.deps.savePendingForPath(path);
      const result = await this.renameCall('move_note_to_folder', path, { vaultPath, oldPath: path, folderPath });
      if (!result || typeof result.new_path !== 'string') throw new Error('');
      if (result.new_path === path) return result;
      await this.afterMove(path, result, (e) => e, onRenamed);
      this.deps.toast(moveOutcomeText(result, folderPath));
      return result;
    } catch (error) {
      console.error('Failed to move note:', error);
      this.deps.toast(errorMessage(error) || 'Failed to move note');
      return null;
    }
  }

  // ---- properties ---------------------------------------------------------------------

  private async writeProperty(path: string, key: string, value: FrontmatterValue | undefined): Promise<string> {
    if (this.deps.nativeHost()) {
      const write = async () => {
        const text = value === undefined
          ? await this.deps.invoke('delete_frontmatter_property', { path, key })
          : await this.deps.invoke('update_frontmatter', { path, key, value });
        return typeof text === 'string' ? text : '';
      };
      return this.deps.trackBackendWrite ? this.deps.trackBackendWrite(path, write) : write();
    }
    // The browser-mode backend has no frontmatter editor: the page edits the text.
    const next = editFrontmatterText(await this.deps.browserText(path), key, value);
    await this.deps.invoke('save_note_content', { path, content: next });
    this.deps.storeBrowserText(path, next);
    return next;
  }

  private async changeProperty(path: string, key: string, value: FrontmatterValue | undefined, options: PropertyOptions): Promise<boolean> {
    try {
      await this.deps.savePendingForPath(path);
    } catch {
      return false;
    }
    let text: string;
    try {
      text = await this.writeProperty(path, key, value);
    } catch (error) {
      if (isMissing(error)) {
        console.warn('[notes] The note is missing:', error);
        const title = this.title(path);
        if (pathsEqual(this.deps.activeTabPath(), path)) this.deps.closeAllTabs();
        this.deps.toast(`"${title}" could not be opened because its file is missing or moved.`);
        await this.reloadLogged();
      } else {
        console.error(value === undefined ? 'Failed to delete property:' : 'Failed to update property:', error);
        if (!options.silent) this.deps.toast(value === undefined ? 'Failed to delete property' : 'Failed to update property');
      }
      if (options.silent) throw error;
      return false;
    }
    this.landText(path, text);
    // The Info section reads the file's size and time from the entry.
    this.deps.updateEntry(path, { ...propertyPatch(this.entry(path), key, value), ...writtenFileStamp(text) });
    if (!options.silent) this.deps.toast(value === undefined ? 'Property deleted' : 'Property updated');
    void this.deps.loadModifiedFiles();
    const normal = normalisedKey(key);
    if (normal === 'type' || normal === 'is_a') this.deps.refreshTypes?.();
    return true;
  }

  async handleUpdateFrontmatter(path: string, key: string, value: FrontmatterValue, options: PropertyOptions = {}): Promise<void> {
    const done = await this.changeProperty(path, key, value, options);
    if (done && normalisedKey(key) === 'title' && typeof value === 'string' && value.trim() !== '') await this.renameAfterTitle(path, value);
  }

  handleAddProperty = (path: string, key: string, value: FrontmatterValue) => this.handleUpdateFrontmatter(path, key, value);

  async handleDeleteProperty(path: string, key: string, options: PropertyOptions = {}): Promise<void> {
    await this.changeProperty(path, key, undefined, options);
  }

  private async renameAfterTitle(path: string, title: string): Promise<void> {
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath) return;
    try {
      const oldTitle = this.deps.tabs().find((t) => pathsEqual(t.entry.path, path))?.entry.title ?? null;
      const result = await this.renameCall('rename_note', path, { vaultPath, oldPath: path, newTitle: title, oldTitle });
      if (result.new_path !== path) {
        await this.afterMove(path, result, (e) => ({ ...e, title }), (oldPath, entry) => this.deps.replaceEntry(oldPath, entry));
      } else {
        await this.reloadLogged();
      }
      this.deps.toast(renameOutcomeText(result));
    } catch (error) {
      console.warn('Failed to rename the note after its title:', error);
    }
  }

  // ---- archive, favourite, organise ---------------------------------------------------

  /** Archives the note; false when the write failed (the entry is rolled back). */
  async handleArchiveNote(path: string): Promise<boolean> {
    await this.deps.savePendingForPath(path).catch(() => undefined);
    this.deps.updateEntry(path, { archived: true });
    this.capture('note_archived');
    this.deps.toast('Note archived');
    try {
      await this.handleUpdateFrontmatter(path, '_archived', true, { silent: true });
      void this.deps.loadModifiedFiles();
      return true;
    } catch (error) {
      this.deps.updateEntry(path, { archived: false });
      this.deps.toast('Failed to archive note — rolled back');
      if (isMissing(error)) console.warn('[notes] Failed to archive a missing note:', error);
      else console.error('[notes] Failed to archive note:', error);
      return false;
    }
  }

  async handleUnarchiveNote(path: string): Promise<boolean> {
    this.deps.updateEntry(path, { archived: false });
    this.deps.toast('Note unarchived');
    try {
      await this.handleDeleteProperty(path, '_archived', { silent: true });
      void this.deps.loadModifiedFiles();
      return true;
    } catch (error) {
      this.deps.updateEntry(path, { archived: true });
      this.deps.toast('Failed to unarchive note — rolled back');
      console.error('[notes] Failed to unarchive note:', error);
      return false;
    }
  }

  /** The registry's archive command: unarchives an archived note, archives any other. */
  toggleArchive = (path: string) => (this.entry(path)?.archived ? this.handleUnarchiveNote(path) : this.handleArchiveNote(path));

  async handleToggleFavorite(path: string): Promise<void> {
    const entry = this.entry(path);
    if (!entry) return;
    if (entry.favorite) {
      const before = { favorite: true, favoriteIndex: entry.favoriteIndex };
      this.capture('note_unfavorited');
      this.deps.updateEntry(path, { favorite: false, favoriteIndex: null });
      try {
        await this.handleDeleteProperty(path, '_favorite', { silent: true });
        await this.handleDeleteProperty(path, '_favorite_index', { silent: true });
        void this.deps.loadModifiedFiles();
      } catch {
        this.deps.updateEntry(path, before);
        this.deps.toast('Failed to unfavorite — rolled back');
      }
      return;
    }
    this.capture('note_favorited');
    const index = nextFavoriteIndex(this.deps.entries());
    this.deps.updateEntry(path, { favorite: true, favoriteIndex: index });
    try {
      await this.handleUpdateFrontmatter(path, '_favorite', true, { silent: true });
      await this.handleUpdateFrontmatter(path, '_favorite_index', index, { silent: true });
      void this.deps.loadModifiedFiles();
    } catch {
      this.deps.updateEntry(path, { favorite: false, favoriteIndex: null });
      this.deps.toast('Failed to favorite — rolled back');
    }
  }

  async handleReorderFavorites(paths: readonly string[]): Promise<void> {
    for (const [index, path] of paths.entries()) {
      this.deps.updateEntry(path, { favoriteIndex: index });
      await this.handleUpdateFrontmatter(path, '_favorite_index', index, { silent: true }).catch((error) => console.warn('[notes] Failed to reorder favorites:', error));
    }
    void this.deps.loadModifiedFiles();
  }

  /** Toggles organised; true when the write went through. */
  async handleToggleOrganized(path: string): Promise<boolean> {
    const entry = this.entry(path);
    if (!entry) return false;
    const organized = entry.organized === true;
    this.capture(organized ? 'note_unorganized' : 'note_organized');
    this.deps.updateEntry(path, { organized: !organized });
    try {
      if (organized) await this.handleDeleteProperty(path, '_organized', { silent: true });
      else await this.handleUpdateFrontmatter(path, '_organized', true, { silent: true });
      void this.deps.loadModifiedFiles();
      return true;
    } catch {
      this.deps.updateEntry(path, { organized });
      this.deps.toast(organized ? 'Failed to unorganize — rolled back' : 'Failed to organize — rolled back');
      return false;
    }
  }

  /** Archives the notes one after the other; the toast counts the ones that were archived. */
  async handleBulkArchive(paths: readonly string[]): Promise<number> {
    let archived = 0;
    for (const path of paths) if (await this.handleArchiveNote(path)) archived += 1;
    if (archived > 0) this.deps.toast(archived === 1 ? '1 note archived' : `${archived} notes archived`);
    return archived;
  }

  async handleBulkOrganize(paths: readonly string[]): Promise<number> {
    let organized = 0;
    for (const path of paths) {
      if (this.entry(path)?.organized) continue;
      if (await this.handleToggleOrganized(path)) organized += 1;
    }
    if (organized > 0) this.deps.toast(organized === 1 ? '1 note organized' : `${organized} notes organized`);
    return organized;
  }

  async handleBulkUnarchive(paths: readonly string[]): Promise<void> {
    for (const path of paths) await this.handleUnarchiveNote(path);
  }

  // ---- width --------------------------------------------------------------------------

  noteWidth(path: string | null): NoteWidth {
    if (!path) return this.deps.defaultNoteWidth();
    const transient = this.transientWidths.get(path);
    if (transient) return transient;
    const stored = this.entry(path)?.noteWidth;
    return stored === 'wide' || stored === 'normal' ? stored : this.deps.defaultNoteWidth();
  }

  async setNoteWidth(path: string, mode: NoteWidth): Promise<void> {
    let text = this.deps.tabs().find((t) => pathsEqual(t.entry.path, path))?.content ?? '';
    try {
      const read = await this.deps.invoke('get_note_content', { path });
      if (typeof read === 'string') text = read;
    } catch {
      // The tab's text decides then.
    }
    const state = frontmatterState(text);
    this.transientWidths.set(path, mode);
    if (state !== 'valid' && state !== 'empty') {
      this.capture('note_width_mode_changed', { mode, scope: 'transient' });
      return;
    }
    try {
      await this.handleUpdateFrontmatter(path, '_width', mode, { silent: true });
      this.capture('note_width_mode_changed', { mode, scope: 'note' });
    } catch (error) {
      this.deps.toast(`Failed to update note width: ${errorMessage(error)}`);
    }
  }

  toggleNoteWidth = (path: string) => this.setNoteWidth(path, this.noteWidth(path) === 'wide' ? 'normal' : 'wide');

  async setDefaultNoteWidth(mode: NoteWidth): Promise<void> {
    await this.deps.saveDefaultNoteWidth(mode);
    this.capture('note_width_default_changed', { mode });
  }

  // ---- navigation ---------------------------------------------------------------------

  async handleNavigateWikilink(target: string): Promise<void> {
    let entry = resolveWikilinkTarget(this.deps.entries(), target);
    if (!entry) {
      // The note may have been made since the last listing: one reload, then give up.
      const fresh = await this.deps.reloadVault().catch(() => this.deps.entries());
      entry = resolveWikilinkTarget(fresh, target);
    }
    if (!entry) {
      console.warn(`Navigation target not found: ${target}`);
      return;
    }
    await this.deps.openNote(entry);
  }

  /** The tab model could not open a note: say why and look at the vault again. */
  reportOpenFailure(entry: VaultEntry, kind: 'missing' | 'not-utf8'): void {
    const title = entry.title || lastSegment(entry.path) || 'Note';
    if (kind === 'missing') {
      this.deps.toast(`"${title}" could not be opened because its file is missing or moved.`);
      void this.reloadLogged();
    } else {
      this.deps.toast(`"${title}" could not be opened because it is not valid UTF-8 text.`);
    }
  }
}

/** One above the highest favourite index (a favourite without one counts as 0). */
export function nextFavoriteIndex(entries: readonly VaultEntry[]): number {
  const favourites = entries.filter((e) => e.favorite);
  if (favourites.length === 0) return 0;
  return Math.max(...favourites.map((e) => (typeof e.favoriteIndex === 'number' ? e.favoriteIndex : 0))) + 1;
}

