// Pasted images and files dropped on the window, as blocks of the rich editor. A block goes
// in right after the block holding the cursor; a file that cannot be stored leaves no empty
// block behind and its failure is shown with the backend's text.
import { errorText } from '../../shell/backend';
import type { NoteEditor } from '../schema';
import { isImagePath, isPdfPath } from './attachmentRules';
import { copyImageIntoVault, copyPdfIntoVault, saveImageFile } from './attachmentStorage';

export interface AttachmentFeedback {
  /** Shows a failure to the user. */
  onError(message: string): void;
  /** The vault gained a file the listing shows (a PDF). */
  onVaultChanged?(): void;
}

type BlockInput = Parameters<NoteEditor['insertBlocks']>[0][number];

/** The image files of a paste: file items first, else the clipboard's files; each once. */
export function clipboardImages(data: DataTransfer | null): File[] {
  if (!data) return [];
  const seen = new Set<File>();
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== 'file' || !item.type.startsWith('image/')) continue;
    const file = item.getAsFile();
    if (file) seen.add(file);
  }
  if (seen.size === 0) for (const file of Array.from(data.files ?? [])) if (file.type.startsWith('image/')) seen.add(file);
  return [...seen];
}

function cursorBlockId(editor: NoteEditor): string | null {
  try {
    return editor.getTextCursorPosition().block.id;
  } catch {
    return null;
  }
}

/** Inserts after `after` (else at the end of the note); answers the new block's id. */
function insertAfter(editor: NoteEditor, after: string | null, block: BlockInput): string | null {
  const reference = (after && editor.getBlock(after)) || editor.document[editor.document.length - 1];
  if (!reference) return null;
  const [inserted] = editor.insertBlocks([block], reference, 'after');
  return inserted?.id ?? null;
}

function removeBlock(editor: NoteEditor, id: string) {
  if (editor.getBlock(id)) editor.removeBlocks([id]);
}

/**
 * Takes a paste holding images: one image block each (in clipboard order) after the cursor's
 * block, filled once the file is stored. False when the paste holds no image.
 */
export function pasteClipboardImages(event: ClipboardEvent, editor: NoteEditor, vaultPath: string | null, feedback: AttachmentFeedback): boolean {
  const images = clipboardImages(event.clipboardData);
  if (images.length === 0) return false;
  let previous = cursorBlockId(editor);
  for (const file of images) {
    const id = insertAfter(editor, previous, { type: 'image', props: { name: file.name } } as BlockInput);
    if (!id) continue;
    previous = id;
    saveImageFile(file, vaultPath).then(
      (url) => {
        if (editor.getBlock(id)) editor.updateBlock(id, { props: { name: file.name, url } } as never);
      },
      (error: unknown) => {
        console.warn('[editor] Failed to paste clipboard image:', error);
        removeBlock(editor, id);
        feedback.onError(errorText(error));
      },
    );
  }
  return true;
}

/**
 * Copies dropped files into the vault: images become image blocks, PDFs file blocks, each
 * inserted after the cursor's block as its copy finishes; other files are ignored.
 */
export async function insertDroppedFiles(paths: readonly string[], editor: NoteEditor, vaultPath: string, feedback: AttachmentFeedback): Promise<void> {
  const jobs = paths.map(async (path) => {
    try {
      if (isImagePath(path)) {
        const url = await copyImageIntoVault(path, vaultPath);
        insertAfter(editor, cursorBlockId(editor), { type: 'image', props: { url } } as BlockInput);
      } else if (isPdfPath(path)) {
        // The note links the copy by its vault path: the note writer turns only image
        // addresses back into vault paths, and an asset address names this machine's folder.
        const { relativePath, name } = await copyPdfIntoVault(path, vaultPath);
        insertAfter(editor, cursorBlockId(editor), { type: 'file', props: { url: relativePath, name } } as BlockInput);
        feedback.onVaultChanged?.();
      }
    } catch (error) {
      console.warn('[editor] Failed to insert a dropped file:', error);
      feedback.onError(errorText(error));
    }
  });
  await Promise.all(jobs);
}
