// The content sync over a headless note editor and the real Markdown layer: what a note
// shows in the editor is what its text says.
import { describe, expect, it } from 'vitest';
import { EditorContentSync } from './editorContentSync';
import { normalizeVaultEntry } from './normalize';
import { noteSyncConversion, syncEditorFor } from './noteConversion';
import { createHeadlessNoteEditor } from './schema';

async function shown(text: string): Promise<string | null> {
  const editor = createHeadlessNoteEditor();
  const frames: Array<() => void> = [];
  const sync = new EditorContentSync({
    conversion: noteSyncConversion,
    onContentChange: () => {},
    scheduler: { frame: (cb) => frames.push(cb), microtask: queueMicrotask },
  });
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
