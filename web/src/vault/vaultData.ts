// What the window knows about its open vault: entries, folders, saved views, git changes
// and the unsaved / pending-save / new path sets. One store per window, fed only by the
// listing commands and the refreshes after outside changes; screens read it through
// selectors and never keep a copy of their own.
import type { Invoke, InvokableArgMap } from '../shell/backend';
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { invokeCommand, isNativeHost } from '../shell/backend';
import { normalizeSavedViews, normalizeVaultEntries, normalizeVaultEntry, type SavedView, type VaultEntry } from '../editor/normalize';
import { clearNoteContentCache } from '../editor/noteContentCache';
import { normalizePathForCompare } from '../editor/paths';
import { runSingleFlight } from './singleFlight';
import type { FolderNode, ModifiedFile, NoteStatus } from './types';
import { sameValue } from './sameValue';

export interface VaultDataState {
  /** The vault the state belongs to ("" when none). */
  vaultPath: string;
  entries: readonly VaultEntry[];
  folders: readonly FolderNode[];
  views: readonly SavedView[];
  isLoading: boolean;
  isReloading: boolean;
  /** A failed load found the vault's folder gone; cleared by the next open or a good reload. */
  vaultGone: boolean;
  modifiedFiles: readonly ModifiedFile[];
  modifiedFilesError: string | null;
  newPaths: ReadonlySet<string>;
  unsavedPaths: ReadonlySet<string>;
  pendingSavePaths: ReadonlySet<string>;
}

export interface VaultDataDeps {
  invoke?: Invoke;
  /** The desktop app reloads with a fresh scan; the browser backend lists. */
  nativeHost?: () => boolean;
  clearContentCache?: () => void;
}

type PathSetName = 'newPaths' | 'unsavedPaths' | 'pendingSavePaths';
type TicketedList = 'entries' | 'folders' | 'views';

function freshTickets(): Record<TicketedList, { issued: number; applied: number }> {
  return { entries: { issued: 0, applied: 0 }, folders: { issued: 0, applied: 0 }, views: { issued: 0, applied: 0 } };
}

const EMPTY_SET: ReadonlySet<string> = new Set();

/** A named moment of the vault's loading, read back by the real-app benchmarks. */
function mark(name: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(name);
}

function emptyState(vaultPath: string): VaultDataState {
  return {
    vaultPath,
    entries: [],
    folders: [],
    views: [],
    isLoading: vaultPath.trim() !== '',
    isReloading: false,
    vaultGone: false,
    modifiedFiles: [],
    modifiedFilesError: null,
    newPaths: EMPTY_SET,
    unsavedPaths: EMPTY_SET,
    pendingSavePaths: EMPTY_SET,
  };
}

function asRecord(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function normalizeFolderNodes(list: unknown): FolderNode[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    const raw = asRecord(item);
    if (typeof raw.path !== 'string') return [];
    const name = typeof raw.name === 'string' ? raw.name : raw.path.slice(raw.path.lastIndexOf('/') + 1);
    return [{ name, path: raw.path, children: normalizeFolderNodes(raw.children) }];
  });
}

export function normalizeModifiedFiles(list: unknown): ModifiedFile[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    const raw = asRecord(item);
    if (typeof raw.path !== 'string' || raw.path === '') return [];
    const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
    return [{
      path: raw.path,
      relativePath: typeof raw.relativePath === 'string' ? raw.relativePath : '',
      status: typeof raw.status === 'string' ? raw.status : 'modified',
      addedLines: count(raw.addedLines),
      deletedLines: count(raw.deletedLines),
      binary: raw.binary === true,
    }];
  });
}

/**
 * The new list with every entry that did not change replaced by the old object, and the
 * old list itself when nothing changed: rows memoised on their entry stay as they are.
 */
export function reuseUnchanged<T extends { path: string }>(previous: readonly T[], next: readonly T[]): readonly T[] {
  if (previous.length === 0) return next;
  const byPath = new Map<string, T>();
  for (const item of previous) byPath.set(item.path, item);
  let allSame = previous.length === next.length;
  const merged = next.map((item, index) => {
    const old = byPath.get(item.path);
    const kept = old !== undefined && sameValue(old, item) ? old : item;
    if (kept !== previous[index]) allSame = false;
    return kept;
  });
  return allSame ? previous : merged;
}

const entryIndexes = new WeakMap<readonly VaultEntry[], Map<string, VaultEntry>>();

