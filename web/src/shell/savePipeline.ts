// The main window's save pipeline: takes the text the editor reports after each change,
// writes it through the window's save queue 1,500 ms after the last change, at once on an
// explicit save and before any action that needs the file current, keeps the note's
// in-memory entry in step while the user types, renames untitled notes after their first
// heading and follows every rename made in this window, so that a save never recreates a
// file under its old name.
import type { Invoke } from './backend';
import { SaveConflictError, SaveQueue, type SaveState } from '../editor/saveQueue';
import { errorText } from './backend';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import type { NoteTab } from '../editor/noteTabs';
import { lastPathSegment, normalizePathForCompare, pathsEqual } from '../editor/paths';
import type { OwnWrites } from '../vault/ownWrites';
import type { TranslationParams } from '../i18n/translate';
import { entryPatchFromFrontmatter } from '../vault/frontmatterFields';
import { deriveNoteTitle, noteSnippet, noteWordCount, outgoingWikilinkTargets, writtenFileStamp } from '../editor/markdown/textReaders';
import { frontmatterState, parseFrontmatterLight, readFrontmatterBlock } from '../properties/frontmatterLight';

export const AUTO_SAVE_DELAY_MS = 1_500;
export const UNTITLED_RENAME_DELAY_MS = 2_500;

/** Called by a rename operation once the note moved: old path, new entry, its text. */
export type RenamedCallback = (oldPath: string, entry: VaultEntry, content: string) => void;
export type RenameOperation = (path: string, value: string, vaultPath: string, onRenamed: RenamedCallback) => Promise<unknown>;

export interface SavePipelineDeps {
  invoke: Invoke;
  /** The active vault; saving is possible only while it is non-blank. */
  vaultPath: string | null;
  isNativeHost: boolean;
  /** The setting that renames untitled notes after their first heading. */
  autoRenameEnabled: boolean;
  translate(key: string, params?: TranslationParams): string;
  toast(text: string): void;
  tabs(): readonly NoteTab[];
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  activeTabPath(): string | null;
  switchTab(path: string): void;
  updateEntry(path: string, patch: Partial<VaultEntry>): void;
  replaceEntry(oldPath: string, entry: VaultEntry): void;
  loadModifiedFiles(): unknown;
  reloadViews(): unknown;
  isUnsaved(path: string): boolean;
  trackUnsaved(path: string): void;
  clearUnsaved(path: string): void;
  trackPendingSave?(path: string): void;
  clearPendingSave?(path: string): void;
  putNoteContent(path: string, text: string): void;
  renameNote: RenameOperation;
  renameFilename: RenameOperation;
  ownWrites: Pick<OwnWrites, 'markInternalWrite' | 'hasOutsideChange' | 'clearOutsideChange'>;
  /** Runs an update that may wait behind the user's typing (a React transition). */
  lowPriority?(update: () => void): void;
  /** The set of notes held back by an outside change changed. */
  onConflictsChanged?(): void;
}

const INVALID_PATH_MARKERS = ['os error 123', 'filename, directory name, or volume label syntax is incorrect', 'path is invalid on this platform'];

/** The text shown for a failed save (a write held back by an outside change included). */
export function saveErrorText(error: unknown, translate: SavePipelineDeps['translate']): string {
  if (error instanceof SaveConflictError) return translate('save.conflict.message');
  const message = errorText(error);
  const lower = message.toLowerCase();
  if (INVALID_PATH_MARKERS.some((marker) => lower.includes(marker))) return translate('save.error.invalidPath');
  return translate('save.error.failed', { error: message });
}

const DRIVE = /^[A-Za-z]:/;

/** Whether path lies in the vault scope (an empty scope restricts nothing). */
export function isInScope(scope: string, path: string): boolean {
  if (scope === '') return true;
  let s = normalizePathForCompare(scope);
  let p = normalizePathForCompare(path);
  if (DRIVE.test(s) || DRIVE.test(p)) {
    s = s.toLowerCase();
    p = p.toLowerCase();
  }
  return p === s || p.startsWith(`${s}/`);
}

