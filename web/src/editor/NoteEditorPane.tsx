// The editor column of a window: the empty state, the loading line, read-only views for
// files the rich editor does not edit (binary files, plain text, a note whose text could
// not be read), else the one rich editor of the window kept in step with the open note.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { useAppSettings } from '../shell/appSettings';
import { getCachedNoteContent, noteContentCache } from './noteContentCache';
import { on } from '../shell/events';
import { EditorContentSync } from './editorContentSync';
import { listenForFocusRequests, type FocusTarget } from './focusRequests';
import { noteSyncConversion, syncEditorFor } from './noteConversion';
import { createNoteEditor } from './noteEditor';
import { RichEditorSurface } from './RichEditorSurface';
import type { NoteTab } from './noteTabs';
import type { VaultEntry } from './normalize';
import { pathsEqual } from './paths';
import { RawEditor, type FindRequest } from './raw/RawEditor';
import { useRawMode } from './raw/useRawMode';
import { claimPasteTargetOn } from './paste/plainTextPaste';
import type { NoteEditor } from './schema';
import { uploadEditorFile } from './attachments/attachmentStorage';
import { pasteClipboardImages, type AttachmentFeedback } from './attachments/editorAttachments';
import { useEditorFileDrop } from './attachments/useEditorFileDrop';
import { ImageLightbox, useImageLightbox } from './attachments/ImageLightbox';
import './attachments/attachments.css';

/** Hands over an edit still held in the editor's debounce for a path; true when there was one. */
export type EditorFlushHook = (path: string) => boolean;

/** What the host may ask of the pane (keyboard shortcuts and menu items). */
export interface EditorPaneControls {
  toggleRaw: () => Promise<void>;
  /** Raw mode first (find lives there), then the find bar for the open note. */
  openFind: (replace: boolean) => Promise<void>;
}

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
  /** Saves the open note now (the raw editor's Mod-s). */
  onSave?: () => void;
  /** Filled with the pane's raw-mode and find operations. */
  controlsRef?: MutableRefObject<EditorPaneControls | null>;
  /** Told whenever raw mode starts or ends for the open note. */
  onRawModeChange?: (active: boolean) => void;
  /** Shows the note without letting it be edited (a note deleted on disk). */
  readOnly?: boolean;
  /** Shows a failure the user should see (an image that could not be stored). */
  onError?: (message: string) => void;
  /** Told the pane's rich editor (the table of contents reads and moves its cursor). */
  onEditor?: (editor: NoteEditor | null) => void;
  /** Whether the note at fromPath was renamed to toPath in this window (the editor keeps it). */
  followsRename?: (fromPath: string, toPath: string) => boolean;
  /** Whether the pane says a note is loading (false when its host shows its own loading state). */
  showLoading?: boolean;
}

const isRichTab = (tab: NoteTab | undefined) => !!tab && !tab.loadFailed && tab.entry.fileKind !== 'binary' && tab.entry.fileKind !== 'text';

