// Which application a window runs, decided from the page address and the window label;
// the note-window context; and the opening of a note in its own window.
import { createWebviewWindow, currentWindowLabel, isLinuxNativeHost, isNativeHost } from './backend';

export interface NoteWindowContext {
  notePath: string;
  vaultPath: string;
  noteTitle: string;
}

export const NOTE_WINDOW_CONTEXT_PREFIX = 'velto:note-window:';

function queryParams(search: string = window.location.search): URLSearchParams {
  try {
    return new URLSearchParams(search);
  } catch {
    return new URLSearchParams();
  }
}

export function readNoteWindowContext(label: string | null): NoteWindowContext | null {
  if (!label) return null;
  try {
    const text = window.localStorage.getItem(`${NOTE_WINDOW_CONTEXT_PREFIX}${label}`);
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    if (!value || typeof value !== 'object') return null;
    const { notePath, vaultPath, noteTitle } = value as Record<string, unknown>;
    if (typeof notePath !== 'string' || typeof vaultPath !== 'string' || typeof noteTitle !== 'string') return null;
    return { notePath, vaultPath, noteTitle };
  } catch {
    return null;
  }
}

export function isNoteWindow(search?: string, label: string | null = currentWindowLabel()): boolean {
  if (queryParams(search).get('window') === 'note') return true;
  return readNoteWindowContext(label) !== null;
}

export function isAiWorkspaceWindow(search?: string): boolean {
  return queryParams(search).get('window') === 'ai-workspace';
}

/** The note a note window shows, from its address or its stored context. */
export function noteWindowParams(search?: string, label: string | null = currentWindowLabel()): NoteWindowContext | null {
  const params = queryParams(search);
  if (params.get('window') !== 'note') return readNoteWindowContext(label);
  const notePath = params.get('path');
  const vaultPath = params.get('vault');
  if (notePath && vaultPath) {
    return { notePath, vaultPath, noteTitle: params.get('title') || 'Untitled' };
  }
  return readNoteWindowContext(params.get('windowLabel')) ?? readNoteWindowContext(label);
}

/** The spellings of a note path to try, in order, without duplicates. */
export function noteWindowCandidatePaths(notePath: string, vaultPath: string): string[] {
  const note = notePath.replace(/\/+$/, '');
  const vault = vaultPath.replace(/\/+$/, '');
  const folder = vault.split('/').filter((p) => p !== '').pop() ?? '';
  let relative: string;
  if (vault !== '' && note.startsWith(`${vault}/`)) {
    relative = note.slice(vault.length + 1);
  } else if (folder !== '' && note.startsWith(`${folder}/`)) {
    relative = note.slice(folder.length + 1);
  } else if (folder !== '' && note.includes(`/${folder}/`)) {
    relative = note.slice(note.indexOf(`/${folder}/`) + folder.length + 2);
  } else {
    relative = note.replace(/^\/+/, '');
  }
  const candidates: string[] = [note];
  if (vault !== '') candidates.push(`${vault}/${relative}`);
  if (relative !== note) candidates.push(relative);
  if (folder !== '' && relative !== '' && !relative.startsWith(`${folder}/`)) candidates.push(`${folder}/${relative}`);
  const stripped = note.replace(/^\/+/, '');
  if (stripped !== note) candidates.push(stripped);
  return [...new Set(candidates)];
}

export function noteWindowAddress(context: NoteWindowContext, label: string, location: Location = window.location): string {
  const query = new URLSearchParams({
    window: 'note',
    path: context.notePath,
    vault: context.vaultPath,
    title: context.noteTitle,
    windowLabel: label,
  }).toString();
  const relative = `/?${query}`;
  return location.protocol === 'http:' || location.protocol === 'https:' ? new URL(relative, location.origin).toString() : relative;
}

/** Opens a note in its own window (desktop app only). */
export async function openNoteWindow(notePath: string, vaultPath: string, noteTitle: string): Promise<void> {
  if (!isNativeHost()) return;
  const label = `note-${Date.now()}`;
  const context: NoteWindowContext = { notePath, vaultPath, noteTitle };
  try {
    window.localStorage.setItem(`${NOTE_WINDOW_CONTEXT_PREFIX}${label}`, JSON.stringify(context));
  } catch {
    /* the address still carries the note */
  }
  await createWebviewWindow({
    label,
    url: noteWindowAddress(context, label),
    title: noteTitle,
    width: 800,
    height: 700,
    resizable: true,
    titleBarStyle: 'overlay',
    hiddenTitle: true,
    decorations: !isLinuxNativeHost(),
  });
}
