// Keeps one rich editor in step with the open note. Opening a note replaces the editor's
// document without that counting as an edit; an edit is turned back into note text 150 ms
// after the last change and handed to the save pipeline; a text that changes under the
// editor (a save echo, an outside change, an untitled note renamed after its heading) is
// shown only when it would not throw away what the user typed. Returning to a note restores
// its blocks and scroll position from a per-editor cache instead of parsing again, and notes
// prefetched into the content cache are parsed in the background.
import type { NoteTab } from './noteTabs';
import { lastPathSegment, pathsEqual } from './paths';
import { emit } from '../shell/events';

// A note parsed ahead is parsed in one task: a long one (a 1 MiB note takes most of a second)
// would hold the page still meanwhile, so it is left for its show, which goes in by parts.
export const BACKGROUND_PARSE_MAX_CHARS = 64 * 1024;

/** The block shape the editor hands out and takes (the component's own block records). */
export type EditorBlock = { id?: string; type: string; props?: Record<string, unknown>; content?: unknown; children?: EditorBlock[] };

/** What the sync needs of the editor component. */
export interface SyncEditor {
  /** The editor component itself, for the conversion layer. */
  readonly component: unknown;
  readonly document: EditorBlock[];
  replaceBlocks(remove: EditorBlock[], insert: EditorBlock[]): unknown;
  /** Makes the blocks the whole document in one step (else `replaceBlocks` of the document is used). */
  replaceDocument?(blocks: EditorBlock[]): void;
  /** Adds blocks after the document's last one, outside the undo history (a long note put in by parts). */
  appendBlocks?(blocks: EditorBlock[]): void;
  blocksToHTMLLossy(blocks: EditorBlock[]): string;
  /** Loads HTML as the whole document (the fallback when blocks cannot be applied). */
  loadHTML(html: string): void;
  /** Moves the selection to a document position. */
  setSelection(position: number): void;
  /** An immutable snapshot of the document, and whether two snapshots are equal. */
  docSnapshot(): unknown;
  /**
   * The snapshot a document of these blocks would be, made without putting it in, with
   * whatever the editor reads of each block when drawing it made ready too (a note parsed
   * ahead is then put in as a note returned to is).
   */
  docOf?(blocks: EditorBlock[]): unknown;
  /** The blocks a snapshot holds (else the editor's current document is read at once). */
  blocksOf?(snapshot: unknown): EditorBlock[];
  sameDoc(a: unknown, b: unknown): boolean;
  /**
   * Makes a snapshot the whole document again in one step (no block conversion); false
   * when this editor cannot take it (the snapshot of another editor).
   */
  restoreDoc?(snapshot: unknown): boolean;
  /** Top-level blocks of a snapshot. */
  blockCountOf?(snapshot: unknown): number;
  /**
   * Puts top-level blocks [from, to) of a snapshot in: from 0 they become the whole document,
   * else they are added after its last block outside the undo history; false as `restoreDoc`.
   */
  restoreDocRange?(snapshot: unknown, from: number, to: number): boolean;
  /** The element holding the editor (scrolled, searched for the focused element). */
  container(): HTMLElement | null;
  /** The scroll position of the shown document, when the container's own may not tell it (hidden). */
  scrollTop?(): number;
}

/** The note text <-> block conversion the sync runs (the Markdown layer). */
export interface SyncConversion {
  frontmatterOf(text: string): string;
  editorBodyOf(text: string): string;
  /**
   * The editor's body as Markdown, or null when the writer failed (logged with the context).
   * With the source of the blocks the editor was given (`sourceOf`), what the user did not
   * change is written as it was read, images included; without, the writer writes it all.
   */
  serializeBody(editor: SyncEditor, context: string, source?: unknown): string | null;
  /** The source the blocks of `blocksForText` were read from (null: none kept). */
  sourceOf?(blocks: EditorBlock[]): unknown;
  /** The editor's document now is the one the source's blocks became: an edit is told from it. */
  bindSource?(source: unknown, editor: SyncEditor): void;
  normalizedBodyForComparison(text: string): string;
  relativizeImageUrlsForStorage(markdown: string, vaultPath: string): string;
  /** Blocks for a note text's body (a bare "#" first line as an empty title, load shortcuts, parse with fallback, finishing). */
  blocksForText(editor: SyncEditor, text: string, context: string, vaultPath: string | null): EditorBlock[];
  normalizeEditorBlocks(blocks: EditorBlock[]): EditorBlock[];
  slugifyTitle(title: string): string;
  /**
   * Does, while `more()` says there is time, the writing a hand-over of the editor's
   * document (standing for `text`) would do, keeping what it wrote; true once all is done.
   */
  warmBody?(editor: SyncEditor, text: string, more: () => boolean): boolean;
}

export interface BlockCacheEntry {
  blocks: EditorBlock[];
  scrollTop: number;
  /** The full note text, frontmatter included, that the blocks stand for. */
  sourceContent: string;
  /** The editor's own document the blocks were read from, when the editor held them. */
  doc?: unknown;
  /** The note text the blocks were read from, kept so that a save writes back what was not changed. */
  source?: unknown;
  /** The blocks (and doc) are the source's as read, with no edit in them. */
  pristine?: boolean;
}