function isUntitledName(path: string): boolean {
  const name = lastPathSegment(path).replace(/\.md$/, '');
  return name.startsWith('untitled-') && /\d$/.test(name);
}

/** Puts back the pending text of the given notes (all when none given) after a failed deletion. */
export type RestorePending = (kept?: readonly string[]) => void;

export class SavePipeline {
  readonly queue: SaveQueue;
  /** Old path → new path for every rename made in this window. */
  readonly renamedPaths = new Map<string, string>();
  /** Lets note creation hand over a new note's text as pending. */
  readonly contentChangeRef: { current: (path: string, text: string) => void };
  private inFlightRenames = new Map<string, Promise<string | null>>();
  private pendingRename: { path: string; timer: ReturnType<typeof setTimeout> } | null = null;
  private lastSeen = { links: '', frontmatter: '', patch: '', title: '' };
  /** A text typed while no vault was open: kept only so that a save can say why not. */
  private unscopedPending: { path: string; text: string } | null = null;
  private scope = '';
  /** Notes (and folders) deleted in this window: a late editor hand-over must not write them back. */
  private forgottenNotes = new Set<string>();
  private forgottenFolders: string[] = [];

  constructor(private deps: SavePipelineDeps) {
    this.scope = (deps.vaultPath ?? '').trim();
    this.contentChangeRef = {
      current: (path, text) => {
        // A new note may take a name a renamed note left behind: it is its own file.
        this.forgetRenameFrom(path);
        this.remember(path);
        this.handleContentChange(path, text);
      },
    };
    this.queue = new SaveQueue({
      delayMs: AUTO_SAVE_DELAY_MS,
      write: async (path, content) => {
        await this.deps.invoke('save_note_content', { path, content });
      },
      validate: async (path, content) => (await this.deps.invoke('validate_note_content', { path, content })) === true,
      ownWrites: {
        markInternalWrite: (path, content) => this.deps.ownWrites.markInternalWrite(path, content),
        hasOutsideChange: (path) => this.deps.ownWrites.hasOutsideChange(path),
        clearOutsideChange: (path) => this.deps.ownWrites.clearOutsideChange(path),
      },
      resolveTarget: (path) => this.resolveForWrite(path),
      mayWrite: (target) => isInScope(this.scope, target),
      onStateChange: (path, state) => this.onStateChange(path, state),
      onLanded: (path, content, clean, target) => this.onLanded(path, content, clean, target),
      onBackgroundError: (_path, error) => {
        console.warn('Auto-save failed:', error);
        this.deps.toast(saveErrorText(error, this.deps.translate));
      },
    });
  }

  /** The window's latest inputs; a change of vault drops what belongs to the old one. */
  setDeps(deps: SavePipelineDeps): void {
    this.deps = deps;
    const scope = (deps.vaultPath ?? '').trim();
    if (scope !== this.scope) {
      this.scope = scope;
      this.queue.dropAll();
      this.renamedPaths.clear();
      this.cancelUntitledRename();
      this.unscopedPending = null;
      this.forgottenNotes.clear();
      this.forgottenFolders = [];
      this.lastSeen = { links: '', frontmatter: '', patch: '', title: '' };
    }
  }

  get canSave(): boolean {
    return this.scope !== '';
  }

  // ---- paths ------------------------------------------------------------------------

  /** The current path of a note, following renames made in this window. */
  resolvePath(path: string): string {
    const seen = new Set<string>();
    let current = path;
    while (!seen.has(current)) {
      seen.add(current);
      const next = this.renamedPaths.get(current);
      if (next === undefined) break;
      current = next;
    }
    return current;
  }

