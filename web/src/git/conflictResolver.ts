// Settling merge conflicts file by file, then concluding the merge. A file kept on one
// side is staged by the backend; a file edited by hand is not, so a merge with manual
// rows is concluded with a commit of everything, and only once no conflict marker is
// left in those files (a rebase cannot take a manual edit: it asks for a side).
import { Observable } from './observable';
import { errorText } from '../shell/backend';
import { fileLabel, toStringList, type Invoke } from './types';

export type ConflictResolution = 'ours' | 'theirs' | 'manual';

export interface ConflictFileState {
  file: string;
  resolution: ConflictResolution | null;
  resolving: boolean;
}

export interface ConflictResolverState {
  fileStates: readonly ConflictFileState[];
  committing: boolean;
  error: string | null;
}

export const MERGE_COMMIT_MESSAGE = 'Resolve merge conflicts';

const BINARY = /\.(png|jpe?g|gif|webp|ico|pdf|zip|tar|gz|mp3|mp4|wav|ogg|woff2?|ttf|otf|eot)$/i;

/** Whether "Open in editor" is offered: not for images, archives, media and fonts. */
export function canOpenInEditor(file: string): boolean {
  return !BINARY.test(file);
}

/** Whether a text still holds a merge's conflict markers. */
export function hasConflictMarkers(text: string): boolean {
  return /^(<{7}|>{7})/m.test(text);
}

export function allResolved(files: readonly ConflictFileState[]): boolean {
  return files.length > 0 && files.every((f) => f.resolution !== null);
}

export interface ConflictResolverDeps {
  invoke: Invoke;
  vaultPath(): string | null;
  /** Writes every pending note text; rejects when a write fails. */
  savePending(): Promise<unknown>;
  /** A file kept on one side: its unsaved text is dropped and its tab re-reads the file. */
  onSideChosen?(file: string): Promise<unknown> | unknown;
  /** Opens the file in the editor (answers true) or hands it to the system. */
  openFile(file: string): Promise<boolean> | boolean;
  /** The merge is concluded: close, resume pulls, reload, pull, toast. */
  onCommitted(): Promise<unknown> | unknown;
}

const EMPTY: ConflictResolverState = { fileStates: [], committing: false, error: null };

export class ConflictResolver extends Observable<ConflictResolverState> {

  constructor(private deps: ConflictResolverDeps) {
    super(EMPTY);
  }

  setDeps(deps: ConflictResolverDeps): void {
    this.deps = deps;
  }

  private patchRow(file: string, patch: Partial<ConflictFileState>): void {
    this.set({ fileStates: this.getState().fileStates.map((row) => (row.file === file ? { ...row, ...patch } : row)) });
  }

  /**
   * Fresh rows for the files. A file opened in the editor from an earlier round keeps its
   * "manual" mark: opening it closed the dialog, and the user comes back to conclude.
   */
  initFiles(files: readonly string[]): void {
    const manual = new Set(this.getState().fileStates.filter((row) => row.resolution === 'manual').map((row) => row.file));
    this.set({
      fileStates: files.map((file) => ({ file, resolution: manual.has(file) ? 'manual' : null, resolving: false })),
      committing: false,
      error: null,
    });
  }

  async resolveFile(file: string, strategy: 'ours' | 'theirs'): Promise<void> {
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath) return;
    this.patchRow(file, { resolving: true });
    this.set({ error: null });
    try {
      await this.deps.invoke('git_resolve_conflict', { vaultPath, file, strategy });
      this.patchRow(file, { resolution: strategy, resolving: false });
      await this.deps.onSideChosen?.(file);
    } catch (error) {
      this.patchRow(file, { resolving: false });
      this.set({ error: `Failed to resolve ${file}: ${errorText(error)}` });
    }
  }

  async openInEditor(file: string): Promise<void> {
    this.patchRow(file, { resolution: 'manual' });
    await this.deps.openFile(file);
  }

  /** Concludes the merge → whether it was committed. */
  async commitResolution(): Promise<boolean> {
    const { fileStates, committing } = this.getState();
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath || committing || !allResolved(fileStates)) return false;
    this.set({ committing: true, error: null });
    try {
      const manual = fileStates.filter((row) => row.resolution === 'manual').map((row) => row.file);
      if (manual.length === 0) {
        await this.deps.invoke('git_commit_conflict_resolution', { vaultPath });
      } else {
        const refusal = await this.concludeManual(vaultPath, manual);
        if (refusal) {
          this.set({ error: refusal });
          return false;
        }
      }
      this.set({ committing: false });
      await this.deps.onCommitted();
      return true;
    } catch (error) {
      this.set({ error: `Commit failed: ${errorText(error)}` });
      return false;
    } finally {
      this.set({ committing: false });
    }
  }

  /** A merge with hand-edited files → null once committed, else the reason it was not. */
  private async concludeManual(vaultPath: string, manual: readonly string[]): Promise<string | null> {
    const mode = await this.deps.invoke('get_conflict_mode', { vaultPath });
    const names = manual.map(fileLabel).join(', ');
    if (mode === 'rebase') return `A rebase cannot continue with a manual edit: choose Keep mine or Keep theirs for ${names}`;
    await this.deps.savePending();
    const unresolved: string[] = [];
    for (const file of manual) {
      try {
        const text = await this.deps.invoke('get_note_content', { path: `${vaultPath.replace(/\/+$/, '')}/${file}` });
        if (typeof text !== 'string' || hasConflictMarkers(text)) unresolved.push(file);
      } catch {
        unresolved.push(file);
      }
    }
    if (unresolved.length > 0) return `Conflict markers remain in ${unresolved.map(fileLabel).join(', ')}`;
    await this.deps.invoke('git_commit', { vaultPath, message: MERGE_COMMIT_MESSAGE });
    return null;
  }
}

/** The files still unmerged, or null when the backend could not say. */
export async function conflictFilesOf(invoke: Invoke, vaultPath: string): Promise<string[] | null> {
  try {
    return toStringList(await invoke('get_conflict_files', { vaultPath }));
  } catch {
    return null;
  }
}
