// When an automatic checkpoint is due: after a quiet spell in the window ("idle") or a
// shorter one once the window is left ("inactive"). Each trigger fires once per activity
// period while its checkpoint succeeds. The checks run outside React state, so an idle
// window re-renders nothing while the timer ticks.

export type CheckpointTrigger = 'idle' | 'inactive';
export const CHECK_INTERVAL_MS = 1_000;
export const DEFAULT_IDLE_SECONDS = 90;
export const DEFAULT_INACTIVE_SECONDS = 30;

export interface AutoCommitInputs {
  enabled: boolean;
  idleThresholdSeconds: number;
  inactiveThresholdSeconds: number;
  isGitVault: boolean;
  hasPendingChanges: boolean;
  hasUnsavedChanges: boolean;
  /** Unmerged files: no checkpoint until they are resolved. */
  blocked?: boolean;
}

export interface AutoCommitDeps {
  inputs(): AutoCommitInputs;
  onCheckpoint(trigger: CheckpointTrigger): Promise<boolean>;
  now?(): number;
  /** Visible and focused. */
  windowActive?(): boolean;
}

export function thresholdSeconds(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

const defaultWindowActive = () => typeof document !== 'undefined' && document.visibilityState === 'visible' && document.hasFocus();

export class AutoCommitTimer {
  private lastActivity: number;
  private fired: Record<CheckpointTrigger, number | null> = { idle: null, inactive: null };
  private active: boolean;
  private interval: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;
  private readonly windowActive: () => boolean;

  constructor(private readonly deps: AutoCommitDeps) {
    this.now = deps.now ?? Date.now;
    this.windowActive = deps.windowActive ?? defaultWindowActive;
    this.lastActivity = this.now();
    this.active = this.windowActive();
  }

  /** Starts or stops the 1 s checks as the enabled input says. */
  sync(): void {
    const enabled = this.deps.inputs().enabled;
    if (enabled && !this.interval) this.interval = setInterval(() => void this.check(), CHECK_INTERVAL_MS);
    else if (!enabled && this.interval) this.stop();
  }

  stop(): void {
    if (this.interval) clearInterval(this.interval);
    this.interval = null;
  }

  recordActivity(): void {
    this.lastActivity = this.now();
    this.fired = { idle: null, inactive: null };
  }

  /** Focus, blur and visibility changes: a flip checks the new state's trigger at once. */
  handleWindowStateChange(): void {
    const active = this.windowActive();
    if (active === this.active) return;
    this.active = active;
    if (active) this.fired.inactive = null;
    else this.fired.idle = null;
    void this.check();
  }

  async check(): Promise<void> {
    const trigger: CheckpointTrigger = this.active ? 'idle' : 'inactive';
    const i = this.deps.inputs();
    if (!i.enabled || !i.isGitVault || !i.hasPendingChanges || i.hasUnsavedChanges || i.blocked) return;
    const activity = this.lastActivity;
    if (this.fired[trigger] === activity) return;
    const seconds = trigger === 'idle' ? i.idleThresholdSeconds : i.inactiveThresholdSeconds;
    if (this.now() - activity < seconds * 1_000) return;
    // Marked before the checkpoint runs, so the next tick cannot start a second one; a
    // checkpoint that answers false is tried again.
    this.fired[trigger] = activity;
    try {
      if (!(await this.deps.onCheckpoint(trigger)) && this.fired[trigger] === activity) this.fired[trigger] = null;
    } catch (error) {
      console.warn('[git] Auto-commit failed:', error);
    }
  }
}