  /** Like resolvePath, after waiting for untitled renames of the note still running. */
  async resolveForWrite(path: string): Promise<string> {
    const seen = new Set<string>();
    let current = this.resolvePath(path);
    while (!seen.has(current)) {
      seen.add(current);
      const running = this.inFlightRenames.get(current);
      if (!running) break;
      await running;
      current = this.resolvePath(current);
    }
    return current;
  }

  private recordRename(oldPath: string, newPath: string): void {
    if (oldPath === newPath) return;
    // The file at the new path is this note now: an older rename away from that name would
    // send its edits to the other note's file.
    this.forgetRenameFrom(newPath);
    this.renamedPaths.set(oldPath, newPath);
    this.queue.rename(oldPath, newPath);
    if (this.deps.isUnsaved(oldPath)) {
      this.deps.clearUnsaved(oldPath);
      this.deps.trackUnsaved(newPath);
    }
  }

  /** A new note was created at path: its edits stay at path. */
  private forgetRenameFrom(path: string): void {
    for (const old of [...this.renamedPaths.keys()]) if (pathsEqual(old, path)) this.renamedPaths.delete(old);
  }

  /** A rename made elsewhere in the window (a move, a rename from the inspector). */
  trackRenamedPath(oldPath: string, newPath: string): void {
    this.recordRename(oldPath, newPath);
  }

  // A tab still showing a note under the name it had before a rename of this window is
  // the same note: text typed while an untitled rename runs must reach it.
  private isTabOf(tab: NoteTab, path: string): boolean {
    return pathsEqual(tab.entry.path, path) || pathsEqual(this.resolvePath(tab.entry.path), path);
  }

  private tabFor(path: string): NoteTab | undefined {
    return this.deps.tabs().find((tab) => this.isTabOf(tab, path));
  }

  private setTabText(path: string, text: string): void {
    this.deps.setTabs((tabs) => tabs.map((tab) => (this.isTabOf(tab, path) && tab.content !== text ? { ...tab, content: text } : tab)));
  }

  private lowPriority(update: () => void): void {
    if (this.deps.lowPriority) this.deps.lowPriority(update);
    else update();
  }

  // ---- deleted notes ----------------------------------------------------------------

  /**
   * The notes are being deleted: their pending text is dropped, and what the editor hands
   * over for them later (a tab closing) is ignored until the note is opened again.
   * Resolves, once a write already running for them has ended, with the way back for the
   * notes a failed deletion kept: their dropped text is pending again.
   */
  forgetNotes(paths: readonly string[]): Promise<RestorePending> {
    return this.forget(paths.map((path) => this.resolvePath(path)), (path) => this.forgottenNotes.add(path));
  }

  /** The same for every note inside an absolute folder path. */
  forgetFolder(folder: string): Promise<RestorePending> {
    const prefix = folder.replace(/\/+$/, '');
    if (prefix === '') return Promise.resolve(() => undefined);
    this.forgottenFolders.push(prefix);
    const inside = [...new Set([...this.deps.tabs().map((tab) => this.resolvePath(tab.entry.path)), ...this.queue.pendingPaths(), ...this.queue.busyPaths()])]
      .filter((path) => isInScope(prefix, path));
    return this.forget(inside, () => undefined, () => {
      this.forgottenFolders = this.forgottenFolders.filter((f) => f !== prefix);
    });
  }

  private async forget(paths: readonly string[], mark: (path: string) => void, unmarkAll?: () => void): Promise<RestorePending> {
    const dropped = new Map<string, string | null>();
    for (const path of paths) {
      mark(path);
      dropped.set(path, this.dropPendingText(path));
    }
    // With nothing pending, a write on the chain only waits for the one running.
    await Promise.all(paths.map((path) => this.queue.write(path).catch(() => false)));
    return (kept = paths) => {
      unmarkAll?.();
      for (const path of kept) {
        const resolved = this.resolvePath(path);
        this.forgottenNotes.delete(resolved);
        const text = dropped.get(resolved);
        if (text == null) continue;
        this.deps.trackUnsaved(resolved);
        this.queue.change(resolved, text);
      }
    };
  }

