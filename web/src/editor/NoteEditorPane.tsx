// The editor column of a window: the empty state, the loading line, read-only views for
// files the rich editor does not edit (binary files, plain text, a note whose text could
// not be read), else the one rich editor of the window kept in step with the open note.
import { useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { useAppSettings } from '../shell/appSettings';
import { CACHE_RESOLVED_EVENT, getCachedNoteContent } from './noteContentCache';
import { EditorContentSync } from './editorContentSync';
import { noteSyncConversion, syncEditorFor } from './noteConversion';
import { createNoteEditor } from './noteEditor';
import { RichEditorSurface } from './RichEditorSurface';
import type { NoteTab } from './noteTabs';
import type { VaultEntry } from './normalize';
import { pathsEqual } from './paths';

/** Hands over an edit still held in the editor's debounce for a path; true when there was one. */
export type EditorFlushHook = (path: string) => boolean;

export interface NoteEditorPaneProps {
  tabs: readonly NoteTab[];
  activeTabPath: string | null;
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  onContentChange: (path: string, text: string) => void;
  onNavigateWikilink: (target: string) => void;
  /** Filled with the editor's flush operation for the save pipeline. */
  flushHookRef?: MutableRefObject<EditorFlushHook | null>;
  onVaultChanged?: () => void;
}

export function NoteEditorPane({ tabs, activeTabPath, entries, vaultPath, onContentChange, onNavigateWikilink, flushHookRef, onVaultChanged }: NoteEditorPaneProps) {
  const { t, locale } = useAppSettings();
  const vaultRef = useRef(vaultPath);
  vaultRef.current = vaultPath;
  const changeRef = useRef(onContentChange);
  changeRef.current = onContentChange;
  const vaultChangedRef = useRef(onVaultChanged);
  vaultChangedRef.current = onVaultChanged;

  // One editor per pane (made again only for another interface language).
  const editor = useMemo(
    () => createNoteEditor({ vaultPath: () => vaultRef.current, onVaultChanged: () => vaultChangedRef.current?.(), locale }),
    [locale],
  );
  const [sync] = useState(
    () =>
      new EditorContentSync({
        conversion: noteSyncConversion,
        onContentChange: (path, text) => changeRef.current(path, text),
        cachedNoteText: (path) => getCachedNoteContent(path)?.content ?? null,
      }),
  );
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);

  const tab = activeTabPath ? tabs.find((t) => pathsEqual(t.entry.path, activeTabPath)) : undefined;
  const rich = !!tab && !tab.loadFailed && tab.entry.fileKind !== 'binary' && tab.entry.fileKind !== 'text';

  useEffect(() => {
    if (!scrollElement || !rich) return undefined;
    sync.setEditor(syncEditorFor(editor, () => scrollElement));
    return () => sync.setEditor(null);
  }, [editor, rich, scrollElement, sync]);

  useEffect(() => {
    sync.update({ tabs, activePath: activeTabPath, rawMode: false, vaultPath });
  }, [sync, tabs, activeTabPath, vaultPath]);

  useEffect(() => {
    const onResolved = (event: Event) => {
      const path = (event as CustomEvent<{ path?: string }>).detail?.path;
      if (typeof path === 'string') sync.queueBackgroundParse(path);
    };
    window.addEventListener(CACHE_RESOLVED_EVENT, onResolved);
    return () => window.removeEventListener(CACHE_RESOLVED_EVENT, onResolved);
  }, [sync]);

  useEffect(() => {
    if (!flushHookRef) return undefined;
    flushHookRef.current = (path) => sync.flushForPath(path);
    return () => {
      flushHookRef.current = null;
    };
  }, [flushHookRef, sync]);

  // The page may go away before the debounce ends: hand the last change over first (capture,
  // so that it runs before the save queue writes on the same event).
  useEffect(() => {
    const onHide = () => sync.flushPendingEditorChange();
    window.addEventListener('pagehide', onHide, true);
    return () => window.removeEventListener('pagehide', onHide, true);
  }, [sync]);

  useEffect(() => () => sync.dispose(), [sync]);

  if (!activeTabPath) return <div className="centered-muted" data-testid="editor-empty">{t('editor.empty.selectNote')}</div>;
  if (!tab) return <div className="centered-muted" data-testid="editor-loading">{t('richEditor.loading')}</div>;
  if (tab.loadFailed) {
    return (
      <div className="note-readonly" data-testid="editor-load-failed">
        <p className="note-readonly__notice">{t('richEditor.readOnly.loadFailed')}</p>
        {tab.loadError ? <pre className="note-readonly__error">{tab.loadError}</pre> : null}
      </div>
    );
  }
  if (tab.entry.fileKind === 'binary') {
    return <div className="centered-muted" data-testid="editor-binary">{t('richEditor.readOnly.binary')}</div>;
  }
  if (tab.entry.fileKind === 'text') {
    return (
      <div className="note-readonly" data-testid="editor-text-file">
        <p className="note-readonly__notice">{t('richEditor.readOnly.textFile')}</p>
        <pre className="note-readonly__text font-editor-mono">{tab.content}</pre>
      </div>
    );
  }
  return (
    <RichEditorSurface
      editor={editor}
      entries={entries}
      vaultPath={vaultPath}
      onChange={() => sync.handleEditorChange()}
      onNavigateWikilink={onNavigateWikilink}
      scrollRef={setScrollElement}
    />
  );
}