export const BLOCK_CACHE_LIMIT = 24;
export const CHANGE_DEBOUNCE_MS = 150;
/**
 * A typing pause's hand-over waits at most this long for the note's hand-over to be
 * prepared (see `warmHandover`); a save, a switch or closing hands over at once.
 */
export const HANDOVER_WAIT_MS = 1000;
export const BACKGROUND_PARSE_MS = 75;
/**
 * A note longer than this many top-level blocks is put into the editor by parts: the first
 * part at once, so the note shows, and the rest a part per frame after it.
 */
export const PROGRESSIVE_BLOCKS = 300;
export const FIRST_PART_BLOCKS = 60;
/** The part right after the shown one is small: the frame that follows the show stays short. */
export const NEXT_PART_BLOCKS = 100;
export const LATER_PART_BLOCKS = 400;
/** On the editor's container while a note shown from its top goes in and is first drawn (richEditor.css). */
export const OPENING_ATTRIBUTE = 'data-note-opening';
/** User-timing names of a note text parsed into blocks and of a document put into the editor (seen by profiles and the benchmarks). */
export const PARSE_MEASURE = 'velto:editor-parse';
export const APPLY_MEASURE = 'velto:editor-apply';

function measure(name: string, start: number, path: string): void {
  if (typeof performance !== 'undefined' && typeof performance.measure === 'function') performance.measure(name, { start, detail: { path } });
}

/** Blocks per note path, least recently written first, at most 24. */
export class EditorBlockCache {
  private readonly map = new Map<string, BlockCacheEntry>();

  get(path: string): BlockCacheEntry | undefined {
    return this.map.get(path);
  }

  set(path: string, entry: BlockCacheEntry): void {
    this.map.delete(path);
    this.map.set(path, entry);
    while (this.map.size > BLOCK_CACHE_LIMIT) {
      const oldest = this.map.keys().next().value as string;
      this.map.delete(oldest);
    }
  }

  delete(path: string): void {
    this.map.delete(path);
  }

  get size(): number {
    return this.map.size;
  }
}

export interface SyncInputs {
  tabs: readonly NoteTab[];
  activePath: string | null;
  rawMode: boolean;
  vaultPath: string | null;
}

export interface SyncScheduler {
  frame(callback: () => void): void;
  microtask(callback: () => void): void;
  /** Runs the callback when the page is idle, with the milliseconds it may take; returns a cancel. */
  idle?(callback: (budgetMs: number) => void): () => void;
}

/** The longest slice of idle work at once: a key pressed meanwhile waits no longer. */
export const IDLE_SLICE_MS = 8;

function idleCallback(cb: (budgetMs: number) => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback((deadline) => cb(Math.min(IDLE_SLICE_MS, deadline.timeRemaining())), { timeout: 1000 });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(() => cb(IDLE_SLICE_MS), 50);
  return () => clearTimeout(timer);
}

const defaultScheduler: SyncScheduler = {
  frame: (cb) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => cb()) : setTimeout(cb, 16)),
  microtask: (cb) => queueMicrotask(cb),
  idle: idleCallback,
};

export interface EditorContentSyncOptions {
  conversion: SyncConversion;
  onContentChange: (path: string, text: string) => void;
  /** Text the page's note-content cache holds for a path (background parsing). */
  cachedNoteText?: (path: string) => string | null;
  /**
   * The paths the content cache holds now: the texts read ahead before this editor was there
   * (the list prefetches from the first listing) are parsed once it is, as later ones are.
   */
  cachedNotePaths?: () => readonly string[];
  /**
   * Whether the note shown under fromPath was renamed to toPath in this window (the tab
   * followed it): the editor then keeps its document, caret and unsaved typing.
   */
  followsRename?: (fromPath: string, toPath: string) => boolean;
  scheduler?: SyncScheduler;
}

const EMPTY_PARAGRAPH: EditorBlock = { type: 'paragraph', content: [] };

function tabFor(tabs: readonly NoteTab[], path: string | null): NoteTab | undefined {
  return path ? tabs.find((t) => pathsEqual(t.entry.path, path)) : undefined;
}

function inlineText(content: unknown): string {
  if (!Array.isArray(content)) return '';
  return content.map((item) => (item && typeof item === 'object' && typeof (item as { text?: unknown }).text === 'string' ? (item as { text: string }).text : '')).join('');
}

