// The content sync over a headless note editor and the real Markdown layer: what a note
// shows in the editor is what its text says.
import { describe, expect, it } from 'vitest';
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
