// Writing the vault's history: the commit dialog's commit (and push), and the automatic
// checkpoint. One in-flight mark guards both, so a checkpoint never overlaps a manual
// commit. `git_commit` stages everything, so neither path commits while files are
// unmerged: the conflict markers would be committed and pushed.
import { Observable } from './observable';
import { errorText } from '../shell/backend';
import { captureEvent } from '../shell/telemetry';
import type { ModifiedFile } from '../vault/types';
import { fileLabel, toPushResult, type GitPushResult, type GitRemoteStatus, type Invoke } from './types';
import { conflictFilesOf } from './conflictResolver';

export type CommitMode = 'push' | 'local';

export const LOCAL_ONLY_OUTCOME: GitPushResult = { status: 'local_only', message: 'Committed locally (no remote configured)' };
export const COMMIT_RUNNING_TEXT = 'A commit is already running';

export function commitModeOf(remote: GitRemoteStatus | null): CommitMode {
  return remote && !remote.hasRemote ? 'local' : 'push';
}

export function commitOutcomeText(outcome: GitPushResult): string {
  if (outcome.status === 'ok') return 'Committed and pushed';
  if (outcome.status === 'local_only') return outcome.message;
  if (outcome.status === 'rejected') return 'Committed, but push rejected — remote has new commits. Pull first.';
  return outcome.message;
}

export function pushOnlyText(outcome: GitPushResult): string {
  if (outcome.status === 'ok') return 'Pushed committed changes';
  if (outcome.status === 'rejected') return 'Push rejected — remote has new commits. Pull first.';
  return outcome.message;
}

type Changed = Pick<ModifiedFile, 'relativePath' | 'status'>;

const stem = (path: string) => fileLabel(path).replace(/\.md$/, '');

/** The dialog's suggestion: "Update a, img.png", "Add 4 notes". */
export function suggestCommitMessage(files: readonly Changed[]): string {
  if (files.length === 0) return '';
  const statuses = new Set(files.map((f) => f.status));
  const only = statuses.size === 1 ? files[0].status : null;
  const verb = only === 'added' || only === 'untracked' ? 'Add' : only === 'deleted' ? 'Delete' : only === 'renamed' ? 'Rename' : 'Update';
  if (files.length <= 3) return `${verb} ${files.map((f) => stem(f.relativePath)).join(', ')}`;
  return `${verb} ${files.length} notes`;
}

/** The checkpoint's message: empty when nothing changed. */
export function checkpointMessage(files: readonly Changed[]): string {
  const n = files.length;
  if (n === 0) return '';
  const notes = files.every((f) => f.relativePath.toLowerCase().endsWith('.md'));
  const noun = notes ? 'note' : 'file';
  return `Updated ${n} ${noun}${n === 1 ? '' : 's'}`;
}

export interface CommitFlowState {
  showCommitDialog: boolean;
  commitMode: CommitMode;
  suggestedMessage: string;
  fileCount: number;
  /** Shown inside the open dialog (a commit already running). */
  dialogError: string | null;
}

export interface CommitFlowDeps {
  invoke: Invoke;
  vaultPath(): string | null;
  /** Writes every pending note text; rejects when a write fails. */
  savePending(): Promise<unknown>;
  loadModifiedFiles(): Promise<unknown>;
  modifiedFiles(): readonly Changed[];
  resolveRemoteStatus(): Promise<GitRemoteStatus | null>;
  toast(text: string): void;
  onPushRejected(): void;
  /** Unmerged files block a commit: the dialog path opens the resolver. */
  onConflicts(files: readonly string[]): void;
}

const CLOSED: CommitFlowState = { showCommitDialog: false, commitMode: 'push', suggestedMessage: '', fileCount: 0, dialogError: null };

export class CommitFlow extends Observable<CommitFlowState> {
  private inFlight = false;

  constructor(private deps: CommitFlowDeps) {
    super(CLOSED);
  }

  setDeps(deps: CommitFlowDeps): void {
    this.deps = deps;
  }

  get checkpointInFlight(): boolean {
    return this.inFlight;
  }

  /** Unmerged files → true after handing them on (the commit must not run). */
  private async blockedByConflicts(vaultPath: string): Promise<string[] | null> {
    const files = await conflictFilesOf(this.deps.invoke, vaultPath);
    return files && files.length > 0 ? files : null;
  }

