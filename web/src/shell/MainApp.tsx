// The main window's application at this stage of the front-end: the vault's notes, the
// open note in the rich editor, the build label, and the theme and language choices. The
// vault comes from the window's one store; edits go through the window's one save pipeline.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, invokeCommand, isNativeHost, subscribe, windowOps } from './backend';
import { useAppSettings } from './appSettings';
import { Toast, useToast } from './toast';
import { CLOSE_REQUESTED_EVENT } from './closeRequest';
import { useSavePipeline } from './useSavePipeline';
import { saveErrorText, type SavePipeline } from './savePipeline';
import { NoteEditorPane, type EditorFlushHook, type EditorPaneControls } from '../editor/NoteEditorPane';
import { useEditorPaneShortcuts } from './editorShortcuts';
import { pathsEqual } from '../editor/paths';
import { resolveWikilinkTarget } from '../vault/wikilinks';
import { vaultData } from '../vault/vaultData';
import { localeLabel } from '../i18n/translate';
import { SUPPORTED_LOCALES, SYSTEM_LANGUAGE, parseUiLanguage } from '../i18n/locales';
import { useNoteTabs } from '../editor/noteTabs';
import { useVaultUiConfig } from '../inspector/vaultUiConfig';
import { useVaultSession } from '../vault/useVaultSession';
import { MainAiWorkspace } from '../ai/MainAiWorkspace';
import { noteListFilterOf } from '../ai/aiContext';
import type { VaultEntry } from '../editor/normalize';
import { findNoteByPath } from '../vault/openNoteByPath';
import { useWsBridgeClient } from '../ai/wsBridgeClient';
import { NoteList, TOGGLE_LIST_SEARCH_EVENT } from '../navigation/NoteList';
import { Sidebar } from '../navigation/Sidebar';
import { inboxEntries } from '../navigation/listModel';
import { ALL_NOTES, fileVisibilityFromSettings, type NoteListFilter, type SidebarSelection } from '../navigation/types';
import { updateVaultUiConfig } from '../inspector/vaultUiConfig';
import { ViewDialog, viewDialogFields } from '../navigation/ViewDialog';
import { CreateTypeDialog } from '../navigation/CreateTypeDialog';
import { useNavigationActions } from './useNavigationActions';
import './mainApp.css';

interface VaultList {
  vaults: Array<{ label: string; path: string }>;
  active_vault: string | null;
}

/** A menu "file-save" this soon after the page saw the same key press is that press again. */
const SAVE_PRESS_WINDOW_MS = 500;

export function useBuildNumber(): string {
  const [build, setBuild] = useState('');
  useEffect(() => {
    invokeCommand<string>('get_build_number').then(
      (value) => setBuild(typeof value === 'string' ? value : 'b?'),
      () => setBuild('b?'),
    );
  }, []);
  return build;
}