export function NoteEditorPane({ tabs, activeTabPath, entries, vaultPath, onContentChange, onNavigateWikilink, flushHookRef, onVaultChanged, onSave, controlsRef, onRawModeChange, readOnly = false, onError, onEditor, followsRename, showLoading = true }: NoteEditorPaneProps) {
  const { t, locale } = useAppSettings();
  const vaultRef = useRef(vaultPath);
  vaultRef.current = vaultPath;
  const changeRef = useRef(onContentChange);
  changeRef.current = onContentChange;
  const vaultChangedRef = useRef(onVaultChanged);
  vaultChangedRef.current = onVaultChanged;
  const saveRef = useRef(onSave);
  saveRef.current = onSave;
  // The last text the rich editor handed over (raw mode starts from it).
  const lastReportedRef = useRef<{ path: string; text: string } | null>(null);

  const errorRef = useRef(onError);
  errorRef.current = onError;
  const [feedback] = useState<AttachmentFeedback>(() => ({
    onError: (message) => errorRef.current?.(message),
    onVaultChanged: () => vaultChangedRef.current?.(),
  }));

  // One editor per pane (made again only for another interface language).
  const editor = useMemo(
    () => createNoteEditor({
      vaultPath: () => vaultRef.current,
      onVaultChanged: () => vaultChangedRef.current?.(),
      locale,
      hooks: {
        uploadFile: uploadEditorFile,
        pasteImage: (event, target, vault) => pasteClipboardImages(event, target, vault, feedback),
      },
    }),
    [feedback, locale],
  );
  const renameRef = useRef(followsRename);
  renameRef.current = followsRename;
  const editorRef = useRef(onEditor);
  editorRef.current = onEditor;
  useEffect(() => {
    editorRef.current?.(editor);
    return () => editorRef.current?.(null);
  }, [editor]);
  const [sync] = useState(
    () =>
      new EditorContentSync({
        conversion: noteSyncConversion,
        onContentChange: (path, text) => {
          lastReportedRef.current = { path, text };
          changeRef.current(path, text);
        },
        cachedNoteText: (path) => getCachedNoteContent(path)?.content ?? null,
        cachedNotePaths: () => noteContentCache.cachedPaths(),
        followsRename: (fromPath, toPath) => renameRef.current?.(fromPath, toPath) ?? false,
      }),
  );
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);
  // The surface is drawn again only when what it shows changes (not with each text the tab
  // is given while the user types): its callbacks stay the same functions.
  const navigateRef = useRef(onNavigateWikilink);
  navigateRef.current = onNavigateWikilink;
  const navigateWikilink = useCallback((target: string) => navigateRef.current(target), []);
  const onSurfaceChange = useCallback(() => sync.handleEditorChange(), [sync]);

  const tab = activeTabPath ? tabs.find((t) => pathsEqual(t.entry.path, activeTabPath)) : undefined;
  // While the next note's text loads, the rich editor that showed the last one stays mounted
  // (hidden): unmounting it would drop the editor, its block cache and the document it holds,
  // and every switch would then build the whole editor again and parse the note anew.
  const [shownTab, setShownTab] = useState<NoteTab | undefined>(tab);
  if (tab && tab !== shownTab) setShownTab(tab);
  const loading = !tab && !!activeTabPath;
  const rich = isRichTab(tab) || (loading && isRichTab(shownTab));
  const raw = useRawMode({
    editor,
    sync,
    tab: rich ? tab : undefined,
    richScroll: () => scrollElement,
    onContentChange: (path, text) => changeRef.current(path, text),
    lastReportedRef,
    followsRename: (fromPath, toPath) => renameRef.current?.(fromPath, toPath) ?? false,
  });
  // The raw editor is made anew for each note, but not for the same note renamed: its caret
  // and the keys it has not handed over yet stay.
  const rawKeyRef = useRef<{ path: string; key: string } | null>(null);
  if (tab && !pathsEqual(rawKeyRef.current?.path ?? null, tab.entry.path)) {
    const last = rawKeyRef.current;
    const renamed = last !== null && (renameRef.current?.(last.path, tab.entry.path) ?? false);
    rawKeyRef.current = { path: tab.entry.path, key: renamed && last ? last.key : tab.entry.path };
  }
  const rawKey = rawKeyRef.current?.key ?? tab?.entry.path ?? '';
  const rawActive = rich && raw.active;
  const rawChangeRef = useRef(onRawModeChange);
  rawChangeRef.current = onRawModeChange;
  useEffect(() => {
    rawChangeRef.current?.(rawActive);
  }, [rawActive]);
  useEffect(() => {
    editor.isEditable = !readOnly;
  }, [editor, readOnly]);
  // A note just made: the caret goes into its title (the raw editor keeps its own focus).
  const focusableRef = useRef(false);
  focusableRef.current = rich && !rawActive && !readOnly;
  useEffect(() => listenForFocusRequests(() => (focusableRef.current ? richFocusTarget(editor) : null)), [editor]);
  const [findRequest, setFindRequest] = useState<FindRequest | null>(null);
  const findIds = useRef(0);
  const activeRef = useRef(activeTabPath);
  activeRef.current = activeTabPath;
  const textFileRef = useRef(false);
  textFileRef.current = !!tab && !tab.loadFailed && tab.entry.fileKind === 'text';

  useEffect(() => {
    if (!controlsRef) return undefined;
    controlsRef.current = {
      toggleRaw: () => (textFileRef.current ? Promise.resolve() : raw.toggle()),
      openFind: async (replace) => {
        const path = activeRef.current;
        if (!path) return;
        if (!textFileRef.current) await raw.enter();
        findIds.current += 1;
        setFindRequest({ id: findIds.current, path, replace });
      },
    };
    return () => {
      controlsRef.current = null;
    };
  }, [controlsRef, raw]);

  useEffect(() => {
    if (!scrollElement || !rich) return undefined;
    // The position is followed as it changes rather than read when a note is cached: a read
    // right after an edit lays the whole note out, and a hidden editor (the next note
    // loading) reads as scrolled to the top.
    let lastScroll = scrollElement.scrollTop;
    const onScroll = () => {
      if (scrollElement.clientHeight > 0) lastScroll = scrollElement.scrollTop;
    };
    scrollElement.addEventListener('scroll', onScroll, { passive: true });
    sync.setEditor(syncEditorFor(editor, () => scrollElement, () => lastScroll));
    return () => {
      scrollElement.removeEventListener('scroll', onScroll);
      sync.setEditor(null);
    };
  }, [editor, rich, scrollElement, sync]);

  // The rich editor as a target of paste without formatting.
  const [richHost, setRichHost] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!richHost) return undefined;
    const target = {
      surface: 'rich_editor' as const,
      contains: (node: Node) => richHost.contains(node),
      isConnected: () => richHost.isConnected && !richHost.hidden,
      insert: (text: string) => {
        const dom = editor.domElement;
        if (!editor.isEditable || !dom || !richHost.contains(dom)) return false;
        editor.focus();
        editor.insertInlineContent(text);
        return true;
      },
    };
    return claimPasteTargetOn(richHost, target);
  }, [editor, richHost]);

  // Told before the component sees it (capture): a key, paste or drop right after a note
  // went in is an edit even while the swap's own steps are still being waited out.
  useEffect(() => {
    if (!richHost) return undefined;
    const onInput = () => sync.handleUserInput();
    const kinds = ['keydown', 'beforeinput', 'paste', 'cut', 'drop'] as const;
    for (const kind of kinds) richHost.addEventListener(kind, onInput, true);
    return () => {
      for (const kind of kinds) richHost.removeEventListener(kind, onInput, true);
    };
  }, [richHost, sync]);

  const dropOverlay = useEditorFileDrop({ editor, container: richHost, active: rich && !rawActive && !readOnly, vaultPath, feedback });
  const [lightboxImage, closeLightbox] = useImageLightbox(richHost);

  const { tabsForSync } = raw;
  // In the commit itself: an effect after it waits for the next frame once the list's
  // selection is drawn, and the note's swap would start only then.
  useLayoutEffect(() => {
    sync.update({ tabs: tabsForSync(tabs), activePath: activeTabPath, rawMode: rawActive, vaultPath });
  }, [sync, tabs, activeTabPath, vaultPath, rawActive, tabsForSync]);

  useEffect(() => on('velto:note-content-cache-resolved', (detail) => {
    if (typeof detail?.path === 'string') sync.queueBackgroundParse(detail.path);
  }), [sync]);

  useEffect(() => {
    if (!flushHookRef) return undefined;
    flushHookRef.current = (path) => raw.flushRaw(path) || sync.flushForPath(path);
    return () => {
      flushHookRef.current = null;
    };
  }, [flushHookRef, sync, raw]);

  // The page may go away before the debounce ends: hand the last change over first (capture,
  // so that it runs before the save queue writes on the same event).
  useEffect(() => {
    const onHide = () => sync.flushPendingEditorChange();
    window.addEventListener('pagehide', onHide, true);
    return () => window.removeEventListener('pagehide', onHide, true);
  }, [sync]);

  useEffect(() => () => sync.dispose(), [sync]);

  if (!activeTabPath) return <div className="centered-muted" data-testid="editor-empty">{t('editor.empty.selectNote')}</div>;
  const loadingLine = <div className="centered-muted" data-testid="editor-loading">{t('richEditor.loading')}</div>;
  if (!tab && !rich) return loadingLine;
  if (tab?.loadFailed) {
    return (
      <div className="note-readonly" data-testid="editor-load-failed">
        <p className="note-readonly__notice">{t('richEditor.readOnly.loadFailed')}</p>
        {tab.loadError ? <pre className="note-readonly__error">{tab.loadError}</pre> : null}
      </div>
    );
  }
  if (tab?.entry.fileKind === 'binary') {
    return <div className="centered-muted" data-testid="editor-binary">{t('richEditor.readOnly.binary')}</div>;
  }
  const rawEditor = (path: string, content: string, key: string) => (
    <RawEditor
      key={key}
      content={content}
      path={path}
      entries={entries}
      onContentChange={(path, text) => changeRef.current(path, text)}
      onSave={() => saveRef.current?.()}
      latestContentRef={raw.latestRef}
      vaultPath={vaultPath}
      findRequest={findRequest}
      viewRef={raw.viewRef}
      onReady={raw.onRawReady}
    />
  );
  // Plain text files have no rich form: the raw editor is their only editor.
  if (tab?.entry.fileKind === 'text') return <div className="note-editor-pane" data-testid="editor-text-file" data-editor-find-scope="true">{rawEditor(tab.entry.path, tab.content, `text:${tab.entry.path}`)}</div>;
  return (
    <div className="note-editor-pane" data-editor-find-scope="true">
      {!tab && showLoading ? loadingLine : null}
      {tab && rawActive ? rawEditor(tab.entry.path, raw.content, `raw:${rawKey}`) : null}
      {/* The rich editor stays mounted in raw mode, so that leaving it shows the note at once. */}
      <div className="note-editor-pane__rich" hidden={rawActive || !tab} ref={setRichHost}>
        <RichEditorSurface
          editor={editor}
          entries={entries}
          vaultPath={vaultPath}
          onChange={onSurfaceChange}
          onNavigateWikilink={navigateWikilink}
          scrollRef={setScrollElement}
        />
        {dropOverlay ? <div className="editor__drop-overlay" data-testid="editor-drop-overlay">{t('editorExtras.drop.overlay')}</div> : null}
      </div>
      <ImageLightbox image={lightboxImage} t={t} onClose={closeLightbox} />
    </div>
  );
}

