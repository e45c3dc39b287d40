// The note-text cache of the page: recently used and soon-to-be-used texts, bounded by
// count and bytes, with a prefetch queue limited to four concurrent reads. A text over the
// per-text limit is kept only as the open note's (the last one opened or saved, one at a
// time, outside the byte budget): going back to a long note then needs no read, while a
// long note merely read ahead is not kept.
import { invokeCommand, type Invoke } from '../shell/backend';
import { emit } from '../shell/events';
import type { VaultEntry } from './normalize';

export const MAX_CACHE_ENTRIES = 24;
export const MAX_CACHE_BYTES = 8 * 1024 * 1024;
export const MAX_CACHED_TEXT_BYTES = 1024 * 1024;
export const MAX_RUNNING_PREFETCHES = 4;
export const CANCELED_MESSAGE = 'Note content request canceled';

export interface ContentIdentity {
  modifiedAt: number | null | undefined;
  fileSize: number | null | undefined;
}

type RequestState = 'queued' | 'running' | 'settled' | 'canceled';

export interface NoteContentCacheEntry {
  path: string;
  promise: Promise<string>;
  value: string | null;
  byteSize: number;
  identity: ContentIdentity | null;
  requestState: RequestState;
  /** The text is the open note's, kept even over the per-text limit. */
  opened?: boolean;
  start(): void;
  cancel(): void;
}

type Listener = (path: string) => void;

const encoder = new TextEncoder();
/**
 * The text's UTF-8 size, exact up to the cache's per-text limit: a text with more UTF-16
 * units than the limit has at least as many bytes, and is not encoded only to be dropped.
 */
const byteLength = (text: string) => (text.length > MAX_CACHED_TEXT_BYTES ? text.length : encoder.encode(text).length);

function isComplete(identity: ContentIdentity | null | undefined): identity is { modifiedAt: number; fileSize: number } {
  return !!identity && typeof identity.modifiedAt === 'number' && typeof identity.fileSize === 'number';
}

function identitiesEqual(a: ContentIdentity | null, b: ContentIdentity | null): boolean {
  return isComplete(a) && isComplete(b) && a.modifiedAt === b.modifiedAt && a.fileSize === b.fileSize;
}

/** A cached entry is fresh unless both identities are complete and differ. */
function isFresh(cached: ContentIdentity | null, requested: ContentIdentity | null): boolean {
  if (!isComplete(cached) || !isComplete(requested)) return true;
  return cached.modifiedAt === requested.modifiedAt && cached.fileSize === requested.fileSize;
}

function identityOf(entry: Partial<VaultEntry> | null | undefined): ContentIdentity | null {
  if (!entry) return null;
  return { modifiedAt: entry.modifiedAt ?? null, fileSize: entry.fileSize ?? null };
}

export interface ContentRequestArgs {
  /** Only in a note window: the window's vault. */
  vaultPath?: string;
}

export class NoteContentCache {
  private entries = new Map<string, NoteContentCacheEntry>();
  private queue: NoteContentCacheEntry[] = [];
  private running = 0;
  private listeners = new Set<Listener>();
  private eventListenerInstalled = false;
  /**
   * Notes read ahead whose text was too long to keep, with the identity they had: the list
   * reads ahead again after every change of the listing, and would read the whole of such
   * a note each time only to drop it.
   */
  private tooLong = new Map<string, ContentIdentity | null>();

  constructor(
    private readonly invoke: Invoke = invokeCommand,
    private readonly requestArgs: () => ContentRequestArgs = () => ({}),
  ) {}

  /** Number of cached entries (tests and diagnostics). */
  get size(): number {
    return this.entries.size;
  }

  /** The bytes the budget counts (the one long text kept is outside it). */
  get totalBytes(): number {
    let total = 0;
    for (const entry of this.entries.values()) if (entry.byteSize <= MAX_CACHED_TEXT_BYTES) total += entry.byteSize;
    return total;
  }

  entryFor(path: string): NoteContentCacheEntry | undefined {
    return this.entries.get(path);
  }

