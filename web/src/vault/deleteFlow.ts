// Permanent deletion of notes: the confirmation, the removal from the lists at once, the
// backend call, the outcome and the pending count the progress notice shows. The rules are
// headless; `useDeleteFlow` binds them to the window.
import type { Invoke } from '../shell/backend';
import { useState, useSyncExternalStore } from 'react';
import { errorText } from '../shell/backend';
import type { TranslationParams } from '../i18n/translate';

export interface DeleteConfirmation {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm(): void;
}

export interface DeleteFlowState {
  confirm: DeleteConfirmation | null;
  pendingCount: number;
}

export interface DeleteFlowDeps {
  invoke: Invoke;
  /** The desktop app deletes off the main thread; the browser backend has only the plain call. */
  native: boolean;
  translate(key: string, params?: TranslationParams): string;
  toast(text: string): void;
  capture(event: string): void;
  /** Whether the recovery hint holds for the note: the vault has git and the file is committed. */
  isRecoverable(path: string): Promise<boolean>;
  /**
   * Drops the notes' pending text; resolves, when no write for them is running, with the
   * way to put it back for notes that were not deleted.
   */
  forgetPendingText(paths: readonly string[]): Promise<(kept: readonly string[]) => void>;
  /** The note leaves the view: its tab closes when it is the active one. */
  onDeselectNote(path: string): void;
  removeEntries(paths: readonly string[]): void;
  reloadVault(): Promise<unknown>;
  loadModifiedFiles(): Promise<unknown>;
}

export class DeleteFlow {
  private state: DeleteFlowState = { confirm: null, pendingCount: 0 };
  private listeners = new Set<() => void>();

  constructor(private deps: DeleteFlowDeps) {}

  setDeps(deps: DeleteFlowDeps): void {
    this.deps = deps;
  }

  getState = (): DeleteFlowState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private apply(patch: Partial<DeleteFlowState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  setConfirmDelete = (confirm: DeleteConfirmation | null): void => this.apply({ confirm });

  /** The confirm action of the dialog shown now, run at most once. */
  confirmDelete = (): void => {
    const confirm = this.state.confirm;
    if (!confirm) return;
    this.apply({ confirm: null });
    confirm.onConfirm();
  };

  private ask(title: string, message: string, run: () => void): void {
    const t = this.deps.translate;
    this.apply({ confirm: { title, message, confirmLabel: t('deleteDialog.confirmLabel'), cancelLabel: t('common.cancel'), onConfirm: run } });
  }

  handleDeleteNote = async (path: string): Promise<void> => {
    const t = this.deps.translate;
    const recoverable = await this.deps.isRecoverable(path).catch(() => false);
    this.ask(t('deleteDialog.note.titleSingle'), t(recoverable ? 'deleteDialog.note.messageSingle' : 'deleteDialog.note.messageBulkOne'), () => {
      void this.deleteNoteFromDisk(path);
    });
  };

  handleBulkDeletePermanently = (paths: readonly string[]): void => {
    const t = this.deps.translate;
    const count = paths.length;
    const list = [...paths];
    this.ask(
      count === 1 ? t('deleteDialog.note.titleBulkOne') : t('deleteDialog.note.titleBulk', { count }),
      count === 1 ? t('deleteDialog.note.messageBulkOne') : t('deleteDialog.note.messageBulk', { count }),
      () => void this.deleteNotesFromDisk(list),
    );
  };

  deleteNoteFromDisk = async (path: string): Promise<boolean> => (await this.deleteNotesFromDisk([path])) === 1;

  /** Deletes the notes → how many the backend deleted. */
  deleteNotesFromDisk = async (paths: readonly string[]): Promise<number> => {
    const n = paths.length;
    if (n === 0) return 0;
    const { translate: t, toast } = this.deps;
    this.apply({ pendingCount: this.state.pendingCount + n });
    toast(n === 1 ? t('deleteToast.progressSingle') : t('deleteToast.progressBulk', { count: n }));
    const reloadBoth = () => Promise.all([this.deps.reloadVault().catch(() => undefined), this.deps.loadModifiedFiles().catch(() => undefined)]);
    try {
      // Text typed just before must never land after the deletion and bring the file back.
      const settled = this.deps.forgetPendingText(paths);
      // The notes leave the view in one update: their tabs close in the same render that
      // drops their rows. The entry list is a store React renders at once whatever the
      // priority, so a transition would only hold back the tabs, and the closing editor would
      // first re-render against the new list.
      for (const path of paths) this.deps.onDeselectNote(path);
      this.deps.removeEntries(paths);
      const restore = await settled;
      let deleted: number;
      try {
        const answer = await this.deps.invoke(this.deps.native ? 'batch_delete_notes_async' : 'batch_delete_notes', { paths: [...paths] });
        const gone = new Set(Array.isArray(answer) ? answer.filter((p): p is string => typeof p === 'string') : []);
        deleted = gone.size;
        if (deleted !== n) restore(paths.filter((path) => !gone.has(path)));
      } catch (error) {
        restore(paths);
        await reloadBoth();
        toast(n === 1 ? t('deleteToast.failureSingle', { error: errorText(error) }) : t('deleteToast.failureBulk', { count: n, error: errorText(error) }));
        return 0;
      }
      if (deleted > 0) this.deps.capture('note_deleted');
      if (deleted !== n) {
        await reloadBoth();
        toast(deleted === 0
          ? t('deleteToast.partialAllFailed', { count: n })
          : t('deleteToast.partial', { deletedCount: deleted, requestedCount: n }));
        return deleted;
      }
      await this.deps.loadModifiedFiles().catch(() => undefined);
      toast(n === 1 ? t('deleteToast.successSingle') : t('deleteToast.successBulk', { count: n }));
      return deleted;
    } finally {
      this.apply({ pendingCount: Math.max(0, this.state.pendingCount - n) });
    }
  };
}

/** A file git has committed before: not new to the index nor unknown to it. */
export function isCommittedStatus(status: string | undefined): boolean {
  return status !== 'untracked' && status !== 'added';
}

/** The window's delete flow: one instance, its inputs refreshed on every render. */
export function useDeleteFlow(deps: DeleteFlowDeps): { flow: DeleteFlow; state: DeleteFlowState } {
  const [flow] = useState(() => new DeleteFlow(deps));
  flow.setDeps(deps);
  const state = useSyncExternalStore(flow.subscribe, flow.getState);
  return { flow, state };
}