/** The rich editor as the target of a focus request. */
export function richFocusTarget(editor: NoteEditor): FocusTarget {
  const editable = () => {
    const root = editor.domElement;
    const active = document.activeElement;
    return !!root && active instanceof HTMLElement && root.contains(active) && active.isContentEditable;
  };
  return {
    focus() {
      editor.focus();
      const first = editor.document[0];
      if (!editable() && first) {
        editor.setTextCursorPosition(first, 'start');
        editor.focus();
      }
    },
    hasEditableFocus: editable,
    selectTitle() {
      const blocks = editor.document;
      const h1 = blocks.find((b) => b.type === 'heading' && (b.props as { level?: number }).level === 1);
      if (h1 && Array.isArray(h1.content) && h1.content.length === 0) {
        editor.setTextCursorPosition(h1, 'start');
        return true;
      }
      const heading = blocks.find((b) => b.type === 'heading');
      const view = editor.prosemirrorView;
      const text = heading ? editor.domElement?.querySelector(`[data-id="${CSS.escape(heading.id)}"] .bn-inline-content`) : null;
      if (!heading || !view || !text) return false;
      const from = view.posAtDOM(text, 0);
      const to = view.posAtDOM(text, text.childNodes.length);
      editor._tiptapEditor.commands.setTextSelection({ from, to });
      return true;
    },
  };
}
