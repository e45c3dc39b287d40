// The one place a window's note texts are written from. Edits wait for the window's
// debounce; writes to one path run one after the other and always carry the newest text;
// a path is clean only once the text it last received has landed. A failed write keeps
// its text and is retried after 2, 4 and 8 s, then at the next edit, save or close. A note
// whose text failed to load is never written (its empty editor would replace the file),
// and after someone else changed a note (or before every write, in a window that has no
// file watcher) the queue first checks that the file still holds the text the editor
// started from: otherwise it writes nothing and waits for the user to keep their text or
// reload.
import type { OwnWrites } from '../vault/ownWrites';

export const RETRY_DELAYS_MS = [2_000, 4_000, 8_000] as const;

export type SaveState = 'clean' | 'unsaved' | 'pendingSave' | 'conflict';

/** Thrown when a write is held back because the file was changed outside meanwhile. */
export class SaveConflictError extends Error {
  constructor(readonly path: string) {
    super(`The note was changed outside Velto: ${path}`);
    this.name = 'SaveConflictError';
  }
}

export interface SaveQueueOptions {
  /** Quiet time after the last edit before the window's pending texts are written. */
  delayMs: number;
  write(path: string, content: string): Promise<void>;
  /** Whether the file at path holds exactly content. */
  validate?(path: string, content: string): Promise<boolean>;
  ownWrites?: Pick<OwnWrites, 'markInternalWrite' | 'hasOutsideChange' | 'clearOutsideChange'>;
  /**
   * Check the file before every write, not only after a reported outside change (a window
   * without a file watcher).
   */
  verifyEveryWrite?: boolean;
  /** The path a write really goes to (renames made while the text waited). */
  resolveTarget?(path: string): Promise<string> | string;
  /** Whether a write to target is allowed at all; a refused text is dropped, not retried. */
  mayWrite?(target: string): boolean;
  onStateChange?(path: string, state: SaveState): void;
  /** After every write that landed, at target; clean when nothing newer is waiting. */
  onLanded?(path: string, content: string, clean: boolean, target: string): void;
  /** A write the debounce or a retry started failed (explicit flushes reject instead). */
  onBackgroundError?(path: string, error: unknown): void;
}

interface Slot {
  pending: string | null;
  /** The text the file is known to hold: as loaded, or as last written. */
  base: string | null;
  chain: Promise<unknown>;
  failures: number;
  retryTimer: ReturnType<typeof setTimeout> | null;
  conflict: boolean;
  loadFailed: boolean;
  state: SaveState;
}