export default function MainApp() {
  const { t, locale, systemLocale, settings, saveSettings, setUiLanguage, toggleTheme, themeMode } = useAppSettings();
  const build = useBuildNumber();
  const [vaultPath, setVaultPath] = useState<string | null>(null);
  const [vaultLabel, setVaultLabel] = useState('');
  const { message: toastMessage, show: showToast } = useToast();
  const setError = showToast;
  const flushEditorRef = useRef<EditorFlushHook | null>(null);
  const pipelineRef = useRef<SavePipeline | null>(null);
  const isUnsavedRef = useRef<(path: string) => boolean>(() => false);
  const tabs = useNoteTabs({
    hasUnsavedChanges: (path) => isUnsavedRef.current(path),
    // The editor hands over what its debounce still holds, then the pipeline writes it.
    beforeNavigate: async (fromPath) => {
      flushEditorRef.current?.(fromPath);
      await pipelineRef.current?.flushBeforeAction(fromPath);
    },
  });
  const uiConfig = useVaultUiConfig(vaultPath);
  const vault = useVaultSession(vaultPath, tabs, { showToast: setError, t });
  const { entries } = vault;
  // A note whose text is being written still has edits that are not on disk.
  const isUnsaved = useCallback((path: string) => vaultData.isUnsaved(path) || vaultData.getState().pendingSavePaths.has(path), []);
  isUnsavedRef.current = isUnsaved;
  const tabsRef = useRef(tabs.tabs);
  tabsRef.current = tabs.tabs;

  const { pipeline, conflicts } = useSavePipeline({
    vaultPath,
    autoRenameSetting: settings?.initial_h1_auto_rename_enabled as boolean | null | undefined,
    translate: t,
    toast: showToast,
    tabs: () => tabsRef.current,
    setTabs: (update) => tabs.setTabs(update),
    activeTabPath: tabs.activeTabPath,
    switchTab: tabs.handleSwitchTab,
    updateEntry: vault.updateEntry,
    replaceEntry: vault.replaceEntry,
    loadModifiedFiles: vault.loadModifiedFiles,
    reloadViews: vault.reloadViews,
    isUnsaved,
    trackUnsaved: vault.trackUnsaved,
    clearUnsaved: vault.clearUnsaved,
    trackPendingSave: vault.trackPendingSave,
    clearPendingSave: vault.clearPendingSave,
  });
  pipelineRef.current = pipeline;

  // ---- saving -------------------------------------------------------------------------

  const handOverEditorText = useCallback(() => {
    const active = tabs.activeTabPathRef.current;
    if (active) flushEditorRef.current?.(active);
  }, [tabs.activeTabPathRef]);

  const saveNow = useCallback(() => {
    handOverEditorText();
    return pipeline.handleSave();
  }, [handOverEditorText, pipeline]);

  // Ctrl+S reaches the page, or (when the menu's accelerator takes it) comes back as the
  // menu's "file-save": either way one save per press.
  const lastKeySave = useRef(0);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.key.toLowerCase() !== 's') return;
      event.preventDefault();
      if (event.repeat) return;
      lastKeySave.current = Date.now();
      void saveNow();
    };
    window.addEventListener('keydown', onKey, true);
    const unlisten = subscribe<string>('menu-event', (id) => {
      if (id !== 'file-save' || Date.now() - lastKeySave.current < SAVE_PRESS_WINDOW_MS) return;
      void saveNow();
    });
    return () => {
      window.removeEventListener('keydown', onKey, true);
      unlisten();
    };
  }, [saveNow]);

  // Closing or quitting: the shell asks first; the window closes once its text is on disk
  // and stays open with the error when a write fails.
  useEffect(() => {
    if (!isNativeHost()) return undefined;
    return subscribe(CLOSE_REQUESTED_EVENT, () => {
      handOverEditorText();
      pipeline.savePending().then(
        () => windowOps.destroy().catch((error) => console.warn('[window] Failed to close the window:', error)),
        (error) => showToast(saveErrorText(error, t)),
      );
    });
  }, [handOverEditorText, pipeline, t, showToast]);

  // ---- editor shortcuts ---------------------------------------------------------------

  const paneControlsRef = useRef<EditorPaneControls | null>(null);
  useEditorPaneShortcuts(paneControlsRef);

  // ---- navigation ---------------------------------------------------------------------

  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  const navigateWikilink = useCallback(async (target: string) => {
    let entry = resolveWikilinkTarget(entriesRef.current, target);
    if (!entry) {
      // The note may have been made since the last listing: one reload, then give up.
      const fresh = await vault.reloadVault().catch(() => entriesRef.current);
      entry = resolveWikilinkTarget(fresh, target);
    }
    if (!entry) {
      console.warn(`Navigation target not found: ${target}`);
      return;
    }
    await tabs.handleSelectNote(entry);
  }, [tabs, vault]);

  const onContentChange = useCallback((path: string, text: string) => pipeline.handleContentChange(path, text), [pipeline]);
  const activeConflict = conflicts.find((p) => pathsEqual(p, tabs.activeTabPath));

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const list = await invokeCommand<VaultList>('load_vault_list');
        const active = list?.active_vault ?? null;
        if (!alive || !active) return;
        setVaultPath(active);
        setVaultLabel(list.vaults.find((v) => v.path === active)?.label ?? active);
      } catch (e) {
        if (alive) setError(errorText(e));
      }
    })();
    return () => {
      alive = false;
    };
  }, [setError]);

  // ---- sidebar and note list -----------------------------------------------------------

  const [selection, setSelection] = useState<SidebarSelection>(ALL_NOTES);
  const [subFilter, setSubFilter] = useState<NoteListFilter>('open');
  const selectFromSidebar = useCallback((next: SidebarSelection) => {
    setSelection(next);
    setSubFilter('open');
  }, []);
  const nav = useNavigationActions({
    vaultPath,
    vault,
    pipeline,
    setTabs: tabs.setTabs,
    openTabWithContent: tabs.openTabWithContent,
    openNote: tabs.handleSelectNote,
    toast: showToast,
    translate: t,
    selection,
    setSelection,
    tabs: tabs.tabs,
    activeTabPath: tabs.activeTabPath,
    switchTab: tabs.handleSwitchTab,
    closeAllTabs: tabs.closeAllTabs,
    defaultNoteWidth: settings?.note_width_mode === 'wide' ? 'wide' : 'normal',
    saveDefaultNoteWidth: (mode) => saveSettings({ note_width_mode: mode }),
  });
  const [viewDialog, setViewDialog] = useState<{ editing: string | null } | null>(null);
  const [createTypeOpen, setCreateTypeOpen] = useState(false);
  const editedView = viewDialog?.editing ? vault.views.find((v) => v.filename === viewDialog.editing) ?? null : null;
  const viewFields = useMemo(() => (viewDialog ? viewDialogFields(entries) : []), [viewDialog, entries]);
  // Until the command registry takes them over, the menu's note-list entries act here.
  const createNoteRef = useRef(nav.creation);
  useEffect(() => subscribe<string>('menu-event', (id) => {
    const go: Record<string, SidebarSelection> = {
      'go-all-notes': { kind: 'filter', filter: 'all' },
      'go-archived': { kind: 'filter', filter: 'archived' },
      'go-changes': { kind: 'filter', filter: 'changes' },
      'vault-view-changes': { kind: 'filter', filter: 'changes' },
      'go-inbox': { kind: 'filter', filter: 'inbox' },
    };
    if (go[id]) selectFromSidebar(go[id]);
    else if (id === 'file-new-note') void createNoteRef.current.createNoteImmediate();
    else if (id === 'file-new-type') setCreateTypeOpen(true);
    else if (id === 'edit-toggle-note-list-search') window.dispatchEvent(new CustomEvent(TOGGLE_LIST_SEARCH_EVENT));
  }), [selectFromSidebar]);
  const fileVisibility = useMemo(() => fileVisibilityFromSettings(settings as Record<string, unknown> | null), [settings]);
  const inboxCount = useMemo(() => inboxEntries(entries, 'all').length, [entries]);
  const explicitOrganization = uiConfig.config.inbox?.explicitOrganization !== false;
  const allNotesProperties = uiConfig.config.allNotes?.noteListProperties ?? null;
  const inboxProperties = uiConfig.config.inbox?.noteListProperties ?? null;
  const onAllNotesPropertiesChange = useCallback((list: string[]) => {
    updateVaultUiConfig('allNotes', { noteListProperties: list.length > 0 ? list : null });
  }, []);
  const onInboxPropertiesChange = useCallback((list: string[]) => {
    updateVaultUiConfig('inbox', { explicitOrganization, noteListProperties: list.length > 0 ? list : null });
  }, [explicitOrganization]);

  // ---- AI: what the chats see of this window, and the MCP bridge's requests -----------
  const activeTab = tabs.tabs.find((tab) => pathsEqual(tab.entry.path, tabs.activeTabPath)) ?? null;
  const openTabEntries = useMemo(() => tabs.tabs.map((tab) => tab.entry), [tabs.tabs]);
  const [listedEntries, setListedEntries] = useState<readonly VaultEntry[]>([]);
  const aiNoteList = useMemo(() => listedEntries.map((e) => ({ path: e.path, title: e.title, type: e.isA ?? 'Note' })), [listedEntries]);
  const aiNoteListFilter = useMemo(() => noteListFilterOf(selection), [selection]);
  const openNoteByPath = useCallback(async (path: string) => {
    const entry = await findNoteByPath(entriesRef.current, vaultPath, path, () => vault.reloadVault());
    if (entry) await tabs.handleSelectNote(entry);
    else console.warn(`[ai] No note at ${path}`);
  }, [tabs, vault, vaultPath]);
  const highlight = useWsBridgeClient({
    onOpenNote: (path) => void openNoteByPath(path),
    onOpenTab: (path) => void openNoteByPath(path),
    onSetFilter: (type) => selectFromSidebar({ kind: 'sectionGroup', type }),
    onVaultChanged: (path) => void vault.refreshAfterVaultChange(path ? [path] : []),
  });
  const highlightClass = (part: 'notelist' | 'editor') =>
    (part === 'notelist' ? highlight.element === 'notelist' : highlight.element === 'editor' || highlight.element === 'tab') ? ' ai-highlight' : '';
  const choice = parseUiLanguage(settings?.ui_language ?? null);
  const pickerValue = choice === null || choice === SYSTEM_LANGUAGE ? SYSTEM_LANGUAGE : choice;

  return (
    <div className="app-shell" data-testid="main-app">
      <header className="foundation-bar">
        <strong className="foundation-bar__name">Velto</strong>
        <span className="foundation-bar__vault" title={vaultPath ?? ''}>{vaultLabel || t('status.vault.default')}</span>
        <span className="foundation-bar__spacer" />
        <label className="foundation-bar__field">
          <span>{t('settings.language.label')}</span>
          <select
            data-testid="language-picker"
            value={pickerValue}
            onChange={(event) => {
              setUiLanguage(event.target.value).catch((e) => setError(errorText(e)));
            }}
          >
            <option value={SYSTEM_LANGUAGE}>{t('settings.language.system', { language: localeLabel(systemLocale, locale) })}</option>
            {SUPPORTED_LOCALES.map((code) => (
              <option key={code} value={code}>{localeLabel(code, locale)}</option>
            ))}
          </select>
        </label>
        <button type="button" className="foundation-button" data-testid="theme-toggle" onClick={() => toggleTheme().catch((e) => setError(errorText(e)))}>
          {themeMode === 'dark' ? t('command.settings.useLightMode') : t('command.settings.useDarkMode')}
        </button>
        <span className="foundation-bar__build" data-testid="build-number">{build}</span>
      </header>
      <div className="app">
        <aside className="app__sidebar">
          <Sidebar
            entries={entries}
            selection={selection}
            views={vault.views}
            folders={vault.folders}
            vaultPath={vaultPath}
            inboxCount={inboxCount}
            showInbox={explicitOrganization}
            loading={vault.isLoading}
            fileVisibility={fileVisibility}
            canGoBack={false}
            canGoForward={false}
            renamingFolderPath={null}
            t={t}
            onSelect={selectFromSidebar}
            onOpenNote={tabs.handleSelectNote}
            onReorderFavorites={nav.reorderFavorites}
            onUpdateView={nav.updateViewFromSidebar}
            onCreateView={() => setViewDialog({ editing: null })}
            onEditView={(filename) => setViewDialog({ editing: filename })}
            onDeleteView={(filename) => void nav.views.remove(filename)}
            onCreateType={() => setCreateTypeOpen(true)}
            onReorderViews={(names) => void nav.views.reorder(names)}
            onOpenTypeNote={nav.openTypeNote}
            onRenameSection={nav.renameSection}
            onCustomizeType={nav.customizeType}
            onUpdateTypeTemplate={nav.updateTypeTemplate}
            onReorderSections={nav.reorderSections}
            onToggleTypeVisibility={nav.toggleTypeVisibility}
            onCreateFolder={nav.createFolder}
          />
        </aside>
        <section className={`app__note-list${highlightClass('notelist')}`}>
          <NoteList
            entries={entries}
            onVisibleEntriesChange={setListedEntries}
            selection={selection}
            activePath={tabs.activeTabPath}
            loading={vault.isLoading}
            subFilter={subFilter}
            onSubFilterChange={setSubFilter}
            modifiedFiles={vault.modifiedFiles}
            modifiedFilesError={vault.modifiedFilesError}
            getNoteStatus={vault.getNoteStatus}
            views={vault.views}
            vaultPath={vaultPath}
            fileVisibility={fileVisibility}
            sidebarCollapsed={false}
            explicitOrganization={explicitOrganization}
            allNotesProperties={allNotesProperties}
            inboxProperties={inboxProperties}
            onAllNotesPropertiesChange={onAllNotesPropertiesChange}
            onInboxPropertiesChange={onInboxPropertiesChange}
            t={t}
            locale={locale}
            onOpenNote={(entry) => void tabs.handleSelectNote(entry)}
            onCreateNote={(type) => void nav.creation.createNoteImmediate(type)}
            onBulkArchive={(paths) => void nav.bulkArchive(paths, true)}
            onBulkUnarchive={(paths) => void nav.bulkArchive(paths, false)}
            updateFrontmatter={nav.updateFrontmatter}
            updateView={nav.updateView}
          />
        </section>
        <main className={`app__editor foundation-editor${highlightClass('editor')}`} data-testid="editor">
          {activeConflict ? (
            <div className="editor-conflict" role="alert" data-testid="editor-conflict">
              <span>{t('richEditor.conflict.message')}</span>
              <button type="button" className="foundation-button" data-testid="conflict-keep-mine" onClick={() => void pipeline.keepMine(activeConflict)}>
                {t('richEditor.conflict.keepMine')}
              </button>
              <button
                type="button"
                className="foundation-button"
                data-testid="conflict-reload"
                onClick={() => pipeline.reloadFromDisk(activeConflict).catch((e) => setError(errorText(e)))}
              >
                {t('richEditor.conflict.reload')}
              </button>
            </div>
          ) : null}
          <NoteEditorPane
            tabs={tabs.tabs}
            activeTabPath={tabs.activeTabPath}
            entries={entries}
            vaultPath={vaultPath}
            onContentChange={onContentChange}
            onNavigateWikilink={(target) => void navigateWikilink(target)}
            flushHookRef={flushEditorRef}
            onVaultChanged={() => void vault.refreshAfterVaultChange([])}
            onSave={() => void saveNow()}
            controlsRef={paneControlsRef}
          />
        </main>
        <MainAiWorkspace
          t={t}
          settings={settings}
          saveSettings={saveSettings}
          showToast={showToast}
          vaultPath={vaultPath}
          entries={entries}
          activeEntry={activeTab?.entry ?? null}
          activeNoteContent={activeTab?.content ?? null}
          openTabs={openTabEntries}
          noteList={aiNoteList}
          noteListFilter={aiNoteListFilter}
          openNote={navigateWikilink}
          refreshAfterVaultChange={vault.refreshAfterVaultChange}
          reloadVault={vault.reloadVault}
        />
      </div>
      <ViewDialog
        open={viewDialog !== null}
        editing={editedView?.definition ?? null}
        fields={viewFields}
        onClose={() => setViewDialog(null)}
        onSubmit={(definition) => nav.views.saveFromDialog(definition, viewDialog?.editing ?? null)}
        t={t}
      />
      <CreateTypeDialog open={createTypeOpen} onClose={() => setCreateTypeOpen(false)} onCreate={nav.createTypeFromDialog} t={t} />
      <Toast message={toastMessage} />
    </div>
  );
}
