import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createHeadlessNoteEditor } from '../schema';
import { insertDroppedFiles, pasteClipboardImages } from './editorAttachments';
import { uploadEditorFile } from './attachmentStorage';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../shell/backend', async (original) => ({ ...(await original<typeof import('../../shell/backend')>()), invokeCommand: invoke, isNativeHost: () => true }));

const VAULT = '/v';
const asset = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

function noteEditor() {
  const editor = createHeadlessNoteEditor();
  editor.replaceBlocks(editor.document, [
    { id: 'first', type: 'paragraph', content: 'first' },
    { id: 'last', type: 'paragraph', content: 'last' },
  ]);
  editor.setTextCursorPosition('first', 'end');
  return editor;
}

const shape = (editor: ReturnType<typeof noteEditor>) =>
  editor.document.map((b) => (b.type === 'paragraph' ? b.id : `${b.type}:${'url' in b.props ? b.props.url : ''}`));

function pasteEvent(files: File[]): ClipboardEvent {
  const items = files.map((file) => ({ kind: 'file', type: file.type, getAsFile: () => file }));
  return { clipboardData: { items, files } } as unknown as ClipboardEvent;
}

const until = (check: () => boolean) => vi.waitFor(() => expect(check()).toBe(true));

beforeEach(() => {
  invoke.mockReset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('pasted images', () => {
  it('go in after the cursor in clipboard order; a failed one leaves no empty block and is shown', async () => {
    invoke.mockImplementation(async (cmd: string, args: { filename: string }) => {
      if (cmd !== 'save_image') throw new Error(`unexpected ${cmd}`);
      if (args.filename.startsWith('bad')) throw 'Disk full';
      return `${VAULT}/attachments/${args.filename}`;
    });
    const editor = noteEditor();
    const onError = vi.fn();
    const handled = pasteClipboardImages(pasteEvent([
      new File(['a'], '', { type: 'image/png' }),
      new File(['b'], 'bad.png', { type: 'image/png' }),
    ]), editor, VAULT, { onError });
    expect(handled).toBe(true);
    await until(() => onError.mock.calls.length === 1 && shape(editor).length === 3);
    expect(shape(editor)).toEqual(['first', `image:${asset('/v/attachments/clipboard-image.png')}`, 'last']);
    expect(onError).toHaveBeenCalledWith('Disk full');
    expect(invoke.mock.calls[0][1]).toMatchObject({ vaultPath: VAULT, filename: 'clipboard-image.png', data: btoa('a') });
  });

  it('a paste without images is left to the editor', () => {
    const text = { clipboardData: { items: [{ kind: 'string', type: 'text/plain' }], files: [] } } as unknown as ClipboardEvent;
    expect(pasteClipboardImages(text, noteEditor(), VAULT, { onError: vi.fn() })).toBe(false);
  });
});

describe('dropped files', () => {
  it('images and PDFs are copied and inserted after the cursor; other files are ignored; a failed copy is shown', async () => {
    invoke.mockImplementation(async (cmd: string, args: { sourcePath: string }) => {
      const name = args.sourcePath.slice(args.sourcePath.lastIndexOf('/') + 1);
      if (name === 'locked.png') throw 'Failed to copy image: Permission denied';
      if (cmd === 'copy_image_to_vault' || cmd === 'copy_attachment_to_vault') return `${VAULT}/attachments/${name}`;
      throw new Error(`unexpected ${cmd}`);
    });
    const editor = noteEditor();
    const onError = vi.fn();
    const onVaultChanged = vi.fn();
    await insertDroppedFiles(['/tmp/a.png', '/tmp/b.JPG', '/tmp/locked.png', '/tmp/doc.pdf', '/tmp/notes.txt'], editor, VAULT, { onError, onVaultChanged });
    const shown = shape(editor);
    expect(shown[0]).toBe('first');
    expect(shown.at(-1)).toBe('last');
    expect(shown.slice(1, -1).sort()).toEqual([
      'file:attachments/doc.pdf',
      `image:${asset('/v/attachments/a.png')}`,
      `image:${asset('/v/attachments/b.JPG')}`,
    ]);
    const file = editor.document.find((b) => b.type === 'file');
    expect(file?.props).toMatchObject({ name: 'doc.pdf' });
    expect(onVaultChanged).toHaveBeenCalledOnce();
    expect(onError).toHaveBeenCalledWith('Failed to copy image: Permission denied');
    expect(invoke).toHaveBeenCalledTimes(4);
  });
});

describe('uploads', () => {
  it('refuses what is neither an image nor a PDF, and sends a nameless PDF under its own name', async () => {
    await expect(uploadEditorFile(new File(['x'], 'a.docx', { type: 'application/msword' }), VAULT)).rejects.toThrow('Unsupported attachment type: application/msword');
    await expect(uploadEditorFile(new File(['x'], '', { type: '' }), VAULT)).rejects.toThrow('Unsupported attachment type: unknown');
    invoke.mockResolvedValue('/v/attachments/scan.pdf');
    await expect(uploadEditorFile(new File(['x'], 'scan', { type: 'application/pdf' }), VAULT)).resolves.toBe('attachments/scan.pdf');
    expect(invoke).toHaveBeenCalledWith('save_attachment', { vaultPath: VAULT, filename: 'scan.pdf', data: btoa('x') });
  });
});
