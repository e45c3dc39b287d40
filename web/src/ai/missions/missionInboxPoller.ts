// Polls the relay inbox while a vault is open in the main window: at once, then every
// interval. One poll at a time: a tick that finds a poll running is skipped, and a new
// vault's first poll waits for the running one to end. Three failures in a row (other than
// a vault folder that is gone or no relay account yet) are toasted once and kept in a
// state the status bar can show; a success clears it.
import { errorText, invokeCommand, isNativeHost } from '../../shell/backend';

export const POLL_INTERVAL_MS = 30_000;
export const FAILURES_BEFORE_NOTICE = 3;

export interface PollCounts {
  ingested: number;
  cycleUpdates: number;
  cycleOpened: number;
}

export interface RelayInboxState {
  isPolling: boolean;
  lastPollAt: number | null;
  ingestedSinceMount: number;
  /** Consecutive failures that count (missing folder and no relay account do not). */
  failures: number;
  /** Set once the failures reached the notice threshold, until a success. */
  failingError: string | null;
}

export interface PollerCallbacks {
  poll(vaultPath: string): Promise<unknown | null>;
  onMissionsIngested(count: number): void;
  onMissionCycleActivity(count: number): void;
  onFailureNotice(error: string): void;
  onStateChange?(state: RelayInboxState): void;
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function pollCounts(raw: unknown): PollCounts {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  return { ingested: count(r.ingested), cycleUpdates: count(r.cycleUpdates), cycleOpened: count(r.cycleOpened) };
}

const ignoredFailure = (message: string) => message.includes('Vault path does not exist') || message.includes('A2A not configured');

export class MissionInboxPoller {
  private vaultPath: string | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private running = false;
  private firstPollWaiting = false;
  private state: RelayInboxState = { isPolling: false, lastPollAt: null, ingestedSinceMount: 0, failures: 0, failingError: null };

  constructor(private readonly callbacks: () => PollerCallbacks, private readonly intervalMs = POLL_INTERVAL_MS) {}

  getState(): RelayInboxState {
    return this.state;
  }

  /** Opens polling for this vault (null stops it); the first poll runs as soon as it can. */
  setVault(vaultPath: string | null): void {
    this.stopTimer();
    this.vaultPath = vaultPath;
    this.firstPollWaiting = false;
    if (!vaultPath) return;
    this.timer = setInterval(() => void this.tick(), this.intervalMs);
    if (this.running) this.firstPollWaiting = true;
    else void this.tick();
  }

  stop(): void {
    this.setVault(null);
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private update(patch: Partial<RelayInboxState>): void {
    this.state = { ...this.state, ...patch };
    this.callbacks().onStateChange?.(this.state);
  }

  private async tick(): Promise<void> {
    const vaultPath = this.vaultPath;
    if (!vaultPath || this.running) return;
    this.running = true;
    this.update({ isPolling: true });
    try {
      const answer = await this.callbacks().poll(vaultPath);
      if (answer !== null) this.succeeded(answer);
    } catch (error) {
      this.failed(errorText(error));
    } finally {
      this.running = false;
      this.update({ isPolling: false });
      if (this.firstPollWaiting) {
        this.firstPollWaiting = false;
        void this.tick();
      }
    }
  }

  private succeeded(answer: unknown): void {
    const counts = pollCounts(answer);
    const cb = this.callbacks();
    this.update({
      lastPollAt: Date.now(),
      failures: 0,
      failingError: null,
      ingestedSinceMount: this.state.ingestedSinceMount + Math.max(0, counts.ingested),
    });
    if (counts.ingested > 0) cb.onMissionsIngested(counts.ingested);
    const activity = counts.cycleUpdates + counts.cycleOpened;
    if (activity > 0) cb.onMissionCycleActivity(activity);
  }

  private failed(message: string): void {
    if (ignoredFailure(message)) {
      if (message.includes('Vault path does not exist')) console.debug('[missions] inbox poll skipped:', message);
      else console.debug('[missions] relay not configured:', message);
      return;
    }
    console.error('[missions] inbox poll failed:', message);
    const failures = this.state.failures + 1;
    const reached = failures === FAILURES_BEFORE_NOTICE;
    this.update({ failures, failingError: failures >= FAILURES_BEFORE_NOTICE ? message : null });
    if (reached) this.callbacks().onFailureNotice(message);
  }
}

/** The backend poll; in browser mode only a test's handler answers. */
export async function pollRelayInbox(vaultPath: string): Promise<unknown | null> {
  if (!isNativeHost() && typeof window.__mockHandlers?.a2a_poll_inbox !== 'function') return null;
  return invokeCommand('a2a_poll_inbox', { vaultPath });
}
