import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACKGROUND_PARSE_MAX_CHARS, CHANGE_DEBOUNCE_MS, EditorBlockCache, EditorContentSync, FIRST_PART_BLOCKS, HANDOVER_WAIT_MS, OPENING_ATTRIBUTE, PROGRESSIVE_BLOCKS, type EditorBlock, type EditorContentSyncOptions, type SyncConversion, type SyncEditor } from './editorContentSync';
import { normalizeVaultEntry } from './normalize';
import type { NoteTab } from './noteTabs';

// A stand-in editor whose document is one paragraph per Markdown paragraph, and the matching
// conversion: enough to show what the sync swaps, caches and reports.
const para = (text: string): EditorBlock => ({ type: 'paragraph', content: text === '' ? [] : [{ type: 'text', text }] });
const textOf = (b: EditorBlock) => (Array.isArray(b.content) ? (b.content as Array<{ text?: string }>).map((c) => c.text ?? '').join('') : '');

function splitFm(text: string): [string, string] {
  if (!text.startsWith('---\n')) return ['', text];
  const end = text.indexOf('\n---\n', 3);
  return end < 0 ? ['', text] : [text.slice(0, end + 5), text.slice(end + 5)];
}

function serialize(blocks: EditorBlock[]): string {
  const parts = blocks.map((b) => (b.type === 'heading' ? `# ${textOf(b)}` : textOf(b))).filter((t) => t !== '');
  return parts.length === 0 ? '' : `${parts.join('\n\n')}\n`;
}

function parseBody(body: string): EditorBlock[] {
  return body.trim().split(/\n\n+/).map((p) => (p.startsWith('# ') ? { type: 'heading', props: { level: 1 }, content: [{ type: 'text', text: p.slice(2).trim() }] } : para(p.trim())));
}

function makeConversion() {
  const conversion: SyncConversion = {
    frontmatterOf: (text) => splitFm(text)[0],
    editorBodyOf: (text) => splitFm(text)[1].trimStart(),
    serializeBody: (editor) => serialize(editor.document),
    normalizedBodyForComparison: (text) => serialize(parseBody(splitFm(text)[1])),
    relativizeImageUrlsForStorage: (md) => md,
    // A bare "#" first line is an empty title, as the Markdown layer reads it.
    blocksForText: vi.fn((_editor: SyncEditor, text: string) => {
      const [first, ...rest] = splitFm(text)[1].trimStart().split('\n');
      if (first.trimEnd() !== '#') return parseBody(splitFm(text)[1]);
      return [{ type: 'heading', props: { level: 1 }, content: [] }, ...parseBody(rest.join('\n'))];
    }),
    normalizeEditorBlocks: (blocks) => blocks,
    slugifyTitle: (title) => title.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, ''),
  };
  return conversion;
}

class FakeEditor implements SyncEditor {
  component = null;
  document: EditorBlock[] = [para('')];
  snapshot: { blocks?: EditorBlock[] } = {};
  replaced = 0;
  restored = 0;
  failReplace = false;
  html: string | null = null;
  readonly element = document.createElement('div');
  onEdit: () => void = () => {};
  replaceBlocks(_remove: EditorBlock[], insert: EditorBlock[]) {
    if (this.failReplace) throw new Error('broken block');
    this.replaced += 1;
    this.document = insert;
    this.snapshot = {};
    // The component reports its own replacement as a change, as the real one does.
    this.onEdit();
  }
  blocksToHTMLLossy(blocks: EditorBlock[]) {
    return blocks.map((b) => `<p>${textOf(b)}</p>`).join('');
  }
  loadHTML(html: string) {
    this.html = html;
  }
  setSelection() {}
  docSnapshot() {
    this.snapshot.blocks ??= this.document;
    return this.snapshot;
  }
  restoreDoc(snapshot: unknown) {
    const { blocks } = snapshot as { blocks?: EditorBlock[] };
    if (!blocks) return false;
    this.restored += 1;
    this.document = blocks;
    this.snapshot = snapshot as { blocks: EditorBlock[] };
    this.onEdit();
    return true;
  }
  sameDoc(a: unknown, b: unknown) {
    return a === b;
  }
  container() {
    return this.element;
  }
  type(text: string) {
    const last = this.document[this.document.length - 1];
    this.document = [...this.document.slice(0, -1), { ...last, content: [{ type: 'text', text: textOf(last) + text }] }];
    this.snapshot = {};
    this.onEdit();
  }
}