  addListener(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private installDomEvent(): void {
    if (this.eventListenerInstalled) return;
    this.eventListenerInstalled = true;
    this.listeners.add((path) => {
      if (typeof window !== 'undefined') {
        emit('velto:note-content-cache-resolved', { path });
      }
    });
  }

  private tell(path: string): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(path);
      } catch (error) {
        console.warn('Note content cache listener failed:', error);
      }
    }
  }

  private removeFromQueue(entry: NoteContentCacheEntry): void {
    const index = this.queue.indexOf(entry);
    if (index >= 0) this.queue.splice(index, 1);
  }

  private touch(entry: NoteContentCacheEntry): void {
    const existing = this.entries.get(entry.path);
    if (existing && existing !== entry) {
      this.removeFromQueue(existing);
      existing.cancel();
      this.entries.delete(entry.path);
    } else if (existing === entry) {
      this.entries.delete(entry.path);
    }
    this.entries.set(entry.path, entry);
    this.evict();
  }

  private evict(): void {
    while (this.entries.size > MAX_CACHE_ENTRIES || this.totalBytes > MAX_CACHE_BYTES) {
      const oldest = this.entries.values().next().value as NoteContentCacheEntry | undefined;
      if (!oldest) break;
      this.removeFromQueue(oldest);
      oldest.cancel();
      this.entries.delete(oldest.path);
    }
  }

  private remove(path: string): void {
    const existing = this.entries.get(path);
    if (existing) {
      this.removeFromQueue(existing);
      this.entries.delete(path);
    }
  }

  private createEntry(path: string, identity: ContentIdentity | null): NoteContentCacheEntry {
    let resolve!: (text: string) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<string>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    // A prefetch that nobody awaits must not surface as an unhandled rejection.
    promise.catch(() => {});
    let started = false;
    const entry: NoteContentCacheEntry = {
      path,
      promise,
      value: null,
      byteSize: 0,
      identity,
      requestState: 'queued',
      start: () => {
        if (started || entry.requestState === 'canceled') return;
        started = true;
        entry.requestState = 'running';
        this.invoke('get_note_content', { path, ...this.requestArgs() }).then(
          (text) => {
            entry.requestState = 'settled';
            const value = typeof text === 'string' ? text : '';
            if (this.entries.get(path) === entry) {
              const size = byteLength(value);
              if (size > MAX_CACHED_TEXT_BYTES && !entry.opened) {
                this.remove(path);
                this.tooLong.set(path, entry.identity);
              } else {
                if (size > MAX_CACHED_TEXT_BYTES) this.tooLong.set(path, entry.identity);
                else this.tooLong.delete(path);
                entry.value = value;
                entry.byteSize = size;
                this.keepAsOnlyLong(entry);
                this.touch(entry);
                this.tell(path);
              }
            }
            resolve(value);
          },
          (error) => {
            entry.requestState = 'settled';
            if (this.entries.get(path) === entry) this.remove(path);
            reject(error);
          },
        );
      },
      cancel: () => {
        if (entry.requestState !== 'queued') return;
        entry.requestState = 'canceled';
        reject(new Error(CANCELED_MESSAGE));
      },
    };
    return entry;
  }

  /** A long text about to be kept is the only one: the last long note opened replaces the one before. */
  private keepAsOnlyLong(entry: NoteContentCacheEntry): void {
    if (entry.byteSize <= MAX_CACHED_TEXT_BYTES) return;
    for (const other of [...this.entries.values()]) if (other !== entry && other.byteSize > MAX_CACHED_TEXT_BYTES) this.remove(other.path);
  }

  private request(path: string, identity: ContentIdentity | null, mode: 'prefetch' | 'foreground'): NoteContentCacheEntry {
    const entry = this.createEntry(path, identity);
    entry.opened = mode === 'foreground';
    this.touch(entry);
    if (mode === 'prefetch') {
      this.queue.push(entry);
      this.pump();
    } else {
      this.startNow(entry);
    }
    return entry;
  }

  private startNow(entry: NoteContentCacheEntry): void {
    const wasQueued = this.queue.includes(entry);
    this.removeFromQueue(entry);
    if (entry.requestState !== 'queued') return;
    // A foreground start does not take one of the prefetch slots.
    entry.start();
    if (wasQueued) this.trackPrefetch(entry, false);
  }

  private trackPrefetch(entry: NoteContentCacheEntry, counted: boolean): void {
    if (counted) this.running += 1;
    entry.promise.catch(() => {}).finally(() => {
      if (counted) this.running = Math.max(0, this.running - 1);
      this.pump();
    });
  }

  private pump(): void {
    while (this.running < MAX_RUNNING_PREFETCHES && this.queue.length > 0) {
      const next = this.queue.shift()!;
      if (this.entries.get(next.path) !== next || next.requestState !== 'queued') continue;
      next.start();
      this.trackPrefetch(next, true);
    }
  }

  /** Reads a note ahead of time, unless a fresh text is already cached or on its way. */
  prefetchNoteContent(target: string | Partial<VaultEntry>): void {
    this.installDomEvent();
    const path = typeof target === 'string' ? target : target.path ?? '';
    if (path === '') return;
    const identity = typeof target === 'string' ? null : identityOf(target);
    const cached = this.entries.get(path);
    if (cached && cached.requestState !== 'canceled' && isFresh(cached.identity, identity)) return;
    if (this.tooLong.has(path) && isFresh(this.tooLong.get(path) ?? null, identity)) return;
    const entry = this.request(path, identity, 'prefetch');
    entry.promise.catch((error) => {
      const message = String(error instanceof Error ? error.message : error).toLowerCase();
      if (
        message.includes(CANCELED_MESSAGE.toLowerCase()) ||
        message.includes('no active vault selected') ||
        message.includes('active vault is not available') ||
        message.includes('not valid utf-8') ||
        message.includes('invalid utf-8') ||
        message.includes('stream did not contain valid utf-8')
      ) {
        return;
      }
      console.warn('Failed to prefetch note content:', error);
    });
  }

  /** Stores a text already known (a just-opened or just-saved note: the open one). */
  putNoteContent(path: string, text: string, entry?: Partial<VaultEntry>): void {
    this.installDomEvent();
    const size = byteLength(text);
    // Kept as the open note's text; once another long note replaces it, the read-ahead still
    // leaves this version alone (it would only be read to be dropped).
    if (size > MAX_CACHED_TEXT_BYTES) this.tooLong.set(path, identityOf(entry));
    else this.tooLong.delete(path);
    const cacheEntry = this.createEntry(path, identityOf(entry));
    cacheEntry.requestState = 'settled';
    cacheEntry.opened = true;
    cacheEntry.value = text;
    cacheEntry.byteSize = size;
    cacheEntry.promise = Promise.resolve(text);
    this.keepAsOnlyLong(cacheEntry);
    this.touch(cacheEntry);
    this.tell(path);
  }

  /** The paths whose text the cache holds, least recently used first. */
  cachedPaths(): string[] {
    return [...this.entries.values()].filter((entry) => entry.value !== null).map((entry) => entry.path);
  }

  getCachedNoteContent(path: string): { path: string; content: string } | null {
    const entry = this.entries.get(path);
    return entry && entry.value !== null ? { path, content: entry.value } : null;
  }

  clear(): void {
    for (const entry of this.entries.values()) entry.cancel();
    this.entries.clear();
    this.tooLong.clear();
    this.queue = [];
  }

  /** The text of a note, from the cache when it is still good, else from the backend. */
  async loadNoteContent(options: { entry: Partial<VaultEntry> & { path: string }; forceReload?: boolean; cachedEntry?: NoteContentCacheEntry }): Promise<string> {
    this.installDomEvent();
    const { entry, forceReload = false } = options;
    const path = entry.path;
    const requested = identityOf(entry);
    let cached = options.cachedEntry ?? this.entries.get(path);
    if (cached && this.entries.get(path) !== cached) cached = this.entries.get(path);
    let validationFailed = false;
    if (!forceReload && cached && cached.value !== null) {
      if (identitiesEqual(cached.identity, requested)) {
        this.touch(cached);
        return cached.value;
      }
      const stillSame = await this.invoke('validate_note_content', { path, content: cached.value, ...this.requestArgs() });
      if (stillSame === true) {
        // The file holds exactly this text: keep it, now known for the new identity.
        cached.identity = requested;
        this.touch(cached);
        return cached.value;
      }
      this.remove(path);
      validationFailed = true;
      cached = undefined;
    }
    if (!forceReload && !validationFailed && cached && cached.requestState !== 'canceled' && isFresh(cached.identity, requested)) {
      // A read ahead on its way is now the open note's.
      cached.opened = true;
      if (cached.requestState === 'queued') this.startNow(cached);
      return cached.promise;
    }
    return this.request(path, requested, 'foreground').promise;
  }
}

/** The page's one cache. */
export const noteContentCache = new NoteContentCache();

export const prefetchNoteContent = (target: string | Partial<VaultEntry>) => noteContentCache.prefetchNoteContent(target);
export const putNoteContent = (path: string, text: string, entry?: Partial<VaultEntry>) => noteContentCache.putNoteContent(path, text, entry);
export const getCachedNoteContent = (path: string) => noteContentCache.getCachedNoteContent(path);
export const clearNoteContentCache = () => noteContentCache.clear();
export const loadNoteContent = (options: Parameters<NoteContentCache['loadNoteContent']>[0]) => noteContentCache.loadNoteContent(options);
