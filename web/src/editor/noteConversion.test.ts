// The content sync over a headless note editor and the real Markdown layer: what a note
// shows in the editor is what its text says.
import { describe, expect, it, vi } from 'vitest';
import { EditorContentSync, PROGRESSIVE_BLOCKS } from './editorContentSync';
import { normalizeVaultEntry } from './normalize';
import { noteSyncConversion, syncEditorFor } from './noteConversion';
import { createHeadlessNoteEditor } from './schema';

/** A headless editor under a content sync whose frames the test runs itself. */
function headlessSync() {
  const editor = createHeadlessNoteEditor();
  const frames: Array<() => void> = [];
  const sync = new EditorContentSync({
    conversion: noteSyncConversion,
    onContentChange: () => {},
    scheduler: { frame: (cb) => frames.push(cb), microtask: queueMicrotask },
  });
  return { editor, frames, sync };
}

async function shown(text: string): Promise<string | null> {
  const { editor, frames, sync } = headlessSync();
  sync.setEditor(syncEditorFor(editor, () => null));
  sync.update({ tabs: [{ entry: normalizeVaultEntry({ path: '/v/n.md' }, '/v'), content: text }], activePath: '/v/n.md', rawMode: false, vaultPath: null });
  await Promise.resolve();
  frames.splice(0).forEach((f) => f());
  return noteSyncConversion.serializeBody(syncEditorFor(editor, () => null), 'test');
}

describe('the editor over a note text', () => {
  it.each([
    ['a bare "#" and nothing else', '#\n', '#\n'],
    ['a bare "#" then text', '#\n\nRest\n', '#\n\nRest\n'],
    // Lines between "---" after the title are the body's own (a rule and a heading), not a
    // frontmatter block to hide.
    ['a bare "#" then lines between rules', '#\n---\nkept: 1\n---\nRest\n', '#\n\n***\n\n## kept: 1\n\nRest\n'],
  ])('%s shows all of its body', async (_name, text, body) => {
    expect(await shown(text)).toBe(body);
  });
});

describe('a long note put in by parts', () => {
  it('reads back as its text, in order, shown cold and shown again after another note', async () => {
    const { editor, frames, sync } = headlessSync();
    const synced = syncEditorFor(editor, () => null);
    sync.setEditor(synced);
    const parts = Array.from({ length: PROGRESSIVE_BLOCKS * 4 }, (_, i) => (i % 7 === 0 ? `- item ${i}` : i % 11 === 0 ? `## Heading ${i}` : `Paragraph ${i} with **bold**.`));
    const text = `${parts.join('\n\n')}\n`;
    const show = async (path: string, content: string) => {
      sync.update({ tabs: [{ entry: normalizeVaultEntry({ path }, '/v'), content }], activePath: path, rawMode: false, vaultPath: null });
      for (let i = 0; i < 40; i += 1) {
        await Promise.resolve();
        frames.splice(0).forEach((f) => f());
      }
      return noteSyncConversion.serializeBody(synced, 'test');
    };
    const expected = noteSyncConversion.normalizedBodyForComparison(text);
    expect(await show('/v/long.md', text)).toBe(expected);
    expect(await show('/v/other.md', 'other\n')).toBe('other\n');
    expect(await show('/v/long.md', text)).toBe(expected);
  });
});

