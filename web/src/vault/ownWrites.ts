// Which file changes are the app's own writes, and which notes were changed by someone
// else. The save path marks a note before and after each write with the text it writes;
// the vault watcher asks here before reloading. A mark alone is not enough: if another
// program rewrote the file within the same few seconds, the file no longer holds any text
// the app wrote, so the change counts as an outside one and the note is reloaded instead of
// being silently overwritten by the next save.
import type { Invoke } from '../shell/backend';
import { invokeCommand } from '../shell/backend';
import { normalizeWatchPath, resolveInVault } from './vaultPaths';

/** How long after a write its change events still count as the app's own. */
export const OWN_WRITE_WINDOW_MS = 4_000;


interface Mark {
  /** Texts written or being written to the file, with the time each was marked. */
  texts: Map<string, number>;
  /** Time of the latest mark that carried no text (a rename): counts by time alone. */
  untextedAt: number | null;
}

export interface OwnWritesOptions {
  invoke?: Invoke;
  now?: () => number;
}

export class OwnWrites {
  private root: string | null = null;
  private marks = new Map<string, Mark>();
  private outside = new Set<string>();
  /** Writes whose text is known only once they end (the backend edits the file itself). */
  private inFlight = new Map<string, Set<Promise<void>>>();
  /** Renames and moves the backend is making: their new path is known only once they end. */
  private renames = new Set<Promise<void>>();
  private readonly invoke: Invoke;
  private readonly now: () => number;

  constructor(options: OwnWritesOptions = {}) {
    this.invoke = options.invoke ?? invokeCommand;
    this.now = options.now ?? (() => Date.now());
  }

  /** The open vault; marks and outside-change flags of another vault are forgotten. */
  setVaultRoot(root: string | null): void {
    const next = root && root.trim() !== '' ? normalizeWatchPath(root.trim()) : null;
    if (next === this.root) return;
    this.root = next;
    this.marks.clear();
    this.outside.clear();
    this.inFlight.clear();
  }

  get vaultRoot(): string | null {
    return this.root;
  }

  private resolve(path: string): string | null {
    return this.root ? resolveInVault(this.root, path) : null;
  }

  /**
   * Remembers that the app is about to write, or has written, content to path. Without
   * content (a rename, whose resulting text the app does not hold) the mark counts by
   * time alone.
   */
  markInternalWrite(path: string, content?: string): void {
    const key = this.resolve(path);
    if (!key) return;
    const mark = this.marks.get(key) ?? { texts: new Map<string, number>(), untextedAt: null };
    const at = this.now();
    if (content === undefined) mark.untextedAt = at;
    else {
      // Re-inserted so that the newest text is checked first.
      mark.texts.delete(content);
      mark.texts.set(content, at);
    }
    this.marks.set(key, mark);
  }

  /**
   * Runs a write the backend makes from the app's request (a frontmatter edit), whose text
   * the app learns from the answer: a change event that comes while it runs waits for it,
   * then checks the file against the text it wrote. Answers the write's own result.
   */
  async trackBackendWrite(path: string, write: () => Promise<string>): Promise<string> {
    const key = this.resolve(path);
    if (!key) return write();
    let done!: () => void;
    const settled = new Promise<void>((resolve) => {
      done = resolve;
    });
    const running = this.inFlight.get(key) ?? new Set<Promise<void>>();
    this.inFlight.set(key, running);
    running.add(settled);
    try {
      const text = await write();
      this.markInternalWrite(key, text);
      return text;
    } finally {
      running.delete(settled);
      if (running.size === 0 && this.inFlight.get(key) === running) this.inFlight.delete(key);
      done();
    }
  }

  /**
   * Runs a rename or move the backend makes from the app's request. The old path is marked
   * at once; a change event that comes while it runs waits for it, by which time the new
   * path the answer names is marked too. Answers the rename's own result.
   */
  async trackBackendRename<T>(oldPath: string, rename: () => Promise<T>): Promise<T> {
    this.markInternalWrite(oldPath);
    let done!: () => void;
    const settled = new Promise<void>((resolve) => {
      done = resolve;
    });
    this.renames.add(settled);
    try {
      const result = await rename();
      const newPath = (result as { new_path?: unknown } | null)?.new_path;
      if (typeof newPath === 'string') this.markInternalWrite(newPath);
      return result;
    } finally {
      this.renames.delete(settled);
      done();
    }
  }

  private expire(): void {
    const oldest = this.now() - OWN_WRITE_WINDOW_MS;
    for (const [key, mark] of this.marks) {
      for (const [text, at] of mark.texts) if (at < oldest) mark.texts.delete(text);
      if (mark.untextedAt !== null && mark.untextedAt < oldest) mark.untextedAt = null;
      if (mark.texts.size === 0 && mark.untextedAt === null) this.marks.delete(key);
    }
  }

  private async fileHoldsOwnText(key: string, mark: Mark): Promise<boolean> {
    if (mark.untextedAt !== null) return true;
    const texts = [...mark.texts.keys()].reverse();
    for (const content of texts) {
      try {
        if ((await this.invoke('validate_note_content', { path: key, content })) === true) return true;
      } catch {
        // An unreadable or vanished file holds none of our texts: someone else changed it.
        return false;
      }
    }
    return false;
  }

  /** Whether a change event for path is explained by the app's own recent write. */
  async isOwnWrite(path: string): Promise<boolean> {
    const key = this.resolve(path);
    if (!key) return false;
    // Read the root before any await: a vault switch meanwhile makes the answer moot.
    const root = this.root;
    if (this.renames.size > 0) await Promise.all(this.renames);
    const running = this.inFlight.get(key);
    if (running) await Promise.all(running);
    this.expire();
    const mark = this.marks.get(key);
    if (!mark) return false;
    const own = await this.fileHoldsOwnText(key, mark);
    return own && root === this.root;
  }

  /**
   * The paths of a change event that are not the app's own writes, in their given order
   * and spelling. Every one of them inside the vault is flagged as changed outside.
   */
  async filterExternalPaths(paths: readonly string[]): Promise<string[]> {
    const own = await Promise.all(paths.map((path) => this.isOwnWrite(path)));
    const external = paths.filter((_, i) => !own[i]);
    for (const path of external) {
      const key = this.resolve(path);
      if (key) this.outside.add(key);
    }
    return external;
  }

  /** Whether the file was changed by someone else since the flag was last cleared. */
  hasOutsideChange(path: string): boolean {
    const key = this.resolve(path);
    return key !== null && this.outside.has(key);
  }

  clearOutsideChange(path: string): void {
    const key = this.resolve(path);
    if (key) this.outside.delete(key);
  }
}

/** The main window's one tracker, shared by the save path and the vault watcher. */
export const ownWrites = new OwnWrites();