export class EditorContentSync {
  readonly blockCache = new EditorBlockCache();
  private readonly options: EditorContentSyncOptions;
  private readonly scheduler: SyncScheduler;
  private editor: SyncEditor | null = null;
  private inputs: SyncInputs = { tabs: [], activePath: null, rawMode: false, vaultPath: null };
  private prevActivePath: string | null = null;
  private lastShownTab: NoteTab | null = null;
  private editorContentPath: string | null = null;
  private pendingLocalContent: { path: string; content: string } | null = null;
  /** The source of the blocks the editor holds (see `SyncConversion.serializeBody`). */
  private shownSource: unknown = null;
  /** Whether the editor's document, once its swap is over, is the shown source's blocks unedited. */
  private sourcePristine = false;
  /** The last text handed over and the body written for it. */
  private lastHanded: { path: string; text: string; body: string } | null = null;
  private suppressChange = false;
  /** A swap whose quiet time (the component's own steps after it) has not ended yet. */
  private awaitingBaseline: { editor: SyncEditor; target: string; swap: number } | null = null;
  private rawSwapPending = false;
  private pendingSwap: { target: string; clearSelection: boolean } | null = null;
  /** Swaps finished so far: the frame after one acts only for the latest. */
  private swaps = 0;
  private prevRawMode = false;
  private changePending = false;
  private changeTimer: ReturnType<typeof setTimeout> | null = null;
  /** The document as last applied or reported: an equal document is no edit. */
  private baselineDoc: unknown = null;
  /** The rest of a long note still being put in by parts (see `PROGRESSIVE_BLOCKS`). */
  private loading: { editor: SyncEditor; target: string; scrollTop: number; next: () => boolean; edited: boolean } | null = null;
  private parseQueue: string[] = [];
  private parseTimer: ReturnType<typeof setTimeout> | null = null;
  private cancelWarm: (() => void) | null = null;
  /** A pause's hand-over waiting for the preparation to end (at most `HANDOVER_WAIT_MS`). */
  private warmWait: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(options: EditorContentSyncOptions) {
    this.options = options;
    this.scheduler = options.scheduler ?? defaultScheduler;
  }

  get editorMounted(): boolean {
    return this.editor !== null;
  }

  /** The path whose blocks the editor really holds. */
  get contentPath(): string | null {
    return this.editorContentPath;
  }

  /** Called when the editor mounts (or null when it unmounts); runs a swap that waited for it. */
  setEditor(editor: SyncEditor | null): void {
    if (editor === this.editor) return;
    if (!editor) {
      // An edit made while a long note was still coming in is handed over with the whole note.
      if (this.changePending) this.completeLoading();
      else this.cancelLoading();
      this.flushPendingEditorChange();
      // Its frame steps end with it: the opening mark is not left on its container.
      this.editor?.container()?.removeAttribute(OPENING_ATTRIBUTE);
    }
    this.editor = editor;
    // A new editor holds none of the user's text (its edits were handed over above): the
    // tab's text is what it must show, however old.
    this.pendingLocalContent = null;
    if (!editor) {
      this.editorContentPath = null;
      this.dropParseQueue();
      return;
    }
    const waiting = this.pendingSwap;
    this.pendingSwap = null;
    if (waiting) this.scheduler.microtask(() => this.runSwap(waiting.target, waiting.clearSelection));
    else this.update(this.inputs);
    // Most recently used first: those are the notes the user is likeliest to open next.
    for (const path of [...(this.options.cachedNotePaths?.() ?? [])].reverse()) this.queueBackgroundParse(path);
  }

  // ---- edits ------------------------------------------------------------------------

  handleEditorChange(): void {
    if (this.suppressChange || this.disposed) return;
    if (this.loading) this.loading.edited = true;
    this.changePending = true;
    if (this.changeTimer) clearTimeout(this.changeTimer);
    this.changeTimer = setTimeout(() => {
      this.changeTimer = null;
      // A long note typed in soon after it was shown may not have its hand-over prepared
      // yet: written now, the whole note would be written in one task (tens of ms at
      // thousands of blocks). The preparation goes on in idle slices and hands over when
      // it ends.
      if (this.cancelWarm) {
        this.warmWait ??= setTimeout(() => this.flushPendingEditorChange(), HANDOVER_WAIT_MS);
        return;
      }
      this.flushPendingEditorChange();
    }, CHANGE_DEBOUNCE_MS);
  }

  /** Hands a pending change over at once; true when there was one. */
  flushPendingEditorChange(): boolean {
    if (this.changeTimer) {
      clearTimeout(this.changeTimer);
      this.changeTimer = null;
    }
    if (this.warmWait) {
      clearTimeout(this.warmWait);
      this.warmWait = null;
    }
    if (!this.changePending) return false;
    this.changePending = false;
    this.reportChange();
    return true;
  }

  /** The save pipeline's flush hook: hands over the pending change when it is the given note's. */
  flushForPath(path: string): boolean {
    return pathsEqual(path, this.inputs.activePath) ? this.flushPendingEditorChange() : false;
  }

