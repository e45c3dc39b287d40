// Pulls the open vault from its remote: on a schedule, on window focus, on demand, and
// pull-then-push after a rejected push. The backend has no timer of its own, so every
// pull starts here. One run at a time: a trigger during a run is dropped, not queued.
import { Observable } from './observable';
import { captureEvent } from '../shell/telemetry';
import {
  fileLabel, toLastCommitInfo, toPullResult, toPushResult, toRemoteStatus, toStringList,
  type GitRemoteStatus, type Invoke, type LastCommitInfo, type SyncStatus,
} from './types';

export const FOCUS_PULL_MIN_GAP_MS = 30_000;
export const DEFAULT_PULL_INTERVAL_MS = 300_000;

export interface SyncEngineState {
  syncStatus: SyncStatus;
  lastSyncTime: number | null;
  conflictFiles: readonly string[];
  lastCommitInfo: LastCommitInfo | null;
  remoteStatus: GitRemoteStatus | null;
}

export interface SyncEngineDeps {
  invoke: Invoke;
  now?: () => number;
  onVaultUpdated(updatedFiles: string[]): Promise<unknown> | unknown;
  onSyncUpdated?(): Promise<unknown> | unknown;
  onConflict(files: readonly string[]): void;
  onToast(text: string): void;
  /**
   * Writes the editor's pending text before a pull touches the files; false stops the
   * pull (the caller has shown why). A pull over an unsaved note would be overwritten by
   * the next save.
   */
  beforePull?(): Promise<boolean>;
}

export interface SyncEngineConfig {
  enabled: boolean;
  vaultPath: string | null;
  intervalMinutes: number | null | undefined;
}

/** The pull period: the setting in minutes, five minutes when it is unset or 0. */
export function pullIntervalMs(minutes: number | null | undefined): number {
  const ms = typeof minutes === 'number' && Number.isFinite(minutes) ? minutes * 60_000 : 0;
  return ms > 0 ? ms : DEFAULT_PULL_INTERVAL_MS;
}

/** "Conflict in a.md, b.md — click to resolve". */
export function conflictToastText(files: readonly string[]): string {
  return `Conflict in ${files.map(fileLabel).join(', ')} — click to resolve`;
}

const INITIAL: SyncEngineState = { syncStatus: 'idle', lastSyncTime: null, conflictFiles: [], lastCommitInfo: null, remoteStatus: null };

export class SyncEngine extends Observable<SyncEngineState> {
  private config: SyncEngineConfig = { enabled: false, vaultPath: null, intervalMinutes: null };
  private syncing = false;
  private paused = false;
  private lastFocusPull = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;

  constructor(private deps: SyncEngineDeps) {
    super(INITIAL);
    this.now = deps.now ?? Date.now;
  }

