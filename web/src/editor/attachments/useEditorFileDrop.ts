// Files dragged onto the rich editor: the drop overlay while a drag carrying an image or PDF
// is over the editor, and in the desktop app the shell's drop event ("velto://drag-drop"
// with the dropped paths), which copies them into the vault. The shell's event carries no
// position: a drop anywhere on the window goes to the editor, unless a text field outside
// it (the command palette, the AI composer) has the focus and takes the drop itself.
import { useEffect, useRef, useState } from 'react';
import { isNativeHost, subscribe } from '../../shell/backend';
import type { NoteEditor } from '../schema';
import { dragAnnouncesFile } from './attachmentRules';
import { insertDroppedFiles, type AttachmentFeedback } from './editorAttachments';

export const NATIVE_DROP_EVENT = 'velto://drag-drop';

function focusTakesDrop(container: HTMLElement): boolean {
  const active = document.activeElement as HTMLElement | null;
  if (!active || container.contains(active)) return false;
  return active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || active.isContentEditable;
}

export interface EditorFileDropOptions {
  editor: NoteEditor;
  container: HTMLElement | null;
  /** The rich editor is shown (not hidden behind the raw editor, not read-only). */
  active: boolean;
  vaultPath: string | null;
  feedback: AttachmentFeedback;
}

/** Answers whether the drop overlay shows. */
export function useEditorFileDrop({ editor, container, active, vaultPath, feedback }: EditorFileDropOptions): boolean {
  const [overlay, setOverlay] = useState(false);
  const latest = useRef({ vaultPath, feedback });
  latest.current = { vaultPath, feedback };

  useEffect(() => {
    if (!container || !active) {
      setOverlay(false);
      return undefined;
    }
    const native = isNativeHost();
    const over = (event: DragEvent) => {
      if (!dragAnnouncesFile(event.dataTransfer?.items)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      setOverlay(true);
    };
    const leave = (event: DragEvent) => {
      const next = event.relatedTarget as Node | null;
      if (!next || !container.contains(next)) setOverlay(false);
    };
    const drop = (event: DragEvent) => {
      setOverlay(false);
      // In the app the shell's event inserts the files: the page's own drop must not add them again.
      if (native && event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files')) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    container.addEventListener('dragover', over);
    container.addEventListener('dragenter', over);
    container.addEventListener('dragleave', leave);
    container.addEventListener('drop', drop, true);
    const unlisten = native
      ? subscribe<{ paths?: unknown }>(NATIVE_DROP_EVENT, (payload) => {
        setOverlay(false);
        const { vaultPath: vault, feedback: fb } = latest.current;
        const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
        if (!vault || paths.length === 0 || !editor.isEditable || focusTakesDrop(container)) return;
        void insertDroppedFiles(paths, editor, vault, fb);
      })
      : () => {};
    return () => {
      container.removeEventListener('dragover', over);
      container.removeEventListener('dragenter', over);
      container.removeEventListener('dragleave', leave);
      container.removeEventListener('drop', drop, true);
      unlisten();
    };
  }, [active, container, editor]);

  return overlay;
}