  async openCommitDialog(): Promise<void> {
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath) return;
    try {
      await this.deps.savePending();
    } catch (error) {
      this.deps.toast(`Commit failed: ${errorText(error)}`);
      return;
    }
    const conflicts = await this.blockedByConflicts(vaultPath);
    if (conflicts) {
      this.deps.onConflicts(conflicts);
      return;
    }
    await this.deps.loadModifiedFiles().catch((error) => console.warn('[git] Failed to load changes:', error));
    const remote = await this.deps.resolveRemoteStatus();
    const files = this.deps.modifiedFiles();
    this.set({ showCommitDialog: true, commitMode: commitModeOf(remote), suggestedMessage: suggestCommitMessage(files), fileCount: files.length, dialogError: null });
  }

  closeCommitDialog(): void {
    this.set({ showCommitDialog: false, dialogError: null });
  }

  private async commit(vaultPath: string, message: string, mode: CommitMode): Promise<GitPushResult> {
    await this.deps.invoke('git_commit', { vaultPath, message });
    if (mode === 'local') return LOCAL_ONLY_OUTCOME;
    return toPushResult(await this.deps.invoke('git_push', { vaultPath }));
  }

  private async afterCommit(text: string, status: string): Promise<void> {
    this.deps.toast(text);
    if (status === 'rejected') this.deps.onPushRejected();
    await Promise.all([
      this.deps.loadModifiedFiles().catch((error) => console.warn('[git] Failed to load changes:', error)),
      this.deps.resolveRemoteStatus(),
    ]);
  }

  /** The dialog's commit with the trimmed message. */
  async handleCommitPush(rawMessage: string): Promise<void> {
    const message = rawMessage.trim();
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath || message === '') return;
    // A second request while one runs keeps the dialog (and the message) where it is.
    if (this.inFlight) {
      this.set({ dialogError: COMMIT_RUNNING_TEXT });
      return;
    }
    this.set({ showCommitDialog: false, dialogError: null });
    this.inFlight = true;
    try {
      await this.deps.savePending();
      const conflicts = await this.blockedByConflicts(vaultPath);
      if (conflicts) {
        this.deps.onConflicts(conflicts);
        return;
      }
      const remote = await this.deps.resolveRemoteStatus();
      const outcome = await this.commit(vaultPath, message, commitModeOf(remote));
      captureEvent('commit_made');
      await this.afterCommit(commitOutcomeText(outcome), outcome.status);
    } catch (error) {
      this.deps.toast(`Commit failed: ${errorText(error)}`);
    } finally {
      this.inFlight = false;
    }
  }

  /** The automatic checkpoint → whether a commit or push was made (or it ended as done). */
  async runAutomaticCheckpoint({ savePendingBeforeCommit }: { savePendingBeforeCommit: boolean }): Promise<boolean> {
    const vaultPath = this.deps.vaultPath();
    if (!vaultPath || this.inFlight) return false;
    this.inFlight = true;
    try {
      if (savePendingBeforeCommit) await this.deps.savePending();
      const conflicts = await this.blockedByConflicts(vaultPath);
      if (conflicts) {
        // Counted as fired: the next try waits for new activity instead of every second.
        console.warn('[git] Checkpoint skipped: unresolved conflicts in', conflicts.join(', '));
        return true;
      }
      const remote = await this.deps.resolveRemoteStatus();
      const files = await this.fetchModified(vaultPath);
      const message = checkpointMessage(files);
      let text: string;
      let status: string;
      if (message !== '') {
        const outcome = await this.commit(vaultPath, message, commitModeOf(remote));
        captureEvent('commit_made');
        text = commitOutcomeText(outcome);
        status = outcome.status;
      } else if (remote?.hasRemote && remote.ahead > 0) {
        const outcome = toPushResult(await this.deps.invoke('git_push', { vaultPath }));
        text = pushOnlyText(outcome);
        status = outcome.status;
      } else {
        this.deps.toast(remote && !remote.hasRemote ? 'Nothing to commit' : 'Nothing to commit or push');
        return false;
      }
      await this.afterCommit(text, status);
      return true;
    } catch (error) {
      console.warn('[git] Checkpoint failed:', error);
      this.deps.toast(`Commit failed: ${errorText(error)}`);
      return false;
    } finally {
      this.inFlight = false;
    }
  }

  private async fetchModified(vaultPath: string): Promise<Changed[]> {
    const list = await this.deps.invoke('get_modified_files', { vaultPath });
    if (!Array.isArray(list)) return [];
    return list.map((f) => ({ relativePath: String((f as Changed).relativePath ?? ''), status: String((f as Changed).status ?? '') }));
  }
}