  private dropPendingText(path: string): string | null {
    const text = this.queue.pendingText(path);
    this.queue.dropPending(path);
    this.deps.clearUnsaved(path);
    this.deps.clearPendingSave?.(path);
    if (this.unscopedPending && pathsEqual(this.unscopedPending.path, path)) this.unscopedPending = null;
    this.cancelUntitledRename(path);
    return text;
  }

  private isForgotten(path: string): boolean {
    return this.forgottenNotes.has(path) || this.forgottenFolders.some((folder) => isInScope(folder, path));
  }

  /** The note is shown or made again: its edits count. */
  private remember(path: string): void {
    const resolved = this.resolvePath(path);
    this.forgottenNotes.delete(resolved);
    this.forgottenFolders = this.forgottenFolders.filter((folder) => !isInScope(folder, resolved));
  }

  // ---- edits ------------------------------------------------------------------------

  /** Every change the editor reports. */
  handleContentChange(path: string, text: string): void {
    const resolved = this.resolvePath(path);
    if (!isInScope(this.scope, resolved) || this.isForgotten(resolved)) return;
    const tab = this.tabFor(resolved);
    // A note whose text could not be read shows an empty editor; it must never be saved
    // over the file.
    if (tab?.loadFailed) return;
    this.deps.trackUnsaved(resolved);
    const before = tab?.content;
    this.setTabText(resolved, text);
    if (this.canSave) this.queue.change(resolved, text, before);
    else this.unscopedPending = { path: resolved, text };
    this.updateEntryLive(resolved, text, tab?.entry.filename || lastPathSegment(resolved));
  }

  /**
   * The note is shown: its entry is brought in step with its text now, while the user
   * reads, rather than on the first hand-over of their typing. The listing may be older
   * than the file (its title, type or links); the list then shows what the note says from
   * the start, and a hand-over patches only what the typing changed.
   */
  noteShown(path: string): void {
    const resolved = this.resolvePath(path);
    if (!isInScope(this.scope, resolved) || this.isForgotten(resolved)) return;
    const tab = this.tabFor(resolved);
    if (!tab || tab.loadFailed || tab.entry.fileKind === 'binary') return;
    this.updateEntryLive(resolved, tab.content, tab.entry.filename || lastPathSegment(resolved));
  }

  private updateEntryLive(path: string, text: string, filename: string): void {
    const links = text.includes('[[') ? outgoingWikilinkTargets(text) : [];
    const linksKey = `${path}\n${links.join('\n')}`;
    if (linksKey !== this.lastSeen.links) {
      this.lastSeen.links = linksKey;
      this.deps.updateEntry(path, { outgoingLinks: links });
    }

    const block = readFrontmatterBlock(text);
    const unreadable = frontmatterState(text) === 'invalid' || (/^---\r?\n/.test(text) && block === null);
    const blockKey = `${path}\n${block ?? ''}`;
    if (!unreadable && blockKey !== this.lastSeen.frontmatter) {
      this.lastSeen.frontmatter = blockKey;
      const patch = entryPatchFromFrontmatter(parseFrontmatterLight(text));
      delete patch.title;
      const patchKey = `${path}\n${JSON.stringify(patch)}`;
      if (patchKey !== this.lastSeen.patch) {
        this.lastSeen.patch = patchKey;
        this.deps.updateEntry(path, patch);
      }
    }

    const title = deriveNoteTitle({ content: text, filename, frontmatterTitle: null });
    const titleKey = `${path}\n${JSON.stringify(title)}`;
    if (titleKey !== this.lastSeen.title) {
      this.lastSeen.title = titleKey;
      this.lowPriority(() => this.deps.updateEntry(path, { title: title.title, hasH1: title.hasH1 }));
    }
  }