const tab = (path: string, content: string, extra: Partial<NoteTab> = {}): NoteTab => ({ entry: normalizeVaultEntry({ path }, '/v'), content, ...extra });

/** An editor that also takes a long note by parts, as the real one does. */
class PartsEditor extends FakeEditor {
  replaceDocument(blocks: EditorBlock[]) {
    this.replaceBlocks(this.document, blocks);
  }
  appendBlocks(blocks: EditorBlock[]) {
    this.document = [...this.document, ...blocks];
    this.snapshot = {};
    this.onEdit();
  }
  blockCountOf(snapshot: unknown) {
    return (snapshot as { blocks?: EditorBlock[] }).blocks?.length ?? 0;
  }
  restoreDocRange(snapshot: unknown, from: number, to: number) {
    const blocks = (snapshot as { blocks?: EditorBlock[] }).blocks;
    if (!blocks) return false;
    this.restored += 1;
    if (from === 0) this.replaceBlocks(this.document, blocks.slice(0, to));
    else this.appendBlocks(blocks.slice(from, to));
    return true;
  }
}

function setup(options: Partial<EditorContentSyncOptions> = {}, editor: FakeEditor = new FakeEditor()) {
  const frames: Array<() => void> = [];
  const idles: Array<(budgetMs: number) => void> = [];
  const changes: Array<[string, string]> = [];
  const conversion = makeConversion();
  const idle = (cb: (budgetMs: number) => void) => {
    idles.push(cb);
    return () => {
      if (idles.includes(cb)) idles.splice(idles.indexOf(cb), 1);
    };
  };
  const sync = new EditorContentSync({
    ...options,
    conversion,
    onContentChange: (path, text) => changes.push([path, text]),
    scheduler: { frame: (cb) => frames.push(cb), microtask: (cb) => queueMicrotask(cb), idle },
  });
  editor.onEdit = () => sync.handleEditorChange();
  sync.setEditor(editor);
  const settle = async () => {
    for (let i = 0; i < 5; i += 1) {
      await Promise.resolve();
      frames.splice(0).forEach((f) => f());
    }
  };
  let tabs: NoteTab[] = [];
  const show = async (next: NoteTab | null, active = next?.entry.path ?? null) => {
    tabs = next ? [next] : [];
    sync.update({ tabs, activePath: active, rawMode: false, vaultPath: '/v' });
    await settle();
  };
  return { sync, editor, changes, conversion, settle, show, frames, idles, tabs: () => tabs };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('EditorContentSync', () => {
  it('shows an opened note without reporting the swap as an edit', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', '---\ntitle: A\n---\nfirst\n\nsecond\n'));
    expect(editor.document.map(textOf)).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1000);
    expect(changes).toEqual([]);
  });

  it('prepares the hand-over of a note just shown in idle slices, for that note only', async () => {
    const { conversion, show, idles } = setup();
    const warmed: string[] = [];
    conversion.warmBody = (_editor, text) => {
      warmed.push(text);
      return warmed.length >= 2;
    };
    await show(tab('/v/a.md', 'a\n'));
    idles.splice(0).forEach((slice) => slice(8));
    expect(idles).toHaveLength(1);
    idles.splice(0).forEach((slice) => slice(8));
    expect(idles).toHaveLength(0);
    expect(warmed).toEqual(['a\n', 'a\n']);
    // Another note shown before its slice ran: the first one's is dropped.
    await show(tab('/v/b.md', 'b\n'));
    await show(tab('/v/c.md', 'c\n'));
    idles.splice(0).forEach((slice) => slice(8));
    expect(warmed.slice(2)).toEqual(['c\n']);
  });

  it('hands a pause over once the note\'s hand-over is prepared, or after the longest wait; a flush at once', async () => {
    for (const ending of ['prepared', 'waited', 'flushed'] as const) {
      const { sync, editor, changes, conversion, show, idles } = setup();
      let slices = 0;
      conversion.warmBody = () => (slices += 1) >= 3;
      await show(tab('/v/a.md', 'a\n'));
      idles.splice(0).forEach((slice) => slice(8));
      editor.type('b');
      vi.advanceTimersByTime(CHANGE_DEBOUNCE_MS);
      // Still being prepared: the pause's hand-over waits.
      expect(changes).toEqual([]);
      if (ending === 'prepared') {
        idles.splice(0).forEach((slice) => slice(8));
        expect(changes).toEqual([]);
        idles.splice(0).forEach((slice) => slice(8));
      } else if (ending === 'waited') {
        vi.advanceTimersByTime(HANDOVER_WAIT_MS - 1);
        expect(changes).toEqual([]);
        vi.advanceTimersByTime(1);
      } else {
        expect(sync.flushPendingEditorChange()).toBe(true);
      }
      expect(changes.map(([path]) => path), ending).toEqual(['/v/a.md']);
      // Handed over once.
      idles.splice(0).forEach((slice) => slice(8));
      vi.advanceTimersByTime(HANDOVER_WAIT_MS);
      expect(changes, ending).toHaveLength(1);
      sync.dispose();
    }
  });

  it('saves a key typed before the frame that ends a swap, which the component steps of that swap are not', async () => {
    const { sync, editor, changes, frames } = setup();
    sync.update({ tabs: [tab('/v/a.md', 'hello\n')], activePath: '/v/a.md', rawMode: false, vaultPath: '/v' });
    for (let i = 0; i < 3; i += 1) await Promise.resolve();
    expect(editor.document.map(textOf)).toEqual(['hello']);
    // The component's own step after the swap, then the user's key, both before any frame.
    editor.onEdit();
    sync.handleUserInput();
    editor.type(' there');
    frames.splice(0).forEach((f) => f());
    vi.advanceTimersByTime(150);
    expect(changes).toEqual([['/v/a.md', 'hello there\n']]);
  });

  it('reports an edit 150 ms after the last change, frontmatter kept as it was', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', '---\ntitle: A\n---\nhello\n'));
    editor.type(' w');
    vi.advanceTimersByTime(100);
    editor.type('orld');
    vi.advanceTimersByTime(149);
    expect(changes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(changes).toEqual([['/v/a.md', '---\ntitle: A\n---\nhello world\n']]);
  });

  it('tells a later pause from the text it handed over last, without normalizing the note again; an outside text is still normalized', async () => {
    const { editor, changes, conversion, show } = setup();
    const normalized = vi.spyOn(conversion, 'normalizedBodyForComparison');
    await show(tab('/v/a.md', '---\ntitle: A\n---\nhello\n'));
    editor.type('!');
    vi.advanceTimersByTime(CHANGE_DEBOUNCE_MS);
    expect(changes).toEqual([['/v/a.md', '---\ntitle: A\n---\nhello!\n']]);
    // The echo of that text, then an edit that leaves the text as it was, then a real one.
    await show(tab('/v/a.md', '---\ntitle: A\n---\nhello!\n'));
    normalized.mockClear();
    editor.type('');
    vi.advanceTimersByTime(CHANGE_DEBOUNCE_MS);
    editor.type('?');
    vi.advanceTimersByTime(CHANGE_DEBOUNCE_MS);
    expect(changes.slice(1)).toEqual([['/v/a.md', '---\ntitle: A\n---\nhello!?\n']]);
    expect(normalized).not.toHaveBeenCalled();
    // A text from elsewhere under the editor's last edit (no echo of it yet).
    await show(tab('/v/a.md', '---\ntitle: A\n---\nhello!?\n\n\n'));
    editor.type('');
    vi.advanceTimersByTime(CHANGE_DEBOUNCE_MS);
    expect(changes).toHaveLength(2);
    expect(normalized).toHaveBeenCalled();
  });

  it('hands an edit over for the old note before the next one is shown', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', 'a\n'));
    editor.type('!');
    await show(tab('/v/b.md', 'b\n'));
    expect(changes).toEqual([['/v/a.md', 'a!\n']]);
    expect(editor.document.map(textOf)).toEqual(['b']);
  });

  it('a note returned to gets its own document back whole, with its scroll position, unparsed', async () => {
    const { editor, show, conversion, changes } = setup();
    await show(tab('/v/a.md', 'a\n'));
    editor.element.scrollTop = 120;
    await show(tab('/v/b.md', 'b\n'));
    const parses = vi.mocked(conversion.blocksForText).mock.calls.length;
    const replaced = editor.replaced;
    await show(tab('/v/a.md', 'a\n'));
    expect(vi.mocked(conversion.blocksForText).mock.calls.length).toBe(parses);
    expect([editor.replaced, editor.restored]).toEqual([replaced, 1]);
    expect(editor.document.map(textOf)).toEqual(['a']);
    expect(editor.element.scrollTop).toBe(120);
    vi.advanceTimersByTime(500);
    expect(changes).toEqual([]);
  });

  it('switching away and straight back, before the other note was shown, leaves the document alone', async () => {
    const { sync, editor, show, settle } = setup();
    const a = tab('/v/a.md', 'a\n');
    await show(a);
    const replaced = editor.replaced;
    sync.update({ tabs: [a, tab('/v/b.md', 'b\n')], activePath: '/v/b.md', rawMode: false, vaultPath: '/v' });
    sync.update({ tabs: [a], activePath: '/v/a.md', rawMode: false, vaultPath: '/v' });
    await settle();
    expect([editor.replaced, editor.restored]).toEqual([replaced, 0]);
    expect(editor.document.map(textOf)).toEqual(['a']);
  });

  it('two notes swapped in before a frame: each announced as it goes in, each keeping its own document', async () => {
    const { sync, editor, show, settle, frames } = setup();
    await show(tab('/v/a.md', 'a\n'));
    // What is announced, and how many frame steps are queued by then.
    const swapped: Array<[string, number]> = [];
    const onSwap = (e: Event) => swapped.push([(e as CustomEvent<{ path: string }>).detail.path, frames.length]);
    window.addEventListener('velto:editor-tab-swapped', onSwap);
    for (const next of [tab('/v/b.md', 'b\n'), tab('/v/c.md', 'c\n')]) {
      sync.update({ tabs: [next], activePath: next.entry.path, rawMode: false, vaultPath: '/v' });
      await Promise.resolve();
    }
    // Announced with the document in, before the frame that draws it, and after the sync's
    // own step in that frame is queued (a listener's step then comes after it).
    expect(swapped).toEqual([['/v/b.md', 1], ['/v/c.md', 2]]);
    await settle();
    window.removeEventListener('velto:editor-tab-swapped', onSwap);
    await show(tab('/v/b.md', 'b\n'));
    expect(editor.document.map(textOf)).toEqual(['b']);
    await show(tab('/v/c.md', 'c\n'));
    expect(editor.document.map(textOf)).toEqual(['c']);
  });

  it('a note shown from its top is marked as opening until the frame after its first, whatever swaps follow', async () => {
    const { sync, editor, show, frames } = setup();
    const opening = () => editor.element.hasAttribute(OPENING_ATTRIBUTE);
    const frame = () => frames.splice(0).forEach((f) => f());
    const swap = async (next: NoteTab) => {
      sync.update({ tabs: [next], activePath: next.entry.path, rawMode: false, vaultPath: '/v' });
      await Promise.resolve();
    };
    await swap(tab('/v/a.md', 'a\n'));
    expect(opening()).toBe(true);
    frame();
    expect(opening()).toBe(true);
    frame();
    expect(opening()).toBe(false);
    // a left scrolled; then notes swapped in before a frame: only the last one counts, and
    // the frames after it clear the mark whoever set it.
    editor.element.scrollTop = 50;
    await show(tab('/v/b.md', 'b\n'));
    await swap(tab('/v/c.md', 'c\n'));
    await swap(tab('/v/a.md', 'a\n'));
    expect(opening()).toBe(false);
    await swap(tab('/v/d.md', 'd\n'));
    expect(opening()).toBe(true);
    for (let i = 0; i < 3; i += 1) frame();
    expect(opening()).toBe(false);
  });

  it('a save echo neither swaps nor reports', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', 'a\n'));
    editor.type('b');
    vi.advanceTimersByTime(150);
    const replaced = editor.replaced;
    await show(tab('/v/a.md', changes[0][1]));
    expect(editor.replaced).toBe(replaced);
    vi.advanceTimersByTime(500);
    expect(changes.length).toBe(1);
  });

  it('an outside text is not shown over an unreflected edit; once the tab caught up it is', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', 'a\n'));
    editor.type('b');
    vi.advanceTimersByTime(150);
    await show(tab('/v/a.md', 'outside\n'));
    expect(editor.document.map(textOf)).toEqual(['ab']);
    await show(tab('/v/a.md', changes[0][1]));
    await show(tab('/v/a.md', 'outside again\n'));
    expect(editor.document.map(textOf)).toEqual(['outside again']);
  });

  it('an untitled note renamed after its heading keeps the document', async () => {
    const { editor, show } = setup();
    const swapped: string[] = [];
    const onSwap = (e: Event) => swapped.push((e as CustomEvent<{ path: string }>).detail.path);
    window.addEventListener('velto:editor-tab-swapped', onSwap);
    await show(tab('/v/untitled-1.md', '# Plan\n\nsteps\n'));
    const replaced = editor.replaced;
    await show(tab('/v/plan.md', '# Plan\n\nsteps\n'));
    window.removeEventListener('velto:editor-tab-swapped', onSwap);
    expect(editor.replaced).toBe(replaced);
    expect(swapped).toEqual(['/v/untitled-1.md', '/v/plan.md']);
  });

  // The user goes on typing in the heading the note is being named after: the rename's new
  // path reaches the editor with the last text handed over, or while an edit still waits in
  // the debounce.
  it.each([
    ['handed over before the rename shows', true],
    ['still waiting when the rename shows', false],
  ])('a note renamed while its heading is typed keeps its document, caret and text (%s)', async (_name, handedOver) => {
    const renamed = new Map([['/v/untitled-1.md', '/v/plan.md']]);
    const { editor, changes, show } = setup({ followsRename: (from, to) => renamed.get(from) === to });
    document.body.append(editor.element);
    const caret = document.createElement('input');
    editor.element.append(caret);
    await show(tab('/v/untitled-1.md', '# Plan\n'));
    caret.focus();
    const replaced = editor.replaced;
    editor.type(' two');
    if (handedOver) vi.advanceTimersByTime(150);
    await show(tab('/v/plan.md', '# Plan\n'));
    expect(changes).toEqual([['/v/untitled-1.md', '# Plan two\n']]);
    await show(tab('/v/plan.md', '# Plan two\n'));
    editor.type('!');
    vi.advanceTimersByTime(150);
    expect(changes.at(-1)).toEqual(['/v/plan.md', '# Plan two!\n']);
    expect(editor.replaced).toBe(replaced);
    expect(document.activeElement).toBe(caret);
    editor.element.remove();
  });

  it('a body of a bare "#" shows an empty title and an empty paragraph', async () => {
    const { editor, show } = setup();
    await show(tab('/v/a.md', '#\n'));
    expect(editor.document.map((b) => [b.type, textOf(b)])).toEqual([['heading', ''], ['paragraph', '']]);
  });

  it('an edit handed over as the editor is replaced (another language) is shown by the new one once the tab has it', async () => {
    const { sync, editor, changes, show, settle } = setup();
    await show(tab('/v/a.md', 'a\n'));
    editor.type('b');
    sync.setEditor(null);
    expect(changes).toEqual([['/v/a.md', 'ab\n']]);
    const next = new FakeEditor();
    next.onEdit = () => sync.handleEditorChange();
    sync.setEditor(next);
    await settle();
    await show(tab('/v/a.md', changes[0][1]));
    expect(next.document.map(textOf)).toEqual(['ab']);
    next.type('c');
    vi.advanceTimersByTime(150);
    expect(changes.at(-1)).toEqual(['/v/a.md', 'abc\n']);
  });

  it('blocks the editor refuses are loaded as HTML instead', async () => {
    const { editor, show } = setup();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    editor.failReplace = true;
    await show(tab('/v/a.md', 'x\n'));
    expect(editor.html).toBe('<p>x</p>');
    expect(warn).toHaveBeenCalledWith('applyBlocks failed, trying fallback:', expect.any(Error));
    warn.mockRestore();
  });

  it('a tab that failed to load never reports', async () => {
    const { editor, changes, show } = setup();
    await show(tab('/v/a.md', '', { loadFailed: true }));
    editor.type('typed');
    vi.advanceTimersByTime(200);
    expect(changes).toEqual([]);
  });

  it('prefetched notes are parsed in the background, one every 75 ms', async () => {
    const frames: Array<() => void> = [];
    const conversion = makeConversion();
    const texts: Record<string, string> = { '/v/p.md': 'p\n', '/v/q.md': 'q\n' };
    const sync = new EditorContentSync({
      conversion,
      onContentChange: () => {},
      cachedNoteText: (path) => texts[path] ?? null,
      scheduler: { frame: (cb) => frames.push(cb), microtask: queueMicrotask },
    });
    sync.setEditor(new FakeEditor());
    sync.queueBackgroundParse('/v/p.md');
    sync.queueBackgroundParse('/v/q.md');
    sync.queueBackgroundParse('/v/p.md');
    vi.advanceTimersByTime(75);
    expect(sync.blockCache.get('/v/p.md')?.sourceContent).toBe('p\n');
    expect(sync.blockCache.get('/v/q.md')).toBeUndefined();
    vi.advanceTimersByTime(75);
    expect(sync.blockCache.get('/v/q.md')?.sourceContent).toBe('q\n');
    vi.advanceTimersByTime(300);
    expect(vi.mocked(conversion.blocksForText).mock.calls.length).toBe(2);
  });

  it('a note parsed ahead goes in as the document made for it then, as a note returned to does', async () => {
    // An editor that makes documents ahead: the snapshot is its blocks.
    class AheadEditor extends FakeEditor {
      docOf(blocks: EditorBlock[]) {
        return { blocks };
      }
    }
    const editor = new AheadEditor();
    const texts: Record<string, string> = { '/v/p.md': 'p one\n\np two\n' };
    const { sync, show, conversion, changes } = setup({ cachedNoteText: (path) => texts[path] ?? null }, editor);
    await show(tab('/v/a.md', 'a\n'));
    sync.queueBackgroundParse('/v/p.md');
    vi.advanceTimersByTime(75);
    const parses = vi.mocked(conversion.blocksForText).mock.calls.length;
    const replaced = editor.replaced;
    await show(tab('/v/p.md', texts['/v/p.md']));
    expect(editor.document.map(textOf)).toEqual(['p one', 'p two']);
    expect([editor.replaced - replaced, editor.restored, vi.mocked(conversion.blocksForText).mock.calls.length - parses]).toEqual([0, 1, 0]);
    vi.advanceTimersByTime(500);
    expect(changes).toEqual([]);
  });

  it('notes read ahead before the editor was there are parsed once it is, the most recent first', () => {
    const conversion = makeConversion();
    const texts: Record<string, string> = { '/v/long.md': `${'x'.repeat(BACKGROUND_PARSE_MAX_CHARS)}\n`, '/v/old.md': 'old\n', '/v/new.md': 'new\n' };
    const sync = new EditorContentSync({
      conversion,
      onContentChange: () => {},
      cachedNoteText: (path) => texts[path] ?? null,
      cachedNotePaths: () => Object.keys(texts),
      scheduler: { frame: () => {}, microtask: queueMicrotask },
    });
    vi.advanceTimersByTime(300);
    expect(sync.blockCache.size).toBe(0);
    sync.setEditor(new FakeEditor());
    vi.advanceTimersByTime(75);
    expect(sync.blockCache.get('/v/new.md')?.sourceContent).toBe('new\n');
    expect(sync.blockCache.get('/v/old.md')).toBeUndefined();
    vi.advanceTimersByTime(75);
    expect(sync.blockCache.get('/v/old.md')?.sourceContent).toBe('old\n');
    // A long note would hold the page for the whole parse: it waits for its show.
    vi.advanceTimersByTime(300);
    expect(sync.blockCache.get('/v/long.md')).toBeUndefined();
  });
});