  private reportChange(): void {
    // The text handed over is always the whole note's, never the part shown so far.
    this.completeLoading();
    const editor = this.editor;
    const path = this.prevActivePath;
    if (!editor || !path || !pathsEqual(this.editorContentPath, path)) return;
    const tab = tabFor(this.inputs.tabs, path) ?? (this.lastShownTab && pathsEqual(this.lastShownTab.entry.path, path) ? this.lastShownTab : undefined);
    if (!tab || tab.loadFailed) return;
    const snapshot = editor.docSnapshot();
    if (this.baselineDoc !== null && editor.sameDoc(snapshot, this.baselineDoc)) return;
    const { conversion } = this.options;
    const source = this.shownSource;
    let body = conversion.serializeBody(editor, 'editor change', source ?? undefined);
    if (body === null) return;
    this.baselineDoc = snapshot;
    // (With a source, only what the writer wrote has its images turned back, not text kept as read.)
    if (this.inputs.vaultPath && !source) body = conversion.relativizeImageUrlsForStorage(body, this.inputs.vaultPath);
    // The tab holding the text this editor last handed over is told from by that text's own
    // body: normalizing the whole note again for the comparison took a millisecond a pause.
    const handed = this.lastHanded;
    const unchanged = handed && pathsEqual(handed.path, path) && handed.text === tab.content
      ? body === handed.body
      : body === conversion.normalizedBodyForComparison(tab.content);
    if (unchanged) return;
    const text = conversion.frontmatterOf(tab.content) + body;
    this.lastHanded = { path, text, body };
    this.pendingLocalContent = { path, content: text };
    this.writeCache(path, text);
    this.options.onContentChange(path, text);
  }

  // ---- tabs -------------------------------------------------------------------------

  /** Runs after every change of the tabs, the active path, the raw mode or the vault. */
  update(inputs: SyncInputs): void {
    if (this.disposed) return;
    // The shown note's tab may leave the list in the same step that opens the next note;
    // its text is still needed to hand over an edit made just before.
    const shown = tabFor(this.inputs.tabs, this.prevActivePath);
    if (shown) this.lastShownTab = shown;
    this.inputs = inputs;
    const rawEnded = this.prevRawMode && !inputs.rawMode;
    if (this.prevRawMode !== inputs.rawMode) this.dropParseQueue();
    this.prevRawMode = inputs.rawMode;
    if (inputs.rawMode) {
      this.flushPendingEditorChange();
      return;
    }
    const active = inputs.activePath;
    let pathChanged = !pathsEqual(active, this.prevActivePath) || (active === null) !== (this.prevActivePath === null);
    let leftWhileLoading = false;
    if (pathChanged) {
      // A long note left before all of it came in: only an edit made meanwhile needs the
      // rest (to hand over the whole text); else the rest is dropped and the note is not
      // cached from the editor (its parsed blocks stay cached). A renamed note (and an
      // untitled one, which may come back under its heading's name) keeps the editor's
      // document, which must then be all of it.
      const prev = this.prevActivePath;
      const moved = !!prev && (lastPathSegment(prev).startsWith('untitled-') || (!!active && !!this.options.followsRename?.(prev, active)));
      leftWhileLoading = !!this.loading && !this.changePending && !moved;
      if (leftWhileLoading) this.cancelLoading();
      else this.completeLoading();
      this.flushPendingEditorChange();
      // The shown note only moved: what follows is the same as for a new text of it.
      if (active && this.followRename(active)) pathChanged = false;
    }
    if (pathChanged) {
      this.pendingLocalContent = null;
      const prev = this.prevActivePath;
      if (prev && this.editor && pathsEqual(this.editorContentPath, prev) && !leftWhileLoading) {
        const prevTab = tabFor(inputs.tabs, prev) ?? (this.lastShownTab && pathsEqual(this.lastShownTab.entry.path, prev) ? this.lastShownTab : undefined);
        const cached = this.blockCache.get(prev);
        this.writeCache(prev, prevTab?.content ?? cached?.sourceContent ?? '');
      }
    }
    if (!active) {
      this.prevActivePath = null;
      return;
    }
    const tab = tabFor(inputs.tabs, active);
    if (!tab) return;
    if (pathChanged && this.keepAfterUntitledRename(active, tab)) return;
    this.prevActivePath = active;
    let clearSelection = pathChanged;
    if (!pathChanged) {
      // Comparing with the tab's text needs the whole note in the editor.
      this.completeLoading();
      if (rawEnded) {
        this.blockCache.delete(active);
        this.rawSwapPending = true;
      } else if (this.pendingLocalContent && pathsEqual(this.pendingLocalContent.path, active) && this.pendingLocalContent.content === tab.content) {
        // The echo of the user's own last text: the editor shows it, no need to write it out again.
        this.writeCache(active, tab.content);
        this.pendingLocalContent = null;
        return;
      } else if (this.editor && this.holdsAppliedText(active, tab)) {
        // Nothing changed on either side since the editor last took or gave this text:
        // no need to write the whole document out to compare.
        this.writeCache(active, tab.content);
        this.pendingLocalContent = null;
        return;
      } else if (this.editor && !(this.changePending && this.pendingLocalContent && pathsEqual(this.pendingLocalContent.path, active)) && this.editorShows(tab)) {
        // (Skipped while the user is still typing past their last handed-over text: the
        // editor then differs from any tab text until its next hand-over, and writing a long
        // note out to compare would cost a key's time on every save echo.)
        this.writeCache(active, tab.content);
        this.editorContentPath = active;
        this.pendingLocalContent = null;
        return;
      } else if (this.pendingLocalContent && pathsEqual(this.pendingLocalContent.path, active)) {
        // Until the tab shows the user's own last text, whatever else it holds is older
        // than what the editor shows: keep the editor.
        return;
      } else {
        const cached = this.blockCache.get(active);
        if (cached && cached.sourceContent === tab.content && pathsEqual(this.editorContentPath, active)) {
          if (!this.rawSwapPending) this.writeCache(active, tab.content);
          return;
        }
        clearSelection = !cached || cached.sourceContent !== tab.content;
      }
    }
    this.requestSwap(active, clearSelection);
  }