describe('a note parsed ahead', () => {
  it.each([
    ['a short note', ['Intro with [[a link]] and *emphasis*.', '- [ ] a task', '```\ncode\n```']],
    ['a note long enough to go in by parts', Array.from({ length: PROGRESSIVE_BLOCKS + 40 }, (_, i) => (i % 5 === 0 ? `- item ${i}` : `Paragraph ${i} with **bold**.`))],
  ])('%s reads back as its text, shown from the document made for it', async (_name, parts) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const text = `---\ntype: Note\n---\n${parts.join('\n\n')}\n`;
      const editor = createHeadlessNoteEditor();
      const frames: Array<() => void> = [];
      const sync = new EditorContentSync({
        conversion: noteSyncConversion,
        onContentChange: () => {},
        cachedNoteText: (path) => (path === '/v/ahead.md' ? text : null),
        scheduler: { frame: (cb) => frames.push(cb), microtask: queueMicrotask },
      });
      const synced = syncEditorFor(editor, () => null);
      sync.setEditor(synced);
      sync.queueBackgroundParse('/v/ahead.md');
      vi.advanceTimersByTime(100);
      expect(sync.blockCache.get('/v/ahead.md')?.doc).toBeDefined();
      sync.update({ tabs: [{ entry: normalizeVaultEntry({ path: '/v/ahead.md' }, '/v'), content: text }], activePath: '/v/ahead.md', rawMode: false, vaultPath: null });
      for (let i = 0; i < 20; i += 1) {
        await Promise.resolve();
        frames.splice(0).forEach((f) => f());
      }
      expect(noteSyncConversion.serializeBody(synced, 'test')).toBe(noteSyncConversion.normalizedBodyForComparison(text));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a save through the content sync', () => {
  const NOTE = '---\ntitle: Kept\n---\n\n* star item\n    * nested\n\nA [titled](https://e.example "t") link\nwith a soft break.  \n\n|a|b|\n|-|-|\n|1|2|\n';

  async function opened(initial: string) {
    const editor = createHeadlessNoteEditor();
    const frames: Array<() => void> = [];
    const changes: string[] = [];
    const sync = new EditorContentSync({
      conversion: noteSyncConversion,
      onContentChange: (_path, text) => changes.push(text),
      scheduler: { frame: (cb) => frames.push(cb), microtask: queueMicrotask },
    });
    const synced = syncEditorFor(editor, () => null);
    sync.setEditor(synced);
    const tabs = new Map<string, string>([['/v/n.md', initial]]);
    const show = async (path: string, rawMode = false) => {
      sync.update({ tabs: [...tabs].map(([p, content]) => ({ entry: normalizeVaultEntry({ path: p }, '/v'), content })), activePath: path, rawMode, vaultPath: '/v' });
      for (let i = 0; i < 6; i += 1) {
        await Promise.resolve();
        frames.splice(0).forEach((f) => f());
      }
    };
    const type = (ending: string, word: string) => {
      const block = editor.document.find((b) => Array.isArray(b.content) && (b.content as { text?: string }[]).map((c) => c.text ?? '').join('').trimEnd().endsWith(ending))!;
      sync.handleUserInput();
      editor.updateBlock(block, { content: [...(block.content as object[]), { type: 'text', text: word, styles: {} }] } as never);
      sync.handleEditorChange();
      sync.flushPendingEditorChange();
    };
    await show('/v/n.md');
    return { editor, sync, tabs, show, type, changes };
  }

  it('hands over the note with only the typed word new, also after leaving it and coming back', async () => {
    const { tabs, show, type, changes } = await opened(NOTE);
    type('soft break.', ' one');
    const first = NOTE.replace('soft break.', 'soft break. one');
    expect(changes).toEqual([first]);
    tabs.set('/v/n.md', first);
    tabs.set('/v/other.md', 'Other\n');
    await show('/v/other.md');
    await show('/v/n.md');
    type('one', ' two');
    expect(changes.at(-1)).toBe(NOTE.replace('soft break.', 'soft break. one two'));
  });

  it('hands nothing over for an edit undone', async () => {
    const { editor, sync, changes } = await opened(NOTE);
    const block = editor.document[0];
    editor.updateBlock(block, { content: [{ type: 'text', text: 'changed', styles: {} }] } as never);
    editor.updateBlock(editor.document[0], { content: block.content } as never);
    sync.handleEditorChange();
    sync.flushPendingEditorChange();
    expect(changes).toEqual([]);
  });

  it('hands nothing over for rich, raw and rich again, and the source is read anew', async () => {
    const { show, type, changes } = await opened(NOTE);
    await show('/v/n.md', true);
    await show('/v/n.md');
    expect(changes).toEqual([]);
    type('soft break.', ' x');
    expect(changes).toEqual([NOTE.replace('soft break.', 'soft break. x')]);
  });

  it('reads a text changed outside as the new source', async () => {
    const { tabs, show, type, changes } = await opened(NOTE);
    const outside = `${NOTE}\nAdded   elsewhere\n`;
    tabs.set('/v/n.md', outside);
    await show('/v/n.md');
    type('elsewhere', ' here');
    expect(changes).toEqual([outside.replace('elsewhere', 'elsewhere here')]);
  });

  it('keeps the body when the frontmatter is rewritten under the open note', async () => {
    const { tabs, show, type, changes } = await opened(NOTE);
    const retitled = NOTE.replace('title: Kept', 'title: New');
    tabs.set('/v/n.md', retitled);
    await show('/v/n.md');
    type('soft break.', ' x');
    expect(changes).toEqual([retitled.replace('soft break.', 'soft break. x')]);
  });
});