  setDeps(deps: SyncEngineDeps): void {
    this.deps = deps;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  /**
   * Applies the App root's inputs. Becoming enabled (or a new vault while enabled) checks
   * for conflicts first and pulls only when there are none; the timer restarts whenever
   * one of the inputs changes.
   */
  configure(next: SyncEngineConfig): void {
    const prev = this.config;
    this.config = next;
    const vaultChanged = prev.vaultPath !== next.vaultPath;
    if (vaultChanged && prev.vaultPath !== null) {
      // Another vault's conflicts and rejected push say nothing about this one.
      const status = this.getState().syncStatus === 'conflict' || this.getState().syncStatus === 'pull_required' ? 'idle' : this.getState().syncStatus;
      this.set({ conflictFiles: [], syncStatus: status, remoteStatus: null, lastCommitInfo: null });
    }
    const becameEnabled = next.enabled && !!next.vaultPath && (!prev.enabled || vaultChanged || !prev.vaultPath);
    if (vaultChanged || prev.enabled !== next.enabled || pullIntervalMs(prev.intervalMinutes) !== pullIntervalMs(next.intervalMinutes)) {
      this.restartTimer();
    }
    if (becameEnabled) void this.start();
  }

  private active(): boolean {
    return this.config.enabled && !!this.config.vaultPath;
  }

  private restartTimer(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    if (!this.active()) return;
    this.timer = setInterval(() => void this.performPull(), pullIntervalMs(this.config.intervalMinutes));
  }

  dispose(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    this.config = { ...this.config, enabled: false };
  }

  private async start(): Promise<void> {
    void this.refreshRemoteStatus();
    if ((await this.checkConflicts()) === 'not found') await this.performPull();
  }

  /** Whether an answer still belongs to the vault that asked. */
  private stillOn(vaultPath: string): boolean {
    return this.config.vaultPath === vaultPath;
  }

  async checkConflicts(): Promise<'found' | 'not found'> {
    const vaultPath = this.config.vaultPath;
    if (!vaultPath) return 'not found';
    try {
      const files = toStringList(await this.deps.invoke('get_conflict_files', { vaultPath }));
      if (files.length === 0 || !this.stillOn(vaultPath)) return 'not found';
      this.set({ syncStatus: 'conflict', conflictFiles: files });
      this.deps.onConflict(files);
      return 'found';
    } catch {
      return 'not found';
    }
  }

  private async guarded(honourPause: boolean, task: (vaultPath: string) => Promise<void>): Promise<void> {
    const vaultPath = this.config.vaultPath;
    if (!this.active() || !vaultPath || this.syncing || (honourPause && this.paused)) return;
    this.syncing = true;
    this.set({ syncStatus: 'syncing' });
    try {
      if (this.deps.beforePull && !(await this.deps.beforePull())) {
        this.set({ syncStatus: 'idle' });
        return;
      }
      await task(vaultPath);
    } catch (error) {
      console.warn('[git] Sync failed:', error);
      this.set({ syncStatus: 'error', lastSyncTime: this.now() });
    } finally {
      this.syncing = false;
    }
  }

  private async pull(vaultPath: string) {
    const result = toPullResult(await this.deps.invoke('git_pull', { vaultPath }));
    this.set({ lastSyncTime: this.now() });
    await this.refreshLastCommit(vaultPath);
    return result;
  }

  private async refreshLastCommit(vaultPath: string): Promise<void> {
    try {
      const info = toLastCommitInfo(await this.deps.invoke('get_last_commit_info', { vaultPath }));
      if (this.stillOn(vaultPath)) this.set({ lastCommitInfo: info });
    } catch (error) {
      console.warn('[git] Failed to read the last commit:', error);
    }
  }

  async refreshRemoteStatus(): Promise<void> {
    const vaultPath = this.config.vaultPath;
    if (!vaultPath) return;
    try {
      const status = toRemoteStatus(await this.deps.invoke('git_remote_status', { vaultPath }));
      if (status && this.stillOn(vaultPath)) this.set({ remoteStatus: status });
    } catch {
      // The last known status stays.
    }
  }

  private conflicted(files: string[]): void {
    this.set({ syncStatus: 'conflict', conflictFiles: files });
    this.deps.onConflict(files);
  }

  /** The automatic pull: timer, focus, start-up and `triggerSync`. */
  performPull(): Promise<void> {
    return this.guarded(true, async (vaultPath) => {
      const result = await this.pull(vaultPath);
      if (!this.stillOn(vaultPath)) return;
      if (result.status === 'updated') {
        this.set({ syncStatus: 'idle', conflictFiles: [] });
        await this.deps.onVaultUpdated(result.updatedFiles);
        await this.deps.onSyncUpdated?.();
        this.deps.onToast(`Pulled ${result.updatedFiles.length} update(s) from remote`);
      } else if (result.status === 'conflict') {
        this.conflicted(result.conflictFiles);
      } else if (result.status === 'error') {
        if ((await this.checkConflicts()) === 'not found') this.set({ syncStatus: 'error' });
      } else {
        this.set({ syncStatus: 'idle', conflictFiles: [] });
      }
      await this.refreshRemoteStatus();
    });
  }

  /** The user's pull-then-push after a rejected push; runs even while paused. */
  pullAndPush(): Promise<void> {
    return this.guarded(false, async (vaultPath) => {
      const result = await this.pull(vaultPath);
      if (!this.stillOn(vaultPath)) return;
      if (result.status === 'conflict') {
        this.conflicted(result.conflictFiles);
        return;
      }
      if (result.status === 'error') {
        if ((await this.checkConflicts()) === 'not found') {
          this.set({ syncStatus: 'error' });
          this.deps.onToast(`Pull failed: ${result.message}`);
        }
        return;
      }
      if (result.status === 'updated') {
        await this.deps.onVaultUpdated(result.updatedFiles);
        await this.deps.onSyncUpdated?.();
      }
      if (result.status === 'no_remote') {
        this.set({ syncStatus: 'idle', conflictFiles: [] });
        await this.refreshRemoteStatus();
        return;
      }
      const push = toPushResult(await this.deps.invoke('git_push', { vaultPath }));
      if (push.status === 'ok') {
        this.set({ syncStatus: 'idle', conflictFiles: [] });
        this.deps.onToast('Pulled and pushed successfully');
      } else if (push.status === 'no_remote') {
        this.set({ syncStatus: 'idle', conflictFiles: [] });
      } else if (push.status === 'rejected') {
        this.set({ syncStatus: 'pull_required' });
        this.deps.onToast('Push still rejected after pull — try again');
      } else {
        this.set({ syncStatus: 'error' });
        this.deps.onToast(push.message);
      }
      await this.refreshRemoteStatus();
    });
  }

  /** A window "focus": a pull unless the last focus pull started under 30 s ago. */
  handleFocus(): void {
    if (!this.active()) return;
    const now = this.now();
    if (this.lastFocusPull !== 0 && now - this.lastFocusPull < FOCUS_PULL_MIN_GAP_MS) return;
    this.lastFocusPull = now;
    void this.performPull();
  }

  triggerSync(): void {
    if (!this.active() || this.paused) return;
    captureEvent('sync_triggered');
    void this.performPull();
  }

  pausePull(): void {
    this.paused = true;
  }

  resumePull(): void {
    this.paused = false;
  }

  handlePushRejected(): void {
    this.set({ syncStatus: 'pull_required' });
  }

  /** The conflicts are settled (resolver or banner): the status leaves "conflict". */
  clearConflicts(): void {
    this.set({ conflictFiles: [], syncStatus: this.getState().syncStatus === 'conflict' ? 'idle' : this.getState().syncStatus });
  }
}