  /** Whether the editor still holds, unedited, the document it applied or reported for the tab's text. */
  private holdsAppliedText(active: string, tab: NoteTab): boolean {
    const editor = this.editor;
    if (!editor || this.changePending || this.baselineDoc === null || !pathsEqual(this.editorContentPath, active)) return false;
    if (this.blockCache.get(active)?.sourceContent !== tab.content) return false;
    return editor.sameDoc(editor.docSnapshot(), this.baselineDoc);
  }

  /** Whether the editor's document already stands for the tab's text. */
  private editorShows(tab: NoteTab): boolean {
    if (!this.editor || !pathsEqual(this.editorContentPath, tab.entry.path)) return false;
    const body = this.options.conversion.serializeBody(this.editor, 'active tab comparison', this.shownSource ?? undefined);
    return body !== null && body === this.options.conversion.normalizedBodyForComparison(tab.content);
  }

  /**
   * The shown note was renamed: its blocks, cache entry and the text the editor last handed
   * over move to the new path, so that neither the document nor the caret is replaced. The
   * user may well be typing in the very heading the note was named after.
   */
  private followRename(active: string): boolean {
    const prev = this.prevActivePath;
    if (!prev || !this.editor || !pathsEqual(this.editorContentPath, prev)) return false;
    if (!this.options.followsRename?.(prev, active) || !tabFor(this.inputs.tabs, active)) return false;
    const cached = this.blockCache.get(prev);
    this.blockCache.delete(prev);
    if (cached) this.blockCache.set(active, cached);
    const handed = this.pendingLocalContent;
    if (handed && pathsEqual(handed.path, prev)) this.pendingLocalContent = { path: active, content: handed.content };
    this.editorContentPath = active;
    this.prevActivePath = active;
    this.scheduler.frame(() => this.dispatchSwapped(active));
    return true;
  }

  /**
   * Without word of renames from the host: an untitled note renamed after its heading keeps
   * the editor's document (and the caret) instead of being swapped for the same text under
   * its new name.
   */
  private keepAfterUntitledRename(active: string, tab: NoteTab): boolean {
    const prev = this.prevActivePath;
    const editor = this.editor;
    if (!prev || !editor || !pathsEqual(this.editorContentPath, prev)) return false;
    if (!lastPathSegment(prev).startsWith('untitled-')) return false;
    const first = editor.document[0];
    if (!first || first.type !== 'heading' || first.props?.level !== 1) return false;
    const heading = inlineText(first.content).trim();
    if (heading === '') return false;
    const { conversion } = this.options;
    if (conversion.slugifyTitle(heading) !== lastPathSegment(active).replace(/\.md$/i, '')) return false;
    const body = conversion.serializeBody(editor, 'untitled rename comparison', this.shownSource ?? undefined);
    if (body === null) return false;
    const a = body.trimEnd();
    const b = conversion.normalizedBodyForComparison(tab.content).trimEnd();
    if (!(a === b || a.startsWith(b) || b.startsWith(a))) return false;
    this.blockCache.delete(prev);
    this.writeCache(active, tab.content);
    this.editorContentPath = active;
    this.prevActivePath = active;
    this.scheduler.frame(() => this.dispatchSwapped(active));
    return true;
  }

  // ---- swapping ---------------------------------------------------------------------

  private requestSwap(target: string, clearSelection: boolean): void {
    this.suppressChange = true;
    if (!this.editor) {
      this.pendingSwap = { target, clearSelection };
      return;
    }
    this.scheduler.microtask(() => this.runSwap(target, clearSelection));
  }