  private onStateChange(path: string, state: SaveState): void {
    // While its newest text is being written a note shows as being saved, not as unsaved;
    // a failed write or newer text makes it unsaved again.
    if (state === 'pendingSave') {
      this.deps.trackPendingSave?.(path);
      this.deps.clearUnsaved(path);
    } else {
      this.deps.clearPendingSave?.(path);
      if (state === 'unsaved' || state === 'conflict') this.deps.trackUnsaved(path);
    }
    if (state === 'conflict') this.deps.toast(this.deps.translate('save.conflict.message'));
    this.deps.onConflictsChanged?.();
  }

  private onLanded(path: string, content: string, clean: boolean, target: string): void {
    this.deps.putNoteContent(target, content);
    if (!clean || !isInScope(this.scope, target)) return;
    this.deps.updateEntry(target, {
      outgoingLinks: content.includes('[[') ? outgoingWikilinkTargets(content) : [],
      snippet: noteSnippet(content),
      wordCount: noteWordCount(content),
      ...writtenFileStamp(content),
    });
    this.setTabText(target, content);
    this.persisted(path === target ? path : target, content);
    void this.deps.loadModifiedFiles();
  }

  /** After any write of a note that landed with nothing newer waiting. */
  private persisted(path: string, content: string): void {
    this.deps.clearUnsaved(path);
    if (path.endsWith('.yml')) void this.deps.reloadViews();
    this.scheduleUntitledRename(path, content);
  }

  // ---- writes -----------------------------------------------------------------------

  private async writeUntilClean(path: string): Promise<boolean> {
    let wrote = false;
    for (let round = 0; round < 3 && this.queue.hasPending(path); round += 1) {
      if (await this.queue.write(path)) wrote = true;
    }
    return wrote;
  }

  /** Writes the pending text (of path only, when given) → whether something was written. */
  async savePendingForPath(path: string): Promise<boolean> {
    if (!this.canSave) return false;
    const resolved = this.resolvePath(path);
    return this.queue.hasPending(resolved) ? this.queue.write(resolved) : false;
  }

  /** Writes every pending text → whether something was written; rejects on failure. */
  async savePending(): Promise<boolean> {
    if (!this.canSave) return false;
    const had = this.queue.hasPending();
    await this.queue.flushAll();
    return had;
  }

  private failureText(error: unknown, key: 'save.error.failed' | 'save.error.autoFailed'): string {
    if (key === 'save.error.failed' || error instanceof SaveConflictError) return saveErrorText(error, this.deps.translate);
    return this.deps.translate(key, { error: errorText(error) });
  }

  /** The explicit save (Ctrl+S, the menu) → whether it succeeded. */
  async handleSave(): Promise<boolean> {
    const { translate, toast } = this.deps;
    const active = this.deps.activeTabPath();
    const resolved = active ? this.resolvePath(active) : null;
    const tab = resolved ? this.tabFor(resolved) : undefined;
    const fallback = resolved && tab && !tab.loadFailed && this.deps.isUnsaved(resolved) ? { path: resolved, content: tab.content } : null;
    this.queue.cancelDebounce();
    if (!this.canSave) {
      toast(translate(this.unscopedPending || fallback ? 'save.toast.missingActiveVault' : 'save.toast.nothingToSave'));
      return false;
    }
    try {
      let wrote = await this.savePending();
      if (!wrote && fallback) {
        this.queue.change(fallback.path, fallback.content);
        wrote = await this.writeUntilClean(fallback.path);
      }
      toast(translate(wrote ? 'save.toast.saved' : 'save.toast.nothingToSave'));
      void this.deps.loadModifiedFiles();
      if (resolved) await this.runPendingUntitledRename(resolved);
      return true;
    } catch (error) {
      console.warn('Save failed:', error);
      toast(this.failureText(error, 'save.error.failed'));
      return false;
    }
  }