/** The entry with that path (compared normalised); the index is built once per list. */
export function getEntryByPath(entries: readonly VaultEntry[], path: string): VaultEntry | undefined {
  let index = entryIndexes.get(entries);
  if (!index) {
    index = new Map();
    for (const entry of entries) {
      const key = normalizePathForCompare(entry.path);
      if (!index.has(key)) index.set(key, entry);
    }
    entryIndexes.set(entries, index);
  }
  return index.get(normalizePathForCompare(path));
}

const modifiedIndexes = new WeakMap<readonly ModifiedFile[], Map<string, ModifiedFile>>();

function modifiedFileFor(files: readonly ModifiedFile[], path: string): ModifiedFile | undefined {
  let index = modifiedIndexes.get(files);
  if (!index) {
    index = new Map(files.map((file) => [normalizePathForCompare(file.path), file]));
    modifiedIndexes.set(files, index);
  }
  return index.get(normalizePathForCompare(path));
}

/** The status a path shows in the lists, from the path sets, then from git's changes. */
export function noteStatusOf(state: Pick<VaultDataState, 'unsavedPaths' | 'pendingSavePaths' | 'newPaths' | 'modifiedFiles'>, path: string): NoteStatus {
  if (state.unsavedPaths.has(path)) return 'unsaved';
  if (state.pendingSavePaths.has(path)) return 'pendingSave';
  return savedStatusOf(state, path);
}

/** The note's status as saved: new or changed for git, else clean (its save state left out). */
export function savedStatusOf(state: Pick<VaultDataState, 'newPaths' | 'modifiedFiles'>, path: string): NoteStatus {
  if (state.newPaths.has(path)) return 'new';
  const status = modifiedFileFor(state.modifiedFiles, path)?.status;
  if (status === 'untracked' || status === 'added') return 'new';
  if (status === 'modified' || status === 'deleted') return 'modified';
  return 'clean';
}

/** The path sets that change with each save of the note being typed in. */
export type SaveStateField = 'unsavedPaths' | 'pendingSavePaths';
/** The state but the save-state sets: what the window itself draws from. */
export type VaultView = Omit<VaultDataState, SaveStateField>;

function sameOutsideSaveState(a: VaultDataState, b: VaultDataState): boolean {
  for (const key of Object.keys(b) as (keyof VaultDataState)[]) {
    if (key !== 'unsavedPaths' && key !== 'pendingSavePaths' && !Object.is(a[key], b[key])) return false;
  }
  return true;
}

export class VaultDataStore {
  private state: VaultDataState = emptyState('');
  private view: { of: VaultDataState; value: VaultView } | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly invoke: Invoke;
  private readonly nativeHost: () => boolean;
  private readonly clearContentCache: () => void;
  /** Bumped on every vault switch; a result of an older generation is dropped. */
  private generation = 0;
  private opened = false;
  private reloadCount = 0;
  /** Loads of a list apply in the order they started: an older answer never replaces a newer one. */
  private tickets = freshTickets();
  private vaultGone = false;
  private opening: Promise<void> = Promise.resolve();

  readonly reloadVault: () => Promise<VaultEntry[]>;
  readonly loadModifiedFiles: () => Promise<void>;

  constructor(deps: VaultDataDeps = {}) {
    this.invoke = deps.invoke ?? invokeCommand;
    this.nativeHost = deps.nativeHost ?? isNativeHost;
    this.clearContentCache = deps.clearContentCache ?? clearNoteContentCache;
    this.reloadVault = runSingleFlight(() => this.runReload());
    this.loadModifiedFiles = runSingleFlight(() => this.runLoadModifiedFiles());
  }

  getState = (): VaultDataState => this.state;

