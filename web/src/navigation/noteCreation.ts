// The one place new notes and type notes are made: the untitled note of "+" and Ctrl+N,
// a note from a typed title, and type notes. Each refuses duplicates, writes the whole file
// at once and keeps the vault in memory, the open tab and the pending-save marks in step.
import type { Invoke } from '../shell/backend';
import type { VaultEntry } from '../editor/normalize';
import { normalizeVaultEntry } from '../editor/normalize';
import { slugifyTitle } from '../editor/markdown';
import { errorText } from '../shell/backend';
import { emit } from '../shell/events';
import { canonicalTypeName } from './builtInTypes';
import { NOTE_TEMPLATES, newNoteText, titleFromSlug, typeNoteText } from './noteText';

export const UNTITLED_GAP_MS = 200;

export interface NoteCreationDeps {
  entries(): readonly VaultEntry[];
  vaultPath(): string | null;
  nativeHost(): boolean;
  invoke: Invoke;
  toast(text: string): void;
  addEntry(entry: VaultEntry): void;
  removeEntry(path: string): void;
  trackPendingSave(path: string): void;
  clearPendingSave(path: string): void;
  /**
   * Marks the file as the app's own write before it is made: the watcher's word of the new
   * file must not read as an outside change, which closes and reopens the note under the
   * caret (and drops the keys typed meanwhile).
   */
  markInternalWrite(path: string, content: string): void;
  /** The save pipeline's notice that a new note is on disk. */
  onNewNotePersisted?(path: string, content: string): void;
  /** Reloads what depends on type notes. */
  onTypeStateChanged?(): void;
  openTabWithContent(entry: VaultEntry, content: string): void | Promise<void>;
  putNoteContent(path: string, content: string): void;
  /** Browser mode: the in-memory backend's texts. */
  storeBrowserContent?(path: string, content: string): void;
  captureEvent?(name: string, props?: Record<string, unknown>): void;
  nowSeconds?(): number;
  /** Where the editor's focus request goes (the window by default). */
  eventTarget?: EventTarget;
}

const samePath = (a: string, b: string) => a.replace(/\\/g, '/').toLowerCase() === b.replace(/\\/g, '/').toLowerCase();
const lastSegment = (path: string) => path.slice(path.replace(/\\/g, '/').lastIndexOf('/') + 1);

export function blockedMessage(noun: 'note' | 'type', title: string, path: string): string {
  return `Cannot create ${noun} "${title}" because ${lastSegment(path)} already exists`;
}

/** A note's template: its type note's `template`, else the built-in one. */
export function templateFor(entries: readonly VaultEntry[], type: string): string | null {
  const typeNote = entries.find((e) => e.isA === 'Type' && e.title === type);
  return typeNote?.template ?? NOTE_TEMPLATES[type] ?? null;
}

export function provisionalEntry(path: string, title: string, type: string, now: number, vaultPath: string): VaultEntry {
  return normalizeVaultEntry({
    path, filename: lastSegment(path), title, isA: type, status: null, archived: false,
    modifiedAt: now, createdAt: now, fileSize: 0, snippet: '', organized: false, favorite: false, hasH1: false, fileKind: 'markdown',
  }, vaultPath);
}

/** The canonical name of a type to create ("notes" names the Note type). */
export function resolveTypeName(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed.toLowerCase() === 'notes') return 'Note';
  return canonicalTypeName(trimmed);
}

