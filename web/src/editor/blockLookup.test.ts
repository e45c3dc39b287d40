import { describe, expect, it } from 'vitest';
import { createHeadlessNoteEditor } from './schema';

describe('indexed block lookup', () => {
  it('finds top-level and nested blocks by id or block, follows edits, and misses unknown ids', () => {
    const editor = createHeadlessNoteEditor();
    editor.replaceBlocks(editor.document, [
      { id: 'a', type: 'paragraph', content: 'first' },
      { id: 'b', type: 'bulletListItem', content: 'item', children: [{ id: 'c', type: 'bulletListItem', content: 'nested' }] },
    ] as never);
    expect(editor.getBlock('c')).toMatchObject({ id: 'c', type: 'bulletListItem', content: [{ text: 'nested' }] });
    expect(editor.getBlock({ id: 'b' } as never)?.children.map((child) => child.id)).toEqual(['c']);
    expect(editor.getBlock('missing')).toBeUndefined();
    editor.updateBlock('a', { content: 'changed' } as never);
    expect(editor.getBlock('a')).toMatchObject({ content: [{ text: 'changed' }] });
    editor.removeBlocks(['c']);
    expect(editor.getBlock('c')).toBeUndefined();
  });

  it('reads the document of the transaction in progress', () => {
    const editor = createHeadlessNoteEditor();
    editor.replaceBlocks(editor.document, [{ id: 'a', type: 'paragraph', content: 'x' }] as never);
    editor.transact(() => {
      editor.insertBlocks([{ id: 'late', type: 'paragraph', content: 'y' }] as never, 'a', 'after');
      expect(editor.getBlock('late')?.id).toBe('late');
    });
  });
});
