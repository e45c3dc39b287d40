// The editor column of the main window and the content of a note window: the empty state,
// the file preview, or the note column (breadcrumb bar, banners, diff, raw or rich editor,
// loading skeleton), then one right-hand panel: the table of contents or the inspector, and
// the AI workspace when the window shows it.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { ArchiveIcon, WarningIcon } from '@phosphor-icons/react';
import { NoteEditorPane, type EditorFlushHook, type EditorPaneControls } from '../NoteEditorPane';
import { useLiveTabs, type LiveTabs } from '../noteTabs';
import { normalizeVaultEntry, type VaultEntry } from '../normalize';
import { pathsEqual } from '../paths';
import type { Translator } from '../../i18n/translate';
import { formatShortcut } from '../../shell/commands/registry';
import { BreadcrumbBar, type BreadcrumbActions } from './BreadcrumbBar';
import { DiffView } from './DiffView';
import { useDiffView, type CommitDiffRequest } from '../../history/diffView';
import { ResizeHandle } from './ResizeHandle';
import type { NoteEditor } from '../schema';
import { captureEvent } from '../../shell/telemetry';
import { FilePreview } from '../attachments/FilePreview';
import { TableOfContentsPanel } from '../toc/TableOfContentsPanel';
import { entryAtPath } from '../../navigation/listModel';
import { SizedPanel } from '../../shell/layout/SizedPanel';
import type { PanelWidths } from '../../shell/layout/useMainLayout';
import './editorPane.css';
import { savedStatusOf, useVaultDataSelector } from '../../vault/vaultData';
import { emit } from '../../shell/events';

export const INSPECTOR_MIN_WIDTH = 240;

/** What the window may ask of the pane: the registry's editor commands. */
export interface PaneControls {
  toggleRaw(): void;
  toggleDiff(): void;
  openFind(replace: boolean): void;
  toggleTableOfContents(): void;
}

export interface EditorPaneProps extends BreadcrumbActions {
  /** The open tabs with their latest texts (the pane draws again when one changes, the window does not). */
  tabs: LiveTabs;
  activeTabPath: string | null;
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  isVaultLoading: boolean;
  onContentChange(path: string, text: string): void;
  onSave?(): void;
  onNavigateWikilink(target: string): void;
  onVaultChanged?(): void;
  onLoadDiff?(path: string): Promise<string>;
  onLoadDiffAtCommit?(path: string, commitHash: string): Promise<string>;
  /** A diff asked for elsewhere (the history panel, the changes list), shown once its note is open. */
  pendingDiffRequest?: CommitDiffRequest | null;
  onPendingDiffHandled?(requestId: number): void;
  noteWidth: 'normal' | 'wide';
  isConflicted?: boolean;
  /** The open note is a file deleted on disk (from the changes list): shown read-only. */
  isDeletedPreview?: boolean;
  onKeepMine?(path: string): void;
  onKeepTheirs?(path: string): void;
  inspectorCollapsed: boolean;
  /** The stored panel widths; the right panel follows the inspector's. */
  panelWidths: PanelWidths;
  onInspectorResize?(delta: number): void;
  inspectorContent?: ReactNode;
  /** Called when the table of contents opens, so an open inspector can collapse. */
  onTableOfContentsOpened?(): void;
  /** The AI side workspace is shown; the window's toggle hides it. */
  showAIChat?: boolean;
  onToggleAIChat?(): void;
  /** The window's AI side workspace, drawn after the right-hand panel while shown. */
  aiWorkspaceSurface?: ReactNode;
  /** The file preview of a binary file (else the pane's own `FilePreview`). */
  filePreview?(entry: VaultEntry): ReactNode;
  onOpenExternalFile?(path: string): void;
  /** Shows a failure the user should see (a dropped file that could not be copied). */
  onError?(message: string): void;
  flushPendingEditorContentRef?: MutableRefObject<EditorFlushHook | null>;
  /** Whether the note at fromPath was renamed to toPath in this window (the editor keeps it). */
  followsRename?(fromPath: string, toPath: string): boolean;
  controlsRef?: MutableRefObject<PaneControls | null>;
  t: Translator;
  /** The interface language (dates in the table of contents' note information). */
  locale?: string;
}

function dispatchFindAvailability(enabled: boolean) {
  emit('velto:editor-find-availability', { enabled });
}

