// The application of a note window: one note in a bare editor, saved 700 ms after the
// last change.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, invokeCommand, isNativeHost, subscribe, windowOps } from './backend';
import { CLOSE_REQUESTED_EVENT } from './closeRequest';
import { NoteEditorPane, type EditorFlushHook, type EditorPaneControls } from '../editor/NoteEditorPane';
import { useEditorPaneShortcuts } from './editorShortcuts';
import type { NoteTab } from '../editor/noteTabs';
import { noteWindowCandidatePaths, noteWindowParams, type NoteWindowContext } from './routing';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { useSaveQueue } from '../editor/useSaveQueue';
import type { SaveState } from '../editor/saveQueue';
import { useAppSettings } from './appSettings';
import { saveErrorText } from './savePipeline';
// The window's shell styles (its header, the conflict bar, the toast), shared with the main
// window: without them the header shows as a bare line of text.
import './mainApp.css';

export const NOTE_WINDOW_SAVE_DELAY_MS = 700;
const NO_ENTRIES: VaultEntry[] = [];

type LoadState =
  | { kind: 'loading' }
  | { kind: 'ready'; entry: VaultEntry; content: string }
  | { kind: 'error'; message: string };

/** Finds the note under one of its spellings and reads it. */
export async function loadNoteWindow(context: NoteWindowContext | null): Promise<LoadState> {
  if (!context) return { kind: 'error', message: '' };
  const { notePath, vaultPath, noteTitle } = context;
  await invokeCommand('sync_vault_asset_scope_for_window', { vaultPath }).catch(() => {
    /* vault images may not show; the note still opens */
  });
  let entry: VaultEntry | null = null;
  for (const path of noteWindowCandidatePaths(notePath, vaultPath)) {
    try {
      const raw = await invokeCommand('reload_vault_entry', { path, vaultPath });
      if (raw) {
        entry = normalizeVaultEntry(raw, vaultPath);
        break;
      }
    } catch {
      /* try the next spelling */
    }
  }
  if (!entry) return { kind: 'error', message: `Could not open "${noteTitle}" in this window` };
  try {
    const content = await invokeCommand('get_note_content', { path: entry.path, vaultPath });
    return { kind: 'ready', entry, content: typeof content === 'string' ? content : '' };
  } catch (error) {
    return { kind: 'error', message: errorText(error) };
  }
}