  /** Makes the note's file current before another action; a failure stops the action. */
  async flushBeforeAction(path: string): Promise<void> {
    const resolved = this.resolvePath(path);
    if (this.isForgotten(resolved)) return;
    if (!this.canSave) {
      if (this.deps.isUnsaved(resolved)) this.deps.toast(this.deps.translate('save.toast.missingActiveVault'));
      return;
    }
    try {
      const wrote = await this.writeUntilClean(resolved);
      const tab = this.tabFor(resolved);
      if (!wrote && tab && !tab.loadFailed && this.deps.isUnsaved(resolved)) {
        this.queue.change(resolved, tab.content);
        await this.writeUntilClean(resolved);
        this.deps.clearUnsaved(resolved);
      }
      await this.runPendingUntitledRename(resolved);
    } catch (error) {
      this.deps.toast(this.failureText(error, 'save.error.autoFailed'));
      throw error;
    }
  }

  /** Before switching vault: every pending text written, or the switch stops. */
  async saveBeforeVaultSwitch(): Promise<boolean> {
    try {
      await this.savePending();
      return true;
    } catch (error) {
      console.warn('Save failed:', error);
      this.deps.toast(this.failureText(error, 'save.error.failed'));
      return false;
    }
  }

  // ---- outside changes --------------------------------------------------------------

  /** Notes whose writes wait for the user after an outside change. */
  conflicts(): string[] {
    return this.queue.conflicts();
  }

  /** Writes the user's text over the outside change. */
  async keepMine(path: string): Promise<boolean> {
    try {
      return await this.queue.keepMine(path);
    } catch (error) {
      console.warn('Save failed:', error);
      this.deps.toast(this.failureText(error, 'save.error.failed'));
      return false;
    } finally {
      this.deps.onConflictsChanged?.();
    }
  }

  /** Drops the user's text and shows the file as it is now. */
  async reloadFromDisk(path: string): Promise<void> {
    const text = await this.deps.invoke('get_note_content', { path });
    const content = typeof text === 'string' ? text : '';
    // A note forgotten while git replaced its file is the file's text again: edits count.
    this.remember(path);
    this.queue.takeTheirs(path, content);
    this.deps.putNoteContent(path, content);
    this.setTabText(path, content);
    this.deps.clearUnsaved(path);
    this.deps.onConflictsChanged?.();
  }

  // ---- renames ----------------------------------------------------------------------

  private isEligibleForUntitledRename(path: string, text: string): boolean {
    if (!this.deps.isNativeHost || !this.deps.autoRenameEnabled || !isUntitledName(path)) return false;
    return deriveNoteTitle({ content: text, filename: lastPathSegment(path), frontmatterTitle: null }).hasH1;
  }

  private scheduleUntitledRename(path: string, text: string): void {
    if (!this.isEligibleForUntitledRename(path, text)) {
      if (this.pendingRename && pathsEqual(this.pendingRename.path, path)) this.cancelUntitledRename();
      return;
    }
    this.cancelUntitledRename();
    const timer = setTimeout(() => {
      this.pendingRename = null;
      void this.runUntitledRename(path);
    }, UNTITLED_RENAME_DELAY_MS);
    this.pendingRename = { path, timer };
  }

  cancelUntitledRename(path?: string): void {
    if (!this.pendingRename || (path !== undefined && !pathsEqual(this.pendingRename.path, path))) return;
    clearTimeout(this.pendingRename.timer);
    this.pendingRename = null;
  }

  /** The user moved to another note: a rename waiting for the one they left is dropped. */
  handleActiveTabChanged(activePath: string | null): void {
    if (activePath) this.remember(activePath);
    if (this.pendingRename && !pathsEqual(this.pendingRename.path, activePath)) this.cancelUntitledRename();
  }

  private async runPendingUntitledRename(path: string): Promise<void> {
    const pending = this.pendingRename;
    if (pending && pathsEqual(pending.path, path)) {
      this.cancelUntitledRename();
      await this.runUntitledRename(pending.path);
    }
  }