  private runSwap(target: string, clearSelection: boolean): void {
    const editor = this.editor;
    if (this.disposed || !pathsEqual(this.prevActivePath, target)) {
      this.suppressChange = false;
      return;
    }
    if (!editor) {
      this.pendingSwap = { target, clearSelection };
      return;
    }
    this.rawSwapPending = false;
    if (clearSelection) this.clearPageSelection(editor);
    const tab = tabFor(this.inputs.tabs, target);
    const text = tab?.content ?? '';
    const { conversion } = this.options;
    if (conversion.editorBodyOf(text).trim() === '') {
      const blocks = [{ ...EMPTY_PARAGRAPH }];
      this.blockCache.set(target, { blocks, scrollTop: 0, sourceContent: text });
      this.showSource(null, false);
      this.applyBlocks(target, blocks, 0);
      return;
    }
    try {
      const cached = this.blockCache.get(target);
      let blocks: EditorBlock[];
      let scrollTop = 0;
      this.cancelLoading();
      if (cached && cached.sourceContent === text && cached.doc !== undefined) {
        // Back to a note shown before: the editor may still hold that very document (a
        // switch away that never got to swap), else its document is put back (a long one
        // by parts, when it is shown from its top).
        const shown = pathsEqual(this.editorContentPath, target) && editor.sameDoc(editor.docSnapshot(), cached.doc);
        const start = performance.now();
        this.showSource(cached.source, cached.pristine === true);
        if (shown) {
          this.finishSwap(editor, target, cached.scrollTop);
          return;
        }
        const count = editor.blockCountOf?.(cached.doc) ?? 0;
        const doc = cached.doc;
        this.markOpening(editor, cached.scrollTop);
        if (cached.scrollTop === 0 && count > PROGRESSIVE_BLOCKS && editor.restoreDocRange?.(doc, 0, FIRST_PART_BLOCKS)) {
          let at = FIRST_PART_BLOCKS;
          let size = NEXT_PART_BLOCKS;
          measure(APPLY_MEASURE, start, target);
          this.startLoading(editor, target, 0, () => {
            editor.restoreDocRange?.(doc, at, Math.min(count, at + size));
            at += size;
            size = LATER_PART_BLOCKS;
            return at >= count;
          });
          this.finishSwap(editor, target, 0);
          return;
        }
        if (editor.restoreDoc?.(doc)) {
          measure(APPLY_MEASURE, start, target);
          this.finishSwap(editor, target, cached.scrollTop);
          return;
        }
      }
      if (cached && cached.sourceContent === text) {
        blocks = cached.blocks;
        scrollTop = cached.scrollTop;
        this.showSource(cached.source, cached.pristine === true);
      } else {
        blocks = this.parse(editor, text, target);
        const source = this.options.conversion.sourceOf?.(blocks) ?? undefined;
        this.blockCache.set(target, { blocks, scrollTop: 0, sourceContent: text, source, pristine: true });
        this.showSource(source, true);
      }
      if (pathsEqual(this.prevActivePath, target)) this.applyBlocks(target, blocks, scrollTop);
      else this.suppressChange = false;
    } catch (error) {
      this.suppressChange = false;
      editor.container()?.removeAttribute(OPENING_ATTRIBUTE);
      console.warn('Failed to parse/swap editor content:', error);
    }
  }

  /**
   * A note about to go in from its top: its container is marked until the frame after the
   * one that draws it (finishSwap), so that its first blocks are laid out whole from the
   * start (richEditor.css). Marked before the document goes in, the first layout of the new
   * blocks is already the right one. A note put back at a scroll position is not marked.
   */
  private markOpening(editor: SyncEditor, scrollTop: number): void {
    editor.container()?.toggleAttribute(OPENING_ATTRIBUTE, scrollTop === 0);
  }

  private applyBlocks(target: string, rawBlocks: EditorBlock[], scrollTop: number): void {
    const editor = this.editor;
    if (!editor) return;
    const blocks = this.options.conversion.normalizeEditorBlocks(rawBlocks);
    this.suppressChange = true;
    try {
      editor.setSelection(editor.document.length === 0 ? 0 : 1);
    } catch (error) {
      console.warn('Failed to reset editor selection before content swap:', error);
    }
    this.markOpening(editor, scrollTop);
    const start = performance.now();
    const byParts = scrollTop === 0 && blocks.length > PROGRESSIVE_BLOCKS && !!editor.replaceDocument && !!editor.appendBlocks;
    try {
      if (byParts) {
        editor.replaceDocument?.(blocks.slice(0, FIRST_PART_BLOCKS));
        let at = FIRST_PART_BLOCKS;
        let size = NEXT_PART_BLOCKS;
        this.startLoading(editor, target, scrollTop, () => {
          editor.appendBlocks?.(blocks.slice(at, at + size));
          at += size;
          size = LATER_PART_BLOCKS;
          return at >= blocks.length;
        });
      } else if (editor.replaceDocument && blocks.length > 0) editor.replaceDocument(blocks);
      else editor.replaceBlocks(editor.document, blocks);
    } catch (error) {
      this.cancelLoading();
      console.warn('applyBlocks failed, trying fallback:', error);
      try {
        editor.loadHTML(editor.blocksToHTMLLossy(blocks));
      } catch (fallbackError) {
        console.warn('Fallback also failed:', fallbackError);
      }
    }
    measure(APPLY_MEASURE, start, target);
    this.finishSwap(editor, target, scrollTop);
  }