/** Tells the command registry whether finding in the note applies (focus inside the editor). */
function FindScope({ children }: { children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => () => dispatchFindAvailability(false), []);
  return (
    <div ref={ref} className="editor-pane__find-scope" data-editor-find-scope="true"
      onFocus={() => dispatchFindAvailability(true)}
      onBlur={() => requestAnimationFrame(() => dispatchFindAvailability(!!ref.current?.contains(document.activeElement)))}>
      {children}
    </div>
  );
}

const SKELETON_WIDTHS = ['40%', '80%', '60%', '80%', '40%'];

function ContentSkeleton() {
  return (
    <div className="editor-pane__skeleton" id="editor-content-skeleton" data-testid="editor-content-skeleton">
      {SKELETON_WIDTHS.map((width, i) => <div key={i} className={`editor-pane__skeleton-bar${i === 0 ? ' is-first' : ''}`} style={{ width }} />)}
    </div>
  );
}

export function EditorPane(props: EditorPaneProps) {
  const { activeTabPath, entries, vaultPath, t } = props;
  const tabs = useLiveTabs(props.tabs);
  // Only a vault's first listing stands in for the editor: a reload of a listed vault (after
  // a rename, an outside change) keeps the open editor mounted, with its focus and caret.
  const isVaultLoading = props.isVaultLoading && entries.length === 0;
  const tab = activeTabPath ? tabs.find((x) => pathsEqual(x.entry.path, activeTabPath)) : undefined;
  // One path index per listing, kept while typing patches entries (not a map per patch).
  const fresh = tab ? entryAtPath(entries, tab.entry.path) : undefined;
  const entry = fresh ?? tab?.entry;
  const archived = fresh?.archived ?? tab?.entry.archived ?? false;
  // Told by the caller from git's changes: a tab whose entry is briefly missing (a rename
  // on its way) is not a deleted note, and must stay editable.
  const deletedPreview = !!tab && props.isDeletedPreview === true;
  const textFile = entry?.fileKind === 'text';
  const rawForced = textFile || deletedPreview;
  // Read here, and only whether git has the note changed: the note turning unsaved, being
  // written and saved again with each pause in the typing draws neither the pane nor the window.
  const tabPath = tab?.entry.path ?? null;
  // (The save-state sets are left out: read with them, a note being typed in is "unsaved", then
  // "being saved", and the diff button went dim and back with each pause, the bar drawn twice.)
  const modified = useVaultDataSelector((state) => tabPath !== null && savedStatusOf(state, tabPath) === 'modified');

  const [rawActive, setRawActive] = useState(false);
  const [tocOpen, setTocOpen] = useState(false);
  const innerControls = useRef<EditorPaneControls | null>(null);

  // A diff belongs to one note; its loads are cancelled when the note changes.
  const diff = useDiffView({
    activePath: activeTabPath,
    onLoadDiff: props.onLoadDiff,
    onLoadDiffAtCommit: props.onLoadDiffAtCommit,
    pendingRequest: props.pendingDiffRequest,
    onPendingHandled: props.onPendingDiffHandled,
  });
  const { diffMode, diffContent: diffText, diffLoading, exitDiff } = diff;

  const diffShown = !!tab && (diffMode || modified);
  const stateRef = useRef({ tab, rawActive, diffMode, deletedPreview, binary: entry?.fileKind === 'binary' });
  stateRef.current = { tab, rawActive, diffMode, deletedPreview, binary: entry?.fileKind === 'binary' };
  const diffRef = useRef(diff);
  diffRef.current = diff;
  const tocOpenedRef = useRef(props.onTableOfContentsOpened);
  tocOpenedRef.current = props.onTableOfContentsOpened;
  const [editor, setEditor] = useState<NoteEditor | null>(null);
  const tocOpenRef = useRef(tocOpen);
  tocOpenRef.current = tocOpen;

  const toggleDiff = useCallback(async () => {
    const s = stateRef.current;
    if (!s.tab) return;
    if (!s.diffMode && s.rawActive) await innerControls.current?.toggleRaw();
    diffRef.current.handleToggleDiff();
  }, []);

  const toggleRaw = useCallback(async () => {
    const s = stateRef.current;
    if (!s.tab || s.deletedPreview) return;
    if (s.diffMode) diffRef.current.exitDiff();
    await innerControls.current?.toggleRaw();
  }, []);

  const aiShownRef = useRef(false);
  aiShownRef.current = !!props.showAIChat;
  const toggleAiRef = useRef(props.onToggleAIChat);
  toggleAiRef.current = props.onToggleAIChat;
  const toggleToc = useCallback(() => {
    const opening = !tocOpenRef.current;
    captureEvent('table_of_contents_toggled', { open: opening ? 1 : 0 });
    if (opening) tocOpenedRef.current?.();
    tocOpenRef.current = opening;
    setTocOpen(opening);
  }, []);
  // Opening the table of contents hides the AI workspace: one right-hand panel.
  useEffect(() => {
    if (tocOpen && aiShownRef.current) toggleAiRef.current?.();
  }, [tocOpen]);

  // Opening the inspector or the AI workspace closes the table of contents.
  useEffect(() => {
    if (!props.inspectorCollapsed || props.showAIChat) setTocOpen(false);
  }, [props.inspectorCollapsed, props.showAIChat]);

  useEffect(() => {
    if (!props.controlsRef) return undefined;
    props.controlsRef.current = {
      toggleRaw: () => void toggleRaw(),
      toggleDiff: () => void toggleDiff(),
      openFind: (replace) => {
        const s = stateRef.current;
        if (!s.tab || s.binary || s.deletedPreview) return;
        if (s.diffMode) diffRef.current.exitDiff();
        void innerControls.current?.openFind(replace);
      },
      toggleTableOfContents: () => {
        if (stateRef.current.tab) toggleToc();
      },
    };
    const ref = props.controlsRef;
    return () => {
      ref.current = null;
    };
  }, [props.controlsRef, toggleRaw, toggleDiff, toggleToc]);

  // The bar's parts, kept the same objects while what they say stays the same (the bar is
  // not drawn again for each text the tab is given).
  const diffBar = useMemo(() => ({ shown: diffShown, active: diffMode, loading: diffLoading, toggle: () => void toggleDiff() }), [diffShown, diffMode, diffLoading, toggleDiff]);
  const rawBar = useMemo(() => ({ forced: rawForced, active: rawActive || textFile, toggle: () => void toggleRaw() }), [rawForced, rawActive, textFile, toggleRaw]);
  const tocBar = useMemo(() => ({ open: tocOpen, toggle: toggleToc }), [tocOpen, toggleToc]);

  const rightPanel = tocOpen ? (
    <SizedPanel as="aside" widths={props.panelWidths} panel="inspector" minWidth={INSPECTOR_MIN_WIDTH} className="editor-pane__toc" testId="table-of-contents-panel">
      <TableOfContentsPanel editor={editor} entry={tab ? entry ?? null : null} t={t} onClose={toggleToc} sourceContent={tab && !rawForced ? tab.content : null} noteText={tab?.content ?? null} locale={props.locale} />
    </SizedPanel>
  ) : !props.inspectorCollapsed ? (
    <SizedPanel as="aside" widths={props.panelWidths} panel="inspector" className="editor-pane__inspector" testId="inspector-panel">{props.inspectorContent}</SizedPanel>
  ) : null;
  const handle = rightPanel && props.onInspectorResize ? <ResizeHandle onDelta={(d) => props.onInspectorResize!(-d)} testId="inspector-resize-handle" /> : null;
  // Keyed, so the workspace (and what is typed in it) stays mounted whichever view the pane shows.
  const aiSurface = props.showAIChat && props.aiWorkspaceSurface ? <Fragment key="ai-workspace-surface">{props.aiWorkspaceSurface}</Fragment> : null;

  if (!tab && !activeTabPath && !isVaultLoading) {
    const quickOpen = `${formatShortcut('file-quick-open') ?? ''} / ${(formatShortcut('file-quick-open') ?? '').replace(/P$/, 'O')}`;
    return (
      <div className="editor-pane editor-pane--empty" data-testid="editor-empty">
        <div className="editor-pane__drag-strip" data-window-drag-region="true" />
        <div className="editor-pane__empty">
          <div>{t('editor.empty.selectNote')}</div>
          <div className="editor-pane__empty-hint">{t('editor.empty.shortcuts', { quickOpen, newNote: formatShortcut('file-new-note') ?? '' })}</div>
        </div>
        {rightPanel ? <>{handle}{rightPanel}</> : null}
        {aiSurface}
      </div>
    );
  }

  if (entry?.fileKind === 'binary') {
    return (
      <div className="editor-pane" data-testid="editor-pane">
        {props.filePreview ? props.filePreview(entry) : (
          <FilePreview entry={entry} t={t} onCopyFilePath={props.onCopyFilePath} onRevealFile={props.onRevealFile} onOpenExternalFile={props.onOpenExternalFile} />
        )}
        {rightPanel ? <>{handle}{rightPanel}</> : null}
        {aiSurface}
      </div>
    );
  }

  const loadingEntry = activeTabPath && !tab ? entryAtPath(entries, activeTabPath) ?? normalizeVaultEntry({ path: activeTabPath, filename: activeTabPath.slice(activeTabPath.lastIndexOf('/') + 1) }) : null;
  const barEntry = entry ?? loadingEntry ?? normalizeVaultEntry({ path: 'loading.md', filename: 'loading.md' });
  const barLoading = !entry;
  const loadingSkeleton = isVaultLoading || (!tab && !!activeTabPath);

  return (
    <div className="editor-pane" data-testid="editor-pane">
      <div className={`editor-pane__column editor-content-width--${props.noteWidth}`}>
        <BreadcrumbBar
          entry={barEntry}
          loading={barLoading}
          archived={archived}
          diff={diffBar}
          raw={rawBar}
          noteWidth={props.noteWidth}
          toc={tocBar}
          inspectorCollapsed={props.inspectorCollapsed}
          t={t}
          onToggleFavorite={deletedPreview ? undefined : props.onToggleFavorite}
          onToggleOrganized={deletedPreview ? undefined : props.onToggleOrganized}
          onRevealFile={props.onRevealFile}
          onCopyFilePath={props.onCopyFilePath}
          onDeleteNote={deletedPreview ? undefined : props.onDeleteNote}
          onArchiveNote={deletedPreview ? undefined : props.onArchiveNote}
          onUnarchiveNote={deletedPreview ? undefined : props.onUnarchiveNote}
          onRenameFilename={deletedPreview ? undefined : props.onRenameFilename}
          onToggleNoteWidth={props.onToggleNoteWidth}
          onToggleInspector={props.onToggleInspector}
        />
        {tab && !isVaultLoading && archived && props.onUnarchiveNote ? (
          <div className="editor-pane__banner editor-pane__banner--archived" id="archived-note-banner" data-testid="archived-note-banner">
            <ArchiveIcon size={14} />
            <span>{t('editor.banner.archived')}</span>
            <button type="button" className="editor-pane__banner-button" onClick={() => props.onUnarchiveNote?.(tab.entry.path)}>{t('editor.banner.unarchive')}</button>
          </div>
        ) : null}
        {tab && !isVaultLoading && props.isConflicted ? (
          <div className="editor-pane__banner editor-pane__banner--conflict" id="conflict-note-banner" data-testid="conflict-note-banner">
            <WarningIcon size={14} />
            <span>{t('editor.banner.conflict')}</span>
            <button type="button" className="editor-pane__banner-button" title={t('editor.banner.keepMineTooltip')} onClick={() => props.onKeepMine?.(tab.entry.path)}>{t('editor.banner.keepMine')}</button>
            <button type="button" className="editor-pane__banner-button" title={t('editor.banner.keepTheirsTooltip')} onClick={() => props.onKeepTheirs?.(tab.entry.path)}>{t('editor.banner.keepTheirs')}</button>
          </div>
        ) : null}
        {tab && !isVaultLoading && diffMode ? <DiffView diff={diffText ?? ''} onClose={exitDiff} t={t} /> : null}
        {loadingSkeleton ? <ContentSkeleton /> : null}
        {/* Mounted while the next note loads too (the skeleton above shows that), so the editor and its caches live on. */}
        {(tab || activeTabPath) && !isVaultLoading ? (
          <div className="editor-pane__editor" hidden={diffMode || !tab}>
            <FindScope>
              <NoteEditorPane
                tabs={tabs}
                activeTabPath={activeTabPath}
                entries={entries}
                vaultPath={vaultPath}
                onContentChange={props.onContentChange}
                onNavigateWikilink={props.onNavigateWikilink}
                flushHookRef={props.flushPendingEditorContentRef}
                followsRename={props.followsRename}
                onVaultChanged={props.onVaultChanged}
                onSave={props.onSave}
                controlsRef={innerControls}
                onRawModeChange={setRawActive}
                readOnly={deletedPreview}
                onError={props.onError}
                onEditor={setEditor}
                showLoading={false}
              />
            </FindScope>
          </div>
        ) : null}
      </div>
      {rightPanel ? <>{handle}{rightPanel}</> : null}
      {aiSurface}
    </div>
  );
}