  /** Renames an untitled note after its heading → the new path, or null. */
  runUntitledRename(path: string): Promise<string | null> {
    const running = this.inFlightRenames.get(path);
    if (running) return running;
    const run = this.untitledRename(path)
      .catch((error) => {
        console.warn('[editor] Untitled rename failed:', error);
        return null;
      })
      .finally(() => this.inFlightRenames.delete(path));
    this.inFlightRenames.set(path, run);
    return run;
  }

  private async untitledRename(path: string): Promise<string | null> {
    const vaultPath = this.scope;
    const { invoke, ownWrites } = this.deps;
    const result = (await invoke('auto_rename_untitled', { vaultPath, notePath: path })) as { new_path?: unknown } | null;
    if (!result || typeof result.new_path !== 'string' || result.new_path === '') return null;
    const newPath = result.new_path;
    ownWrites.markInternalWrite(path);
    ownWrites.markInternalWrite(newPath);
    this.recordRename(path, newPath);
    const entry = normalizeVaultEntry(await invoke('reload_vault_entry', { path: newPath }), vaultPath);
    const oldTab = this.tabFor(path);
    const text = oldTab ? oldTab.content : String((await invoke('get_note_content', { path: newPath })) ?? '');
    if (vaultPath !== this.scope) return newPath;
    // The tab and the active path move together and at once. Held back behind the user's
    // typing, they would not: the text each keystroke puts into the tab lands first, and the
    // window would draw the tab under its new path while the old one is still active, find
    // no tab for it and take the editor away under the caret. Text typed while the rename
    // ran is already in the tab: keep it.
    this.deps.setTabs((tabs) => tabs.map((tab) => (pathsEqual(tab.entry.path, path) ? { ...tab, entry } : tab)));
    if (pathsEqual(this.deps.activeTabPath(), path)) this.deps.switchTab(newPath);
    this.lowPriority(() => this.deps.replaceEntry(path, entry));
    this.deps.putNoteContent(newPath, this.tabFor(newPath)?.content ?? text);
    await this.refreshOtherTabs(newPath);
    void this.deps.loadModifiedFiles();
    return newPath;
  }

  /** Other open notes may hold rewritten links after a rename: read them again. */
  private async refreshOtherTabs(exceptPath: string): Promise<void> {
    for (const tab of this.deps.tabs()) {
      if (pathsEqual(tab.entry.path, exceptPath) || this.queue.hasPending(tab.entry.path)) continue;
      try {
        const text = await this.deps.invoke('get_note_content', { path: tab.entry.path });
        if (typeof text === 'string') this.setTabText(tab.entry.path, text);
      } catch {
        /* the tab keeps the text it has */
      }
    }
  }

  private async renameAfterSave(path: string, value: string, operation: RenameOperation): Promise<void> {
    const resolved = this.resolvePath(path);
    await this.savePendingForPath(resolved);
    this.cancelUntitledRename(resolved);
    await operation(resolved, value, this.scope, (oldPath, entry) => {
      this.recordRename(oldPath, entry.path);
      this.deps.replaceEntry(oldPath, entry);
    });
    void this.deps.loadModifiedFiles();
  }

  /** Renames the note's file to a new name stem, after writing its pending text. */
  handleFilenameRename(path: string, stem: string): Promise<void> {
    return this.renameAfterSave(path, stem, this.deps.renameFilename);
  }

  /** Renames the note after a new title, after writing its pending text. */
  async handleTitleSync(path: string, title: string): Promise<void> {
    try {
      await this.renameAfterSave(path, title, this.deps.renameNote);
    } catch (error) {
      console.warn('Title rename failed:', error);
    }
  }

  /** The window's application goes away: timers stop (the hook flushes first). */
  dispose(): void {
    this.cancelUntitledRename();
    this.queue.dispose();
  }
}