  /**
   * The state without the save-state sets, the same object while only those change: the
   * window's frame (its lists, its sidebar) is not drawn again each time the note being
   * typed in turns unsaved or is written. Each row reads its own status (`useNoteStatus`).
   */
  getView = (): VaultView => {
    const state = this.state;
    const last = this.view;
    if (last && (last.of === state || sameOutsideSaveState(last.of, state))) {
      this.view = { of: state, value: last.value };
      return last.value;
    }
    const copy: Partial<VaultDataState> = { ...state };
    delete copy.unsavedPaths;
    delete copy.pendingSavePaths;
    const value = copy as VaultView;
    this.view = { of: state, value };
    return value;
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(patch: Partial<VaultDataState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private isCurrent(generation: number): boolean {
    return generation === this.generation;
  }

  private get path(): string {
    return this.state.vaultPath;
  }

  private resetTo(vaultPath: string, isLoading: boolean): void {
    this.clearContentCache();
    this.reloadCount = 0;
    this.set({ ...emptyState(vaultPath), isLoading });
  }

  /** Settles once the open vault's first load (entries, folders, views) has ended, however it ended. */
  whenOpened(): Promise<void> {
    return this.opening;
  }

  /** Opens a vault (the window's vault path changed); a blank path empties everything. */
  openVault(vaultPath: string): Promise<void> {
    if (this.opened && vaultPath === this.path) return Promise.resolve();
    const run = this.load(vaultPath);
    this.opening = run.catch(() => undefined);
    return run;
  }

  private load(vaultPath: string): Promise<void> {
    this.opened = true;
    this.generation += 1;
    this.tickets = freshTickets();
    this.vaultGone = false;
    this.resetTo(vaultPath, false);
    if (vaultPath.trim() === '') return Promise.resolve();
    const generation = this.generation;

    const listTickets = { folders: this.issue('folders'), views: this.issue('views') };
    const lists = Promise.all([
      this.invoke('list_vault_folders', { path: vaultPath }).catch((error) => {
        void this.checkAvailability(generation, 'folders', error);
        return [];
      }),
      this.invoke('list_views', { vaultPath }).catch((error) => {
        void this.checkAvailability(generation, 'views', error);
        return [];
      }),
    ]).then(([folders, views]) => {
      if (!this.isCurrent(generation) || this.vaultGone) return;
      const patch: Partial<VaultDataState> = {};
      if (this.mayApply('folders', listTickets.folders)) patch.folders = normalizeFolderNodes(folders);
      if (this.mayApply('views', listTickets.views)) patch.views = normalizeSavedViews(views);
      this.set(patch);
    });

    this.set({ isLoading: true });
    const ticket = this.issue('entries');
    const command = this.nativeHost() ? 'reload_vault' : 'list_vault';
    mark('velto:listing-asked');
    const entries = this.invoke(command, { path: vaultPath }).then(
      (raw) => {
        mark('velto:listing-answered');
        if (this.isCurrent(generation)) this.applyEntries(ticket, raw);
      },
      (error) => this.checkAvailability(generation, 'entries', error),
    ).finally(() => {
      if (this.isCurrent(generation)) this.set({ isLoading: false });
    });
    void this.loadModifiedFiles();
    return Promise.all([lists, entries]).then(() => undefined);
  }

  private applyEntries(ticket: number, raw: unknown): VaultEntry[] {
    const next = normalizeVaultEntries(raw, this.path);
    mark('velto:listing-normalised');
    if (!this.mayApply('entries', ticket)) return next;
    const entries = reuseUnchanged(this.state.entries, next);
    if (entries !== this.state.entries) this.set({ entries });
    mark('velto:listing-applied');
    return entries as VaultEntry[];
  }

  /** After a failed load: only a definite "gone" from the backend empties the window. */
  private async checkAvailability(generation: number, what: string, error: unknown): Promise<void> {
    if (!this.isCurrent(generation)) return;
    const vaultPath = this.path;
    let exists = true;
    try {
      exists = (await this.invoke('check_vault_exists', { path: vaultPath })) !== false;
    } catch (checkError) {
      console.warn('[vault] Vault availability check failed:', checkError);
    }
    if (!this.isCurrent(generation)) return;
    if (exists) {
      console.warn(`[vault] Failed to load ${what}:`, error);
      return;
    }
    this.vaultGone = true;
    this.resetTo(vaultPath, false);
    this.set({ vaultGone: true });
  }

  private async runReload(): Promise<VaultEntry[]> {
    const vaultPath = this.path;
    if (vaultPath.trim() === '') return [];
    const generation = this.generation;
    this.clearContentCache();
    this.reloadCount += 1;
    this.set({ isReloading: true });
    const ticket = this.issue('entries');
    try {
      const raw = await this.invoke('reload_vault', { path: vaultPath });
      if (!this.isCurrent(generation)) return [];
      const entries = this.applyEntries(ticket, raw);
      if (this.vaultGone) {
        this.vaultGone = false;
        this.set({ vaultGone: false });
      }
      void this.loadModifiedFiles();
      return entries;
    } catch (error) {
      await this.checkAvailability(generation, 'entries', error);
      return [];
    } finally {
      if (this.isCurrent(generation)) {
        this.reloadCount = Math.max(0, this.reloadCount - 1);
        if (this.state.isReloading !== this.reloadCount > 0) this.set({ isReloading: this.reloadCount > 0 });
      }
    }
  }

  private async reloadList<T, Name extends 'list_vault_folders' | 'list_views'>(command: Name, args: InvokableArgMap[Name], what: string, normalize: (raw: unknown) => T[], field: 'folders' | 'views'): Promise<T[]> {
    const vaultPath = this.path;
    if (vaultPath.trim() === '') return [];
    const generation = this.generation;
    const ticket = this.issue(field);
    try {
      const raw = await this.invoke(command, args);
      if (!this.isCurrent(generation)) return [];
      const next = normalize(raw ?? []);
      if (!this.mayApply(field, ticket)) return next;
      const previous = this.state[field] as readonly T[];
      if (!sameValue(previous, next)) this.set({ [field]: next } as Partial<VaultDataState>);
      return (sameValue(previous, next) ? previous : next) as T[];
    } catch (error) {
      await this.checkAvailability(generation, what, error);
      return [];
    }
  }

  reloadFolders = (): Promise<FolderNode[]> =>
    this.reloadList('list_vault_folders', { path: this.path }, 'folders', normalizeFolderNodes, 'folders');

  reloadViews = (): Promise<SavedView[]> =>
    this.reloadList('list_views', { vaultPath: this.path }, 'views', normalizeSavedViews, 'views');

  private async runLoadModifiedFiles(): Promise<void> {
    const vaultPath = this.path;
    const generation = this.generation;
    if (this.state.modifiedFilesError !== null) this.set({ modifiedFilesError: null });
    if (vaultPath.trim() === '') {
      if (this.state.modifiedFiles.length > 0) this.set({ modifiedFiles: [] });
      return;
    }
    try {
      const raw = await this.invoke('get_modified_files', { vaultPath });
      if (!this.isCurrent(generation)) return;
      const next = normalizeModifiedFiles(raw);
      if (!sameValue(this.state.modifiedFiles, next)) this.set({ modifiedFiles: next });
    } catch (error) {
      if (!this.isCurrent(generation)) return;
      const message = typeof error === 'string' ? error : error instanceof Error && error.message ? error.message : 'Failed to load changes';
      this.set({ modifiedFiles: [], modifiedFilesError: message });
    }
  }

  private issue(list: TicketedList): number {
    this.tickets[list].issued += 1;
    return this.tickets[list].issued;
  }

  private mayApply(list: TicketedList, ticket: number): boolean {
    if (ticket < this.tickets[list].applied) return false;
    this.tickets[list].applied = ticket;
    return true;
  }

  getNoteStatus = (path: string): NoteStatus => noteStatusOf(this.state, path);

  // ---- entry mutations ------------------------------------------------------------------

  addEntry = (raw: VaultEntry | Record<string, unknown>): void => {
    const entry = normalizeVaultEntry(raw, this.path);
    const exists = this.state.entries.some((e) => e.path === entry.path);
    const patch: Partial<VaultDataState> = { newPaths: withPath(this.state.newPaths, entry.path, true) };
    if (!exists) patch.entries = [entry, ...this.state.entries];
    this.set(patch);
  };

  private patchEntry(path: string, patch: Partial<VaultEntry>): void {
    const index = this.state.entries.findIndex((e) => e.path === path);
    if (index < 0) return;
    const old = this.state.entries[index];
    const merged = normalizeVaultEntry({ ...old, ...patch }, this.path);
    if (sameValue(old, merged)) return;
    const entries = this.state.entries.slice();
    entries[index] = merged;
    this.set({ entries });
  }

  /** Merges a patch into the entry (which may move to a new `path`). */
  updateEntry = (path: string, patch: Partial<VaultEntry>): void => this.patchEntry(path, patch);

  replaceEntry = (path: string, patch: Partial<VaultEntry>): void => this.patchEntry(path, patch);

  removeEntry = (path: string): void => this.removeEntries([path]);

  removeEntries = (paths: readonly string[]): void => {
    if (paths.length === 0) return;
    const drop = new Set(paths);
    const entries = this.state.entries.filter((e) => !drop.has(e.path));
    if (entries.length !== this.state.entries.length) this.set({ entries });
  };

  // ---- path sets ------------------------------------------------------------------------

  private changeSet(name: PathSetName, path: string, present: boolean): void {
    const next = withPath(this.state[name], path, present);
    if (next !== this.state[name]) this.set({ [name]: next } as Partial<VaultDataState>);
  }

  private clearSet(name: PathSetName): void {
    if (this.state[name].size > 0) this.set({ [name]: EMPTY_SET } as Partial<VaultDataState>);
  }

  trackNew = (path: string) => this.changeSet('newPaths', path, true);
  untrackNew = (path: string) => this.changeSet('newPaths', path, false);
  clearNew = () => this.clearSet('newPaths');
  isUnsaved = (path: string) => this.state.unsavedPaths.has(path);
  trackUnsaved = (path: string) => this.changeSet('unsavedPaths', path, true);
  clearUnsaved = (path: string) => this.changeSet('unsavedPaths', path, false);
  clearAllUnsaved = () => this.clearSet('unsavedPaths');
  trackPendingSave = (path: string) => this.changeSet('pendingSavePaths', path, true);
  clearPendingSave = (path: string) => this.changeSet('pendingSavePaths', path, false);
  clearAllPendingSaves = () => this.clearSet('pendingSavePaths');
}

function withPath(set: ReadonlySet<string>, path: string, present: boolean): ReadonlySet<string> {
  if (set.has(path) === present) return set;
  const next = new Set(set);
  if (present) next.add(path);
  else next.delete(path);
  return next;
}

/** The window's one store. */
export const vaultData = new VaultDataStore();

export type VaultDataOps = Pick<VaultDataStore,
  | 'reloadVault' | 'reloadFolders' | 'reloadViews' | 'loadModifiedFiles' | 'getNoteStatus'
  | 'addEntry' | 'updateEntry' | 'replaceEntry' | 'removeEntry' | 'removeEntries'
  | 'trackNew' | 'untrackNew' | 'clearNew' | 'isUnsaved' | 'trackUnsaved' | 'clearUnsaved' | 'clearAllUnsaved'
  | 'trackPendingSave' | 'clearPendingSave' | 'clearAllPendingSaves'>;

/** Reads one slice of the store; re-renders only when that slice changes identity. */
export function useVaultDataSelector<T>(selector: (state: VaultDataState) => T, store: VaultDataStore = vaultData): T {
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()), () => selector(store.getState()));
}