export class SaveQueue {
  private slots = new Map<string, Slot>();
  private debounce: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: SaveQueueOptions) {}

  private slot(path: string): Slot {
    let slot = this.slots.get(path);
    if (!slot) {
      slot = { pending: null, base: null, chain: Promise.resolve(), failures: 0, retryTimer: null, conflict: false, loadFailed: false, state: 'clean' };
      this.slots.set(path, slot);
    }
    return slot;
  }

  private setState(path: string, slot: Slot, state: SaveState): void {
    if (slot.state === state) return;
    slot.state = state;
    this.options.onStateChange?.(path, state);
  }

  stateOf(path: string): SaveState {
    return this.slots.get(path)?.state ?? 'clean';
  }

  pendingText(path: string): string | null {
    return this.slots.get(path)?.pending ?? null;
  }

  hasPending(path?: string): boolean {
    if (path !== undefined) return this.pendingText(path) !== null;
    for (const slot of this.slots.values()) if (slot.pending !== null) return true;
    return false;
  }

  /** Paths with a write running. */
  busyPaths(): string[] {
    return [...this.slots].filter(([, slot]) => slot.state === 'pendingSave').map(([path]) => path);
  }

  /** Paths with a text still to write. */
  pendingPaths(): string[] {
    return [...this.slots].filter(([, slot]) => slot.pending !== null).map(([path]) => path);
  }

  /** Paths whose writes wait for the user's choice after an outside change. */
  conflicts(): string[] {
    return [...this.slots].filter(([, slot]) => slot.conflict).map(([path]) => path);
  }

  /** The text the note was opened with: the reference for the outside-change check. */
  setLoaded(path: string, text: string): void {
    const slot = this.slot(path);
    slot.loadFailed = false;
    if (slot.pending === null) slot.base = text;
  }

  /** The note's text could not be read: nothing is ever written for it. */
  setLoadFailed(path: string): void {
    const slot = this.slot(path);
    slot.loadFailed = true;
    this.dropPending(path);
  }

  /**
   * A new text for path. Starts the window's debounce; answers false when the note may
   * not be written (its text failed to load).
   */
  change(path: string, text: string, baseIfClean?: string): boolean {
    const slot = this.slot(path);
    if (slot.loadFailed) return false;
    if (slot.pending === null && baseIfClean !== undefined) slot.base = baseIfClean;
    slot.pending = text;
    slot.failures = 0;
    this.cancelRetry(slot);
    if (!slot.conflict) this.setState(path, slot, 'unsaved');
    this.restartDebounce();
    return true;
  }

  private restartDebounce(): void {
    if (this.debounce) clearTimeout(this.debounce);
    this.debounce = setTimeout(() => {
      this.debounce = null;
      for (const [path, slot] of this.slots) {
        if (slot.pending !== null && !slot.conflict && slot.retryTimer === null) this.writeInBackground(path);
      }
    }, this.options.delayMs);
  }

  cancelDebounce(): void {
    if (this.debounce) clearTimeout(this.debounce);
    this.debounce = null;
  }

  private cancelRetry(slot: Slot): void {
    if (slot.retryTimer) clearTimeout(slot.retryTimer);
    slot.retryTimer = null;
  }

  private writeInBackground(path: string): void {
    this.write(path).catch((error) => {
      if (!(error instanceof SaveConflictError)) this.options.onBackgroundError?.(path, error);
    });
  }

  private scheduleRetry(path: string, slot: Slot): void {
    if (slot.failures > RETRY_DELAYS_MS.length || slot.retryTimer) return;
    slot.retryTimer = setTimeout(() => {
      slot.retryTimer = null;
      if (this.slots.get(path) === slot) this.writeInBackground(path);
    }, RETRY_DELAYS_MS[slot.failures - 1]);
  }

  /**
   * Writes path's pending text, after any write already running for it. Resolves true when
   * it wrote and nothing newer arrived meanwhile; rejects when the write failed or is held
   * back by an outside change.
   */
  write(path: string): Promise<boolean> {
    const slot = this.slot(path);
    const run = slot.chain.then(() => this.writeNow(path, slot));
    slot.chain = run.catch(() => undefined);
    return run;
  }

  private async writeNow(path: string, slot: Slot): Promise<boolean> {
    const text = slot.pending;
    if (text === null || slot.loadFailed || this.slots.get(path) !== slot) return false;
    if (slot.conflict) throw new SaveConflictError(path);
    this.cancelRetry(slot);
    const { ownWrites, validate } = this.options;
    const target = this.options.resolveTarget ? await this.options.resolveTarget(path) : path;
    if (this.options.mayWrite && !this.options.mayWrite(target)) {
      if (slot.pending === text) this.dropPending(path);
      return false;
    }
    if (this.options.verifyEveryWrite || ownWrites?.hasOutsideChange(target)) {
      if (slot.base !== null && validate) {
        const unchanged = await validate(target, slot.base).catch(() => false);
        if (!unchanged) {
          slot.conflict = true;
          this.setState(path, slot, 'conflict');
          throw new SaveConflictError(path);
        }
      }
      ownWrites?.clearOutsideChange(target);
    }
    this.setState(path, slot, 'pendingSave');
    ownWrites?.markInternalWrite(target, text);
    try {
      await this.options.write(target, text);
    } catch (error) {
      slot.failures += 1;
      this.setState(path, slot, 'unsaved');
      this.scheduleRetry(path, slot);
      throw error;
    }
    ownWrites?.markInternalWrite(target, text);
    slot.base = text;
    slot.failures = 0;
    const clean = slot.pending === text;
    if (clean) slot.pending = null;
    this.setState(path, slot, clean ? 'clean' : 'unsaved');
    this.options.onLanded?.(path, text, clean, target);
    return clean;
  }

  /** Writes every pending text until none is left; rejects with the first failure. */
  async flushAll(): Promise<void> {
    this.cancelDebounce();
    for (let round = 0; round < 3 && this.hasPending(); round += 1) {
      const paths = [...this.slots].filter(([, slot]) => slot.pending !== null && !slot.loadFailed).map(([path]) => path);
      const results = await Promise.allSettled(paths.map((path) => this.write(path)));
      const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
      if (failed) throw failed.reason;
    }
  }

  /** Forgets the pending text of path (the user chose the file's version). */
  dropPending(path: string): void {
    const slot = this.slots.get(path);
    if (!slot) return;
    slot.pending = null;
    slot.conflict = false;
    slot.failures = 0;
    this.cancelRetry(slot);
    this.setState(path, slot, 'clean');
  }

  /** Forgets every pending text (the window changed vault). */
  dropAll(): void {
    this.cancelDebounce();
    for (const path of [...this.slots.keys()]) this.dropPending(path);
    this.slots.clear();
  }

  /** After an outside change: write the user's text over the file anyway. */
  keepMine(path: string): Promise<boolean> {
    const slot = this.slots.get(path);
    if (!slot?.conflict) return Promise.resolve(false);
    slot.conflict = false;
    slot.base = null;
    this.options.ownWrites?.clearOutsideChange(path);
    this.setState(path, slot, 'unsaved');
    return this.write(path);
  }

  /** After an outside change: drop the user's text; the caller shows the file's text. */
  takeTheirs(path: string, fileText: string): void {
    this.dropPending(path);
    this.options.ownWrites?.clearOutsideChange(path);
    this.slot(path).base = fileText;
  }

  /** The note moved: its waiting text and write order follow it. */
  rename(oldPath: string, newPath: string): void {
    const old = this.slots.get(oldPath);
    if (!old || oldPath === newPath) return;
    this.slots.delete(oldPath);
    const existing = this.slots.get(newPath);
    let moved = old;
    if (existing) {
      existing.chain = Promise.all([existing.chain, old.chain]);
      if (existing.pending === null) existing.pending = old.pending;
      this.cancelRetry(old);
      moved = existing;
    } else {
      this.slots.set(newPath, old);
    }
    // A write queued under the old path finds its slot gone and writes nothing: without a
    // new debounce the text would wait for the next edit, save or close.
    if (moved.pending !== null && !moved.conflict) {
      if (moved.state === 'clean') this.setState(newPath, moved, 'unsaved');
      this.restartDebounce();
    }
  }

  /** Stops the debounce and the retries; pending texts stay (flush first to keep them). */
  dispose(): void {
    this.cancelDebounce();
    for (const slot of this.slots.values()) this.cancelRetry(slot);
  }
}

/**
 * Writes the queue's texts when the page is hidden or unloaded (a window closing, the app
 * quitting). The page may not live to see the answers; the write calls are out by then.
 */
export function flushOnPageHide(queue: { flushAll(): Promise<unknown> }, target: Window = window): () => void {
  const onHide = () => {
    queue.flushAll().catch((error) => console.warn('[editor] Failed to save before the page closed:', error));
  };
  target.addEventListener('pagehide', onHide);
  return () => target.removeEventListener('pagehide', onHide);
}
