// The backend of the editor flows (editorTests.mjs, extrasTests.mjs): writes recorded, note
// texts served as a flow sets them, and files that are not notes listed beside the notes.
import type { RawVaultEntry } from '../../src/shell/commandResults';

declare global {
  interface Window {
    __saves: { path: string; content: string; at?: number }[];
    __lastKey?: number;
  }
}

/** Every write and the time of the last key press, as the page saw them. */
export function recordWritesAndKeys(): void {
  window.__saves = [];
  const save = window.__mockHandlers!.save_note_content!;
  window.__mockHandlers!.save_note_content = (args) => {
    window.__saves.push({ ...args, at: performance.now() });
    return save(args);
  };
  document.addEventListener('keydown', () => {
    window.__lastKey = performance.now();
  }, true);
}

/** Every write recorded; the given texts served instead of the fixture's. */
export function serveTexts(texts: Record<string, string>): void {
  window.__saves = [];
  const h = window.__mockHandlers!;
  const save = h.save_note_content!;
  h.save_note_content = (args) => {
    window.__saves.push(args);
    return save(args);
  };
  for (const [path, text] of Object.entries(texts)) window.__mockContent![path] = text;
  const get = h.get_note_content!;
  h.get_note_content = (args) => window.__mockContent![args.path] ?? get(args);
}

/** Writes fail with the backend's text for a full disk. */
export function failWrites(): void {
  window.__mockHandlers!.save_note_content = () => {
    throw 'disk is full';
  };
}

/** The note at PATH reads as TEXT until it is edited. */
export function serveUntilEdited([path, text]: [string, string]): void {
  const get = window.__mockHandlers!.get_note_content!;
  window.__mockHandlers!.get_note_content = (args) => (args.path === path && !window.__mockContent![path].includes('Edited') ? text : get(args));
}

/** The clipboard as the backend reads it. */
export function clipboardHolds(text: string): void {
  window.__mockHandlers!.read_text_from_clipboard = () => text;
}

/** Images, PDFs and other files (vault-relative path, file name) listed after the notes, shown in All Notes. */
export function listBinaryFiles(binaries: [string, string][]): void {
  // All Notes lists images, PDFs and other files only when asked to.
  localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ all_notes_show_pdfs: true, all_notes_show_images: true, all_notes_show_unsupported: true }));
  const wait = setInterval(() => {
    const h = window.__mockHandlers;
    if (!h) return;
    clearInterval(wait);
    const vault = '/Users/mock/demo-vault-v2';
    const extra: RawVaultEntry[] = binaries.map(([rel, filename], i) => ({
      path: `${vault}/${rel}`, filename, title: filename, fileKind: 'binary', modifiedAt: 1_900_000_000 + i, createdAt: 1_900_000_000 + i, fileSize: 10,
    }));
    const list = h.list_vault!;
    h.list_vault = async (args) => [...(await list(args)), ...extra];
    const reload = h.reload_vault!;
    h.reload_vault = async (args) => [...(await reload(args)), ...extra];
  }, 0);
}