describe('a long note put in by parts', () => {
  const blocks = PROGRESSIVE_BLOCKS * 16;
  const longText = `${Array.from({ length: blocks }, (_, i) => `p${i}`).join('\n\n')}\n`;
  const texts = (editor: FakeEditor) => editor.document.map(textOf);

  it('shows its first part at once, the rest frame by frame, none of it an edit; a return comes back the same way, unparsed', async () => {
    const editor = new PartsEditor();
    const { changes, show, settle, conversion } = setup({}, editor);
    // What the editor holds when the note is announced as shown.
    const swapped: Array<[string, number]> = [];
    const onSwap = (e: Event) => swapped.push([(e as CustomEvent<{ path: string }>).detail.path, editor.document.length]);
    window.addEventListener('velto:editor-tab-swapped', onSwap);
    await show(tab('/v/long.md', longText));
    expect(swapped).toEqual([['/v/long.md', FIRST_PART_BLOCKS]]);
    for (let i = 0; i < 30; i += 1) await settle();
    expect(texts(editor)).toEqual(longText.trim().split('\n\n'));
    await show(tab('/v/b.md', 'b\n'));
    const parses = vi.mocked(conversion.blocksForText).mock.calls.length;
    await show(tab('/v/long.md', longText));
    for (let i = 0; i < 30; i += 1) await settle();
    window.removeEventListener('velto:editor-tab-swapped', onSwap);
    expect(swapped.at(-1)).toEqual(['/v/long.md', FIRST_PART_BLOCKS]);
    expect(texts(editor)).toEqual(longText.trim().split('\n\n'));
    expect(vi.mocked(conversion.blocksForText).mock.calls.length).toBe(parses);
    vi.advanceTimersByTime(500);
    expect(changes).toEqual([]);
  });

  it('a key typed before the rest came in is handed over with the whole note, never the part shown', async () => {
    const editor = new PartsEditor();
    const { changes, show, settle } = setup({}, editor);
    await show(tab('/v/long.md', longText));
    expect(editor.document.length).toBeLessThan(blocks);
    editor.document = [para('typed'), ...editor.document];
    editor.snapshot = {};
    editor.onEdit();
    vi.advanceTimersByTime(150);
    expect(changes).toEqual([['/v/long.md', `typed\n\n${longText}`]]);
    for (let i = 0; i < 30; i += 1) await settle();
    expect(editor.document.length).toBe(blocks + 1);
  });

  it('a key pressed while the rest is coming in puts the rest in first, and is not an edit by itself', async () => {
    const editor = new PartsEditor();
    const { sync, changes, show, settle } = setup({}, editor);
    await show(tab('/v/long.md', longText));
    expect(editor.document.length).toBeLessThan(blocks);
    sync.handleUserInput();
    expect(texts(editor)).toEqual(longText.trim().split('\n\n'));
    for (let i = 0; i < 30; i += 1) await settle();
    expect(editor.document.length).toBe(blocks);
    vi.advanceTimersByTime(500);
    expect(changes).toEqual([]);
    // The edit the key makes is told from the whole note.
    editor.document = [...editor.document, para('typed')];
    editor.snapshot = {};
    editor.onEdit();
    vi.advanceTimersByTime(150);
    expect(changes).toEqual([['/v/long.md', `${longText}\ntyped\n`]]);
  });

  it('left before the rest came in: nothing reported, and the part is not kept as the note', async () => {
    const editor = new PartsEditor();
    const { changes, show, settle } = setup({}, editor);
    await show(tab('/v/long.md', longText));
    expect(editor.document.length).toBeLessThan(blocks);
    await show(tab('/v/b.md', 'b\n'));
    for (let i = 0; i < 30; i += 1) await settle();
    expect(texts(editor)).toEqual(['b']);
    await show(tab('/v/long.md', longText));
    for (let i = 0; i < 30; i += 1) await settle();
    expect(editor.document.length).toBe(blocks);
    vi.advanceTimersByTime(500);
    expect(changes).toEqual([]);
  });
});

describe('EditorBlockCache', () => {
  it('keeps the 24 most recently written notes', () => {
    const cache = new EditorBlockCache();
    for (let i = 0; i < 26; i += 1) cache.set(`/n${i}`, { blocks: [], scrollTop: 0, sourceContent: '' });
    cache.set('/n2', { blocks: [], scrollTop: 0, sourceContent: 'again' });
    cache.set('/n26', { blocks: [], scrollTop: 0, sourceContent: '' });
    expect(cache.size).toBe(24);
    expect(cache.get('/n0')).toBeUndefined();
    expect(cache.get('/n3')).toBeUndefined();
    expect(cache.get('/n2')?.sourceContent).toBe('again');
  });
});