export default function NoteWindowApp() {
  const context = useMemo(() => noteWindowParams(), []);
  const [state, setState] = useState<LoadState>({ kind: 'loading' });
  const [text, setText] = useState('');
  const [status, setStatus] = useState<SaveState>('clean');
  const { t } = useAppSettings();
  // The window's one save queue: 700 ms after the last change, in order, retried on
  // failure, and written out when the window closes or the page goes away. A note window
  // has no file watcher, so every write first checks that nobody changed the file since
  // the window loaded or last wrote it.
  const queue = useSaveQueue({
    delayMs: NOTE_WINDOW_SAVE_DELAY_MS,
    write: (path, content) => invokeCommand('save_note_content', { path, content, vaultPath: context?.vaultPath }).then(() => undefined),
    validate: async (path, content) => (await invokeCommand('validate_note_content', { path, content, vaultPath: context?.vaultPath })) === true,
    verifyEveryWrite: true,
    onStateChange: (_path, next) => setStatus(next),
    onBackgroundError: (_path, error) => console.warn('[window] Failed to save note window content:', error),
  });

  useEffect(() => {
    let alive = true;
    loadNoteWindow(context).then((result) => {
      if (!alive) return;
      setState(result);
      if (result.kind === 'ready') {
        setText(result.content);
        queue.setLoaded(result.entry.path, result.content);
      }
    });
    return () => {
      alive = false;
    };
  }, [context, queue]);

  const title = state.kind === 'ready' ? state.entry.title : context?.noteTitle ?? '';
  useEffect(() => {
    document.title = title;
    if (isNativeHost()) {
      windowOps.setTitle(title).catch((error) => console.warn('[window] Failed to update note window title:', error));
    }
  }, [title]);

  const onContentChange = useCallback((path: string, next: string) => {
    setText(next);
    if (!context?.vaultPath) return;
    queue.change(path, next);
  }, [context, queue]);

  const flushEditorRef = useRef<EditorFlushHook | null>(null);
  const [closeError, setCloseError] = useState<string | null>(null);
  const entryPath = state.kind === 'ready' ? state.entry.path : null;
  // Closing asks first: the editor hands over its last change, the queue writes it, then
  // the window closes for real. A failed write keeps the window open.
  useEffect(() => {
    if (!isNativeHost()) return undefined;
    return subscribe(CLOSE_REQUESTED_EVENT, () => {
      if (entryPath) flushEditorRef.current?.(entryPath);
      queue.flushAll().then(
        () => windowOps.destroy().catch((error) => console.warn('[window] Failed to close the window:', error)),
        (error) => setCloseError(saveErrorText(error, t)),
      );
    });
  }, [entryPath, queue, t]);
  const paneControlsRef = useRef<EditorPaneControls | null>(null);
  useEditorPaneShortcuts(paneControlsRef);
  const tabs = useMemo<NoteTab[]>(() => (state.kind === 'ready' ? [{ entry: state.entry, content: text }] : []), [state, text]);
  const conflict = entryPath !== null && status === 'conflict';

  return (
    <div className="app-shell">
      <div className="app">
        <div className="app__editor note-window">
          {state.kind === 'ready' ? (
            <div className="note-window__pane" data-testid="note-window-editor">
              <div className="note-window__header">
                <span className="note-window__title">{state.entry.title}</span>
                <span className="note-window__status" data-testid="note-window-status" data-status={status}>
                  {status === 'pendingSave' ? t('status.sync.syncing') : status === 'unsaved' ? '●' : ''}
                </span>
              </div>
              {conflict ? (
                <div className="editor-conflict" role="alert" data-testid="editor-conflict">
                  <span>{t('richEditor.conflict.message')}</span>
                  <button type="button" className="foundation-button" onClick={() => void queue.keepMine(state.entry.path).catch((error) => setCloseError(saveErrorText(error, t)))}>
                    {t('richEditor.conflict.keepMine')}
                  </button>
                  <button
                    type="button"
                    className="foundation-button"
                    onClick={() => {
                      invokeCommand('get_note_content', { path: state.entry.path, vaultPath: context?.vaultPath }).then(
                        (fresh) => {
                          const content = typeof fresh === 'string' ? fresh : '';
                          queue.takeTheirs(state.entry.path, content);
                          setText(content);
                        },
                        (error) => setCloseError(errorText(error)),
                      );
                    }}
                  >
                    {t('richEditor.conflict.reload')}
                  </button>
                </div>
              ) : null}
              <div className="note-window__text">
                <NoteEditorPane
                  tabs={tabs}
                  activeTabPath={state.entry.path}
                  entries={NO_ENTRIES}
                  vaultPath={context?.vaultPath ?? null}
                  onContentChange={onContentChange}
                  onNavigateWikilink={() => {}}
                  onError={setCloseError}
                  flushHookRef={flushEditorRef}
                  controlsRef={paneControlsRef}
                  onSave={() => {
                    if (entryPath) flushEditorRef.current?.(entryPath);
                    void queue.flushAll().catch((error) => setCloseError(saveErrorText(error, t)));
                  }}
                />
              </div>
            </div>
          ) : (
            <div className="centered-muted" data-testid="note-window-message">
              {state.kind === 'error' ? state.message : ''}
            </div>
          )}
          {state.kind === 'error' && state.message !== '' && (
            <div className="toast" role="status">{state.message}</div>
          )}
          {closeError ? <div className="toast" role="status">{closeError}</div> : null}
        </div>
      </div>
    </div>
  );
}