/**
 * One note's status, drawn again only when it changes: the note being typed in turning
 * unsaved, then being written, draws its own row and no other.
 */
export function useNoteStatus(path: string, store: VaultDataStore = vaultData): NoteStatus {
  const read = () => store.getNoteStatus(path);
  return useSyncExternalStore(store.subscribe, read, read);
}

/**
 * The App root's binding: opens the window's vault whenever the path changes (an empty
 * path, as in note windows, loads nothing) and hands back the state (but the save-state
 * sets, see `getView`) and the operations.
 */
export function useVaultData(vaultPath: string | null, store: VaultDataStore = vaultData): VaultView & VaultDataOps {
  const path = vaultPath ?? '';
  useEffect(() => {
    void store.openVault(path);
  }, [path, store]);
  const state = useSyncExternalStore(store.subscribe, store.getView, store.getView);
  const ops = useMemo<VaultDataOps>(() => ({
    reloadVault: store.reloadVault,
    reloadFolders: store.reloadFolders,
    reloadViews: store.reloadViews,
    loadModifiedFiles: store.loadModifiedFiles,
    getNoteStatus: store.getNoteStatus,
    addEntry: store.addEntry,
    updateEntry: store.updateEntry,
    replaceEntry: store.replaceEntry,
    removeEntry: store.removeEntry,
    removeEntries: store.removeEntries,
    trackNew: store.trackNew,
    untrackNew: store.untrackNew,
    clearNew: store.clearNew,
    isUnsaved: store.isUnsaved,
    trackUnsaved: store.trackUnsaved,
    clearUnsaved: store.clearUnsaved,
    clearAllUnsaved: store.clearAllUnsaved,
    trackPendingSave: store.trackPendingSave,
    clearPendingSave: store.clearPendingSave,
    clearAllPendingSaves: store.clearAllPendingSaves,
  }), [store]);
  return useMemo(() => ({ ...state, ...ops }), [state, ops]);
}