export class NoteCreation {
  private readonly reserved = new Set<string>();
  private queue: Array<{ type?: string; resolve(): void }> = [];
  private running = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: NoteCreationDeps) {}

  private now(): number {
    return this.deps.nowSeconds?.() ?? Math.floor(Date.now() / 1000);
  }

  private pathFor(slug: string): string {
    const vault = (this.deps.vaultPath() ?? '').replace(/[/\\]+$/, '');
    return `${vault}/${slug}.md`;
  }

  private exists(path: string): boolean {
    return this.deps.entries().some((e) => samePath(e.path, path));
  }

  untitledSlug(type: string): string {
    const base = `untitled-${type === 'Note' ? 'note' : slugifyTitle(type)}-${this.now()}`;
    const stems = new Set(this.deps.entries().map((e) => (e.filename || lastSegment(e.path)).replace(/\.md$/, '').toLowerCase()));
    let slug = base;
    for (let n = 2; stems.has(slug.toLowerCase()) || this.reserved.has(slug); n += 1) slug = `${base}-${n}`;
    this.reserved.add(slug);
    return slug;
  }

  private async write(path: string, content: string): Promise<void> {
    this.deps.markInternalWrite(path, content);
    if (this.deps.nativeHost()) await this.deps.invoke('create_note_content', { path, content });
    else await this.deps.invoke('save_note_content', { path, content });
  }

  /** Writes a resolved note; on failure the provisional entry goes again and the error passes on. */
  private async persist(entry: VaultEntry, content: string, options: { openTab: boolean; isType?: boolean }): Promise<void> {
    this.deps.addEntry(entry);
    if (!this.deps.nativeHost()) this.deps.storeBrowserContent?.(entry.path, content);
    this.deps.trackPendingSave(entry.path);
    try {
      await this.write(entry.path, content);
      this.deps.putNoteContent(entry.path, content);
      this.deps.onNewNotePersisted?.(entry.path, content);
    } catch (error) {
      this.deps.removeEntry(entry.path);
      throw error;
    } finally {
      this.deps.clearPendingSave(entry.path);
    }
    // The tab opens once the file is there, so a failed write leaves none behind.
    if (options.openTab) await this.deps.openTabWithContent(entry, content);
    if (options.isType) this.deps.onTypeStateChanged?.();
  }

  private failed(error: unknown, noun: 'note' | 'type', title: string, path: string): void {
    const message = errorText(error);
    if (/already exists|file exists|eexist/i.test(message)) this.deps.toast(blockedMessage(noun, title, path));
    else this.deps.toast(`Failed to create ${noun} — disk write error`);
  }

  /** A note from a typed title, in the vault root; true when it was made. */
  async createNote(title: string, type: string, creationPath: string | null = 'plus_button'): Promise<boolean> {
    const slug = slugifyTitle(title);
    const path = this.pathFor(slug);
    if (this.exists(path)) {
      this.deps.toast(blockedMessage('note', title, path));
      return false;
    }
    const entries = this.deps.entries();
    const content = newNoteText({ title, type, template: templateFor(entries, type), emptyHeading: false });
    const entry = provisionalEntry(path, title, type, this.now(), this.deps.vaultPath() ?? '');
    try {
      await this.persist(entry, content, { openTab: true });
    } catch (error) {
      this.failed(error, 'note', title, path);
      return false;
    }
    if (creationPath) this.deps.captureEvent?.('note_created', { has_type: type === 'Note' ? 0 : 1, creation_path: creationPath });
    return true;
  }

  createNoteForRelationship(title: string): Promise<boolean> {
    return this.createNote(title, 'Note', null);
  }

  /** An untitled note opened with the cursor in its title; requests run one after another. */
  createNoteImmediate(type?: string): Promise<void> {
    return new Promise((resolve) => {
      this.queue.push({ type, resolve });
      if (!this.running && this.timer === null) void this.drain();
    });
  }

  private async drain(): Promise<void> {
    const next = this.queue.shift();
    if (!next) return;
    this.running = true;
    try {
      await this.runImmediate(next.type);
    } catch (error) {
      console.error('Failed to create immediate note:', error);
    } finally {
      this.running = false;
      next.resolve();
    }
    if (this.queue.length > 0) {
      this.timer = setTimeout(() => {
        this.timer = null;
        void this.drain();
      }, UNTITLED_GAP_MS);
    }
  }

  private async runImmediate(requested: string | undefined): Promise<void> {
    const type = requested || 'Note';
    const slug = this.untitledSlug(type);
    const path = this.pathFor(slug);
    const entries = this.deps.entries();
    const content = newNoteText({ type, template: templateFor(entries, type), emptyHeading: true });
    const entry = provisionalEntry(path, titleFromSlug(slug), type, this.now(), this.deps.vaultPath() ?? '');
    this.deps.trackPendingSave(path);
    try {
      await this.write(path, content);
    } catch (error) {
      this.deps.clearPendingSave(path);
      this.failed(error, 'note', entry.title, path);
      return;
    }
    this.deps.clearPendingSave(path);
    this.deps.putNoteContent(path, content);
    await this.deps.openTabWithContent(entry, content);
    this.deps.addEntry(entry);
    if (!this.deps.nativeHost()) this.deps.storeBrowserContent?.(path, content);
    this.deps.onNewNotePersisted?.(path, content);
    emit('velto:focus-editor', { t0: performance.now(), selectTitle: true, path }, this.deps.eventTarget);
    this.deps.captureEvent?.('note_created', requested ? { has_type: 1, creation_path: 'type_section' } : { has_type: 0, creation_path: 'cmd_n' });
  }

  private existingType(name: string): VaultEntry | undefined {
    const slug = slugifyTitle(name);
    return this.deps.entries().find((e) => e.isA === 'Type' && (e.title === name || slugifyTitle(e.title) === slug));
  }

  /** Refuses a type whose file is already there (in memory, or on disk but not yet listed). */
  private async typeBlocked(name: string, path: string): Promise<string | null> {
    if (this.exists(path)) return blockedMessage('type', name, path);
    if (this.deps.nativeHost()) {
      try {
        await this.deps.invoke('get_note_content', { path });
        return blockedMessage('type', name, path);
      } catch {
        return null;
      }
    }
    return null;
  }

  async createType(rawName: string): Promise<boolean> {
    const name = resolveTypeName(rawName);
    if (!name) return false;
    const existing = this.existingType(name);
    if (existing) {
      this.deps.toast(`Type "${existing.title}" already exists`);
      return false;
    }
    const path = this.pathFor(slugifyTitle(name));
    const blocked = await this.typeBlocked(name, path);
    if (blocked) {
      this.deps.toast(blocked);
      return false;
    }
    const content = typeNoteText(name);
    try {
      await this.persist(provisionalEntry(path, name, 'Type', this.now(), this.deps.vaultPath() ?? ''), content, { openTab: true, isType: true });
    } catch (error) {
      this.failed(error, 'type', name, path);
      return false;
    }
    this.deps.captureEvent?.('type_created');
    return true;
  }

  /** The type note of a name, made without opening it when missing; rejects after its toast. */
  async createTypeSilently(rawName: string): Promise<VaultEntry> {
    const name = resolveTypeName(rawName);
    if (!name) throw new Error('Type name is empty');
    const existing = this.existingType(name);
    if (existing) return existing;
    const path = this.pathFor(slugifyTitle(name));
    const blocked = await this.typeBlocked(name, path);
    if (blocked) {
      this.deps.toast(blocked);
      throw new Error(blocked);
    }
    const entry = provisionalEntry(path, name, 'Type', this.now(), this.deps.vaultPath() ?? '');
    try {
      await this.persist(entry, typeNoteText(name), { openTab: false, isType: true });
    } catch (error) {
      this.failed(error, 'type', name, path);
      throw error instanceof Error ? error : new Error(errorText(error));
    }
    return entry;
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    for (const waiting of this.queue) waiting.resolve();
    this.queue = [];
  }
}