  /**
   * The document is in: the editor holds the note from now on and says so at once (the next
   * frame draws it). In that frame, before it is drawn, the scroll position is put back and
   * the baseline taken, once the component's own steps after the swap are over. Only the
   * latest swap's frame does that: a swap made before an earlier one's frame would otherwise
   * have its document cached as the earlier note's.
   */
  private finishSwap(editor: SyncEditor, target: string, scrollTop: number): void {
    this.suppressChange = true;
    this.editorContentPath = target;
    const swap = ++this.swaps;
    this.awaitingBaseline = { editor, target, swap };
    const container = editor.container();
    this.scheduler.frame(() => {
      if (this.editor !== editor || swap !== this.swaps) return;
      this.endSwapQuiet();
      if (container) container.scrollTop = scrollTop;
      // The note is drawn: its first blocks may skip layout like the rest again.
      this.scheduler.frame(() => {
        if (swap === this.swaps) container?.removeAttribute(OPENING_ATTRIBUTE);
      });
    });
    // Announced once that frame step is queued: a listener's own step in that frame (the
    // caret and scroll put back after raw mode) comes after the scroll position set here.
    this.dispatchSwapped(target);
  }

  /**
   * The user is about to change the note (a key, a paste, a drop): what follows is an edit,
   * even before the frame that ends the swap's quiet time. A loaded machine can hold that
   * frame back while the user already types; the baseline taken then would have taken the
   * typing in as the note's own text, and nothing of it would have been saved.
   */
  handleUserInput(): void {
    // A long note still coming in by parts is put in whole before the key acts: a key that
    // goes far (Ctrl+End) then finds the note's real end, and no part goes in while the user
    // types (in the desktop web view under load, a part put in between a key and the editor
    // reading its text back moved the caret to the start of the line being typed).
    if (this.loading?.editor === this.editor) this.completeLoading();
    if (this.awaitingBaseline?.editor === this.editor && this.awaitingBaseline?.swap === this.swaps) this.endSwapQuiet();
  }

  /** The swap's own steps are over: changes count as edits from here, told from this document. */
  private endSwapQuiet(): void {
    const awaiting = this.awaitingBaseline;
    if (!awaiting) return;
    this.awaitingBaseline = null;
    this.suppressChange = false;
    if (!this.loading) this.takeBaseline(awaiting.editor, awaiting.target);
  }

  /** The blocks about to go in and the source they were read from (pristine: with no edit in them). */
  private showSource(source: unknown, pristine: boolean): void {
    this.shownSource = source ?? null;
    this.sourcePristine = pristine && source != null;
  }

  /** The whole note is in the editor: its document is the one an edit is told from, and the one cached. */
  private takeBaseline(editor: SyncEditor, target: string): void {
    this.baselineDoc = editor.docSnapshot();
    // Only a document made straight from the source's blocks is their "before"; one cached
    // from the editor later may hold edits.
    if (this.sourcePristine && this.shownSource) this.options.conversion.bindSource?.(this.shownSource, editor);
    this.sourcePristine = false;
    const cached = this.blockCache.get(target);
    if (cached && cached.sourceContent === (tabFor(this.inputs.tabs, target)?.content ?? cached.sourceContent)) cached.doc = this.baselineDoc;
    this.warmHandover(editor, target);
  }

  /**
   * While the user reads the note just shown, its hand-over is prepared in idle slices (the
   * blocks read out and written), so that the first one after an edit writes only what
   * the edit changed. Stops when another note is shown or the editor goes.
   */
  private warmHandover(editor: SyncEditor, target: string): void {
    this.stopWarming();
    const warm = this.options.conversion.warmBody;
    if (!warm) return;
    const idle = this.scheduler.idle ?? idleCallback;
    const step = (budgetMs: number) => {
      this.cancelWarm = null;
      if (this.disposed || this.editor !== editor || this.loading || this.inputs.rawMode || !pathsEqual(this.editorContentPath, target)) return;
      const text = tabFor(this.inputs.tabs, target)?.content;
      if (text === undefined) return;
      const end = performance.now() + Math.max(1, budgetMs);
      if (!warm(editor, text, () => performance.now() < end)) this.cancelWarm = idle(step);
      else if (this.warmWait) this.flushPendingEditorChange();
    };
    this.cancelWarm = idle(step);
  }

  private stopWarming(): void {
    this.cancelWarm?.();
    this.cancelWarm = null;
  }

  // ---- a long note put in by parts ------------------------------------------------------

  /** `next` puts the next part in and says whether it was the last. */
  private startLoading(editor: SyncEditor, target: string, scrollTop: number, next: () => boolean): void {
    const loading = { editor, target, scrollTop, next, edited: false };
    this.loading = loading;
    const step = () => {
      if (this.loading !== loading) return;
      this.putNextPart(loading);
      if (this.loading === loading) this.scheduler.frame(step);
    };
    this.scheduler.frame(() => this.scheduler.frame(step));
  }

  private putNextPart(loading: NonNullable<EditorContentSync['loading']>): void {
    // The parts are not edits: the flag is held only while a part goes in, so that a key
    // typed between two parts still counts.
    const suppressed = this.suppressChange;
    this.suppressChange = true;
    let last = true;
    try {
      last = loading.next();
    } catch (error) {
      console.warn('Failed to parse/swap editor content:', error);
    } finally {
      this.suppressChange = suppressed;
    }
    if (!last) return;
    this.loading = null;
    if (this.editor !== loading.editor || !pathsEqual(this.editorContentPath, loading.target)) return;
    // With an edit made meanwhile the document is no longer the loaded text's: no baseline,
    // so the edit is told from the tab's text when it is handed over.
    if (loading.edited) {
      this.baselineDoc = null;
      this.sourcePristine = false;
    } else this.takeBaseline(loading.editor, loading.target);
  }

  /** Puts the rest of a long note in at once (its whole text is needed now). */
  private completeLoading(): void {
    while (this.loading) this.putNextPart(this.loading);
  }

  /** Drops the rest of a long note: the part in the editor is no note's text. */
  private cancelLoading(): void {
    if (!this.loading) return;
    this.loading = null;
    this.editorContentPath = null;
  }

  private parse(editor: SyncEditor, text: string, path: string): EditorBlock[] {
    const start = performance.now();
    const blocks = this.options.conversion.blocksForText(editor, text, path, this.inputs.vaultPath);
    measure(PARSE_MEASURE, start, path);
    return blocks;
  }

  private clearPageSelection(editor: SyncEditor): void {
    const container = editor.container();
    if (!container || typeof document === 'undefined') return;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && container.contains(focused)) focused.blur();
    const selection = typeof window !== 'undefined' ? window.getSelection() : null;
    if (!selection) return;
    for (let i = selection.rangeCount - 1; i >= 0; i -= 1) {
      const range = selection.getRangeAt(i);
      if (container.contains(range.startContainer) || container.contains(range.endContainer)) selection.removeRange(range);
    }
  }

  private dispatchSwapped(path: string): void {
    if (typeof window === 'undefined') return;
    emit('velto:editor-tab-swapped', { path });
  }

  private writeCache(path: string, sourceContent: string): void {
    const editor = this.editor;
    if (!editor) return;
    this.completeLoading();
    const doc = editor.docSnapshot();
    const scrollTop = editor.scrollTop?.() ?? editor.container()?.scrollTop ?? 0;
    // The blocks are read from the document only if they are ever needed (another editor, or a
    // document that cannot be put back): reading them out of a long note costs as much as a parse.
    const blocksOf = editor.blocksOf?.bind(editor);
    let blocks: EditorBlock[] | null = blocksOf ? null : editor.document;
    const entry = { doc, scrollTop, sourceContent, source: this.shownSource ?? undefined } as BlockCacheEntry;
    Object.defineProperty(entry, 'blocks', {
      enumerable: true,
      get: () => (blocks ??= blocksOf ? blocksOf(doc) : []),
      set: (value: EditorBlock[]) => {
        blocks = value;
      },
    });
    this.blockCache.set(path, entry);
  }

  // ---- background parsing -------------------------------------------------------------

  /** Queues a path whose text reached the content cache, to be parsed while the user reads. */
  queueBackgroundParse(path: string): void {
    if (this.disposed || this.parseQueue.includes(path)) return;
    this.parseQueue.push(path);
    this.scheduleParse();
  }

  private scheduleParse(): void {
    if (this.parseTimer || this.parseQueue.length === 0) return;
    this.parseTimer = setTimeout(() => {
      this.parseTimer = null;
      const editor = this.editor;
      if (!editor || this.inputs.rawMode) {
        this.scheduleParse();
        return;
      }
      const path = this.parseQueue.shift() as string;
      const text = this.options.cachedNoteText?.(path) ?? null;
      const cached = this.blockCache.get(path);
      if (text !== null && text.length <= BACKGROUND_PARSE_MAX_CHARS && cached?.sourceContent !== text && !pathsEqual(path, this.editorContentPath)) {
        try {
          const body = this.options.conversion.editorBodyOf(text);
          const blocks = body.trim() === '' ? [{ ...EMPTY_PARAGRAPH }] : this.parse(editor, text, path);
          const doc = editor.docOf?.(this.options.conversion.normalizeEditorBlocks(blocks));
          const source = this.options.conversion.sourceOf?.(blocks) ?? undefined;
          this.blockCache.set(path, { blocks, scrollTop: 0, sourceContent: text, source, pristine: true, ...(doc === undefined ? {} : { doc }) });
        } catch (error) {
          console.warn('Failed to parse/swap editor content:', error);
        }
      }
      this.scheduleParse();
    }, BACKGROUND_PARSE_MS);
  }

  /** Leaving or entering raw mode drops the queue. */
  dropParseQueue(): void {
    this.parseQueue = [];
    if (this.parseTimer) clearTimeout(this.parseTimer);
    this.parseTimer = null;
  }

  dispose(): void {
    if (this.changePending) this.completeLoading();
    this.flushPendingEditorChange();
    this.cancelLoading();
    this.dropParseQueue();
    this.stopWarming();
    this.disposed = true;
    this.editor = null;
  }
}
