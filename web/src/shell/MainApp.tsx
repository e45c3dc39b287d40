// The main window's application: the sidebar, the note list and the editor pane side by
// side, with the command registry, the palettes and the note operations around them. The
// vault comes from the window's one store; edits go through the window's one save pipeline.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { openNoteWindow } from './routing';
import { errorText, invokeCommand, isNativeHost, subscribe, windowOps } from './backend';
import { useAppSettings } from './appSettings';
import { Toast, useToast } from './toast';
import { CLOSE_REQUESTED_EVENT } from './closeRequest';
import { useSavePipeline } from './useSavePipeline';
import { openFailureHandlers } from './openFailures';
import { useVaultOpenedEvent } from './vaultOpenedEvent';
import { useOnline } from './useOnline';
import { inboxAdvanceTarget, toggleOrganizedAndAdvance } from './inboxAdvance';
import { cloneGettingStartedInto } from './gettingStartedClone';
import { pickFolder } from './pickFolder';
import { saveErrorText, type SavePipeline } from './savePipeline';
import type { EditorFlushHook } from '../editor/NoteEditorPane';
import { EditorPane, type PaneControls } from '../editor/pane/EditorPane';
import { ResizeHandle } from '../editor/pane/ResizeHandle';
import { pastePlainText } from '../editor/paste/plainTextPaste';
import { pathsEqual } from '../editor/paths';
import type { VaultEntry } from '../editor/normalize';
import { vaultData } from '../vault/vaultData';
import { localeLabel } from '../i18n/translate';
import { SUPPORTED_LOCALES, SYSTEM_LANGUAGE, parseUiLanguage } from '../i18n/locales';
import { LiveTabText, tabTextOf, useNoteTabs } from '../editor/noteTabs';
import { useVaultUiConfig } from '../inspector/vaultUiConfig';
import { useVaultSession } from '../vault/useVaultSession';
import { useMainAiWorkspace } from '../ai/MainAiWorkspace';
import { findNoteByPath } from '../vault/openNoteByPath';
import { InspectorHost } from '../inspector/InspectorHost';
import type { MissionSlotContext } from '../inspector/Inspector';
import { noteListFilterOf, noteListItemsOf, sameNoteList, type NoteListItem } from '../ai/aiContext';
import { useWsBridgeClient } from '../ai/wsBridgeClient';
import { NoteList, focusNoteListNextFrame } from '../navigation/NoteList';
import { emit } from './events';
import { Sidebar, type SidebarActions } from '../navigation/Sidebar';
import { useStableActions } from '../navigation/stableActions';
import { inboxEntries } from '../navigation/listModel';
import { ALL_NOTES, fileVisibilityFromSettings, type NoteListFilter, type SidebarSelection } from '../navigation/types';
import { updateVaultUiConfig } from '../inspector/vaultUiConfig';
import { ViewDialog, viewDialogFields } from '../navigation/ViewDialog';
import { CreateTypeDialog } from '../navigation/CreateTypeDialog';
import { useNavigationActions } from './useNavigationActions';
import { useAppCommands, MenuStateSync, isTextField } from './commands/useAppCommands';
import type { AppCommandHandlers } from './commands/registry';
import { captureEvent } from './telemetry';
import { useMainLayout } from './layout/useMainLayout';
import { EMPTY_HISTORY, pushHistory, stepHistory, type NoteHistory } from './layout/layoutState';
import { leaveNeighborhood, toggleNeighborhood } from './layout/neighborhood';
import { createFileActions } from '../vault/fileActions';
import type { NoteOperations } from '../vault/noteOperations';
import { SizedPanel } from './layout/SizedPanel';
import { CommandPalette } from '../navigation/CommandPalette';
import { isCommandPaletteOpen, openCommandPalette, quickOpenFlag, vaultSearchFlag } from '../navigation/paletteOpenState';
import { QuickOpenPalette } from '../navigation/QuickOpenPalette';
import { VaultSearchPanel } from '../navigation/VaultSearchPanel';
import { NoteItemContextMenu, noteItemMenuItems, type NoteItemMenuActions } from '../navigation/NoteItemContextMenu';
import { buildCatalogue, translateCatalogue, vaultTypeNames } from '../navigation/paletteCatalogue';
import { useVaultList } from '../vault/useVaultList';
import { isCommittedStatus, useDeleteFlow } from '../vault/deleteFlow';
import { useFolderOperations } from '../vault/folderOperations';
import { DeleteConfirmDialog } from '../vault/DeleteConfirmDialog';
import { DeleteProgressNotice } from '../vault/DeleteProgressNotice';
import { CloneVaultDialog } from '../vault/CloneVaultDialog';
import { testBridge } from './commands/testBridge';
import { MissionInspectorSection } from '../ai/missions/MissionInspectorSection';
import { useMissionHost } from '../ai/missions/useMissionHost';
import { SettingsPanel, type SettingsSectionId } from '../settings/SettingsPanel';
import { RetargetDialog, folderOptions, typeOptions, type PickerOption } from './RetargetDialog';
import { MainDialogHost, useDialogFlags, type MainDialogViews, type WindowDialogState } from './dialogs';
import { guidanceRestorable, listPropertiesScopeOf, noteFolderOf, paletteAgents, viewMoves } from './paletteState';
import { isAgentId } from '../ai/agentCatalog';
import { StatusBar } from '../statusbar/StatusBar';
import { PROFILE_WEB_HOST } from '../statusbar/profileHost';
import { UpdateBanner } from '../update/UpdateBanner';
import { useAppUpdater } from '../update/useAppUpdater';
import { openExternalUrl } from '../properties/values';
import { useGitWorkspace } from '../git/useGitWorkspace';
import { isModifiedFileAt } from '../git/maintenance';
import { HistoryPanel } from '../history/HistoryPanel';
import { useFirstRun } from '../onboarding/useFirstRun';
import { useSetupChecklist, pendingItems, type ChecklistItemId } from '../onboarding/setupChecklist';
import { SetupChecklistBanner } from '../onboarding/SetupChecklistBanner';
import { profilePublish } from '../ai/missions/profilePublish';
import { buildAiItem } from '../statusbar/aiItem';
import { aiFeaturesEnabled, anyAgentInstalled } from '../ai/agentCatalog';
import './mainApp.css';
import { registerKeyScope } from './commands/keyScopes';

export function useBuildNumber(): string {
  const [build, setBuild] = useState('');
  useEffect(() => {
    invokeCommand('get_build_number').then(
      (value) => setBuild(typeof value === 'string' ? value : 'b?'),
      () => setBuild('b?'),
    );
  }, []);
  return build;
}

export default function MainApp() {
  const { t, locale, systemLocale, settings, loaded: settingsLoaded, saveSettings, setUiLanguage, toggleTheme, themeMode } = useAppSettings();
  const build = useBuildNumber();
  const online = useOnline();
  const { message: toastMessage, show: showToast, onClick: toastClick } = useToast();
  const setError = showToast;
  const flushEditorRef = useRef<EditorFlushHook | null>(null);
  const pipelineRef = useRef<SavePipeline | null>(null);
  // Filled below: a change of vault resets the sidebar selection and closes the tabs.
  const resetForVaultRef = useRef<() => void>(() => undefined);
  const activeTabPathHolder = useRef<{ current: string | null }>({ current: null });
  const vaultList = useVaultList({
    onSwitch: () => resetForVaultRef.current(),
    onToast: showToast,
    // The editor's last change is handed over and every text written before the vault
    // changes; a failed write stops the change.
    beforeSwitch: async () => {
      const active = activeTabPathHolder.current.current;
      if (active) flushEditorRef.current?.(active);
      return (await pipelineRef.current?.saveBeforeVaultSwitch()) ?? true;
    },
  });
  const vaultPath = vaultList.loaded && vaultList.vaultPath ? vaultList.vaultPath : null;
  const vaultCount = vaultList.allVaults.length;
  const isUnsavedRef = useRef<(path: string) => boolean>(() => false);
  // Filled once the vault session exists (below): a missing file reloads the list.
  const reloadVaultRef = useRef<() => Promise<unknown>>(async () => undefined);
  // Filled once the first-run screens exist (below): a vault found gone shows its screen.
  const recheckVaultRef = useRef<() => Promise<{ status: string }>>(async () => ({ status: 'ready' }));
  const openFailures = useMemo(() => openFailureHandlers({
    toast: showToast, reloadVault: () => reloadVaultRef.current(), recheckVault: () => recheckVaultRef.current(),
  }), [showToast]);
  const tabs = useNoteTabs({
    ...openFailures,
    hasUnsavedChanges: (path) => isUnsavedRef.current(path),
    // The editor hands over what its debounce still holds, then the pipeline writes it.
    beforeNavigate: async (fromPath) => {
      flushEditorRef.current?.(fromPath);
      await pipelineRef.current?.flushBeforeAction(fromPath);
    },
  });
  activeTabPathHolder.current = tabs.activeTabPathRef;
  const uiConfig = useVaultUiConfig(vaultPath);
  const vault = useVaultSession(vaultPath, tabs, { showToast: setError, t, handOverEdits: (path) => void flushEditorRef.current?.(path) });
  // The list benchmark patches an entry the way the save path does while the user types.
  const updateEntry = vault.updateEntry;
  useEffect(() => {
    const bridge = testBridge();
    bridge.patchEntry = (path: string, patch: Partial<VaultEntry>) => updateEntry(path, patch);
    return () => {
      delete bridge.patchEntry;
    };
  }, [updateEntry]);
  const { entries } = vault;
  reloadVaultRef.current = vault.reloadVault;
  // A note whose text is being written still has edits that are not on disk.
  const isUnsaved = useCallback((path: string) => vaultData.isUnsaved(path) || vaultData.getState().pendingSavePaths.has(path), []);
  isUnsavedRef.current = isUnsaved;
  const { tabsRef } = tabs;

  // The pipeline's renames are the note operations' (made below, read when a rename runs).
  const renameOpsRef = useRef<Pick<NoteOperations, 'handleRenameNote' | 'handleRenameFilename'> | null>(null);
  const { pipeline, conflicts } = useSavePipeline({
    renameNote: async (path, value, vp, onRenamed) => {
      if (!(await renameOpsRef.current?.handleRenameNote(path, value, vp, onRenamed))) throw new Error('Failed to rename note');
    },
    renameFilename: async (path, value, vp, onRenamed) => {
      if (!(await renameOpsRef.current?.handleRenameFilename(path, value, vp, onRenamed))) throw new Error('Failed to rename note');
    },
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

  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  const layout = useMainLayout(vaultPath);

  // ---- saving -------------------------------------------------------------------------

  const handOverEditorText = useCallback(() => {
    const active = tabs.activeTabPathRef.current;
    if (active) flushEditorRef.current?.(active);
  }, [tabs.activeTabPathRef]);

  const saveNow = useCallback(() => {
    handOverEditorText();
    return pipeline.handleSave();
  }, [handOverEditorText, pipeline]);

  /** Every write done first; the page reloads only when nothing is left unsaved. */
  const reloadWindow = useCallback(() => {
    handOverEditorText();
    pipeline.savePending().then(
      () => window.location.reload(),
      (error) => showToast(saveErrorText(error, t)),
    );
  }, [handOverEditorText, pipeline, showToast, t]);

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


  // Every dialog the window keeps open itself has its own flag (dialogs.tsx).
  const dialogs = useDialogFlags<WindowDialogState>();
  const showDialog = dialogs.show;
  const openSettingsAt = useCallback((section?: SettingsSectionId) => showDialog('settings', { section }), [showDialog]);
  // Filled once the first-run screens are known (below).
  const restartOnboardingRef = useRef<() => void>(() => undefined);

  // ---- updates --------------------------------------------------------------------------

  const updater = useAppUpdater({
    releaseChannelSetting: settings?.release_channel,
    buildNumber: build,
    // A restart first writes what is still pending; a failed write stops it with its toast.
    savePending: async () => {
      handOverEditorText();
      try {
        await pipeline.savePending();
      } catch (error) {
        showToast(saveErrorText(error, t));
        throw error;
      }
    },
    openUrl: openExternalUrl,
    toast: showToast,
    t,
  });

  // ---- sidebar selection and neighbourhood ----------------------------------------------

  const explicitOrganization = uiConfig.config.inbox?.explicitOrganization !== false;
  const [rawSelection, setRawSelection] = useState<SidebarSelection>({ kind: 'filter', filter: 'inbox' });
  const [neighborhoodHistory, setNeighborhoodHistory] = useState<readonly SidebarSelection[]>([]);
  // With the inbox's organisation off, an Inbox selection counts as All Notes.
  const selection: SidebarSelection = !explicitOrganization && rawSelection.kind === 'filter' && rawSelection.filter === 'inbox' ? ALL_NOTES : rawSelection;
  const [subFilter, setSubFilter] = useState<NoteListFilter>('open');
  const selectionKey = JSON.stringify(selection.kind === 'entity' ? { entity: selection.entry.path } : selection);
  useEffect(() => setSubFilter('open'), [selectionKey]);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  resetForVaultRef.current = () => {
    setRawSelection({ kind: 'filter', filter: 'inbox' });
    setNeighborhoodHistory([]);
    tabs.closeAllTabs();
  };
  const historyRef = useRef(neighborhoodHistory);
  historyRef.current = neighborhoodHistory;

  /** A selection made by the sidebar or a command: leaving neighbourhood mode drops its stack. */
  const selectFromSidebar = useCallback((next: SidebarSelection) => {
    setRawSelection(next);
    if (next.kind !== 'entity') setNeighborhoodHistory([]);
  }, []);
  const onToggleNeighborhood = useCallback((entry: VaultEntry) => {
    const next = toggleNeighborhood({ selection: selectionRef.current, history: historyRef.current }, entry);
    captureEvent('neighborhood_mode_toggled', { action: next.action });
    setRawSelection(next.selection);
    setNeighborhoodHistory(next.history);
    if (next.action === 'exit') focusNoteListNextFrame();
  }, []);

  // ---- dialogs --------------------------------------------------------------------------

  // Quick open, vault search and the command palette keep their open flags outside the
  // window's state (paletteOpenState.ts): opening one redraws that overlay alone.
  const viewDialog = dialogs.of('view');
  const retarget = dialogs.of('retarget');
  const contextMenu = dialogs.of('noteMenu');
  const dialogOpenRef = useRef(dialogs.anyOpen);

  // Escape steps back out of neighbourhood mode when nothing else takes it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.key !== 'Escape' || event.metaKey || event.ctrlKey || event.altKey) return;
      if (selectionRef.current.kind !== 'entity' || dialogOpenRef.current || isCommandPaletteOpen() || quickOpenFlag.isOpen() || vaultSearchFlag.isOpen()) return;
      const focused = document.activeElement;
      if (focused && isTextField(focused) && focused.closest('[data-testid="editor-pane"]')) {
        (focused as HTMLElement).blur();
        focusNoteListNextFrame();
        event.preventDefault();
        return;
      }
      if (focused && (isTextField(focused) || focused instanceof HTMLSelectElement)) return;
      const back = leaveNeighborhood({ selection: selectionRef.current, history: historyRef.current });
      if (!back) return;
      setRawSelection(back.selection);
      setNeighborhoodHistory(back.history);
      focusNoteListNextFrame();
      event.preventDefault();
    };
    return registerKeyScope(onKey);
  }, []);

  // ---- note operations ------------------------------------------------------------------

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
    setSelection: selectFromSidebar,
    tabs: () => tabs.tabsRef.current,
    activeTabPath: tabs.activeTabPath,
    switchTab: tabs.handleSwitchTab,
    closeAllTabs: tabs.closeAllTabs,
    defaultNoteWidth: settings?.note_width_mode === 'wide' ? 'wide' : 'normal',
    saveDefaultNoteWidth: (mode) => saveSettings({ note_width_mode: mode }),
    flushBeforeAction: async (path) => {
      flushEditorRef.current?.(path);
      await pipeline.flushBeforeAction(path);
    },
  });
  const ops = nav.ops;

  // ---- deleting notes and folders -------------------------------------------------------

  const deletes = useDeleteFlow({
    invoke: invokeCommand,
    native: isNativeHost(),
    translate: t,
    toast: showToast,
    capture: (event) => captureEvent(event),
    // The hint that git keeps the note holds only for a file git has committed.
    isRecoverable: async (path) => {
      if (!vaultPath || (await invokeCommand('is_git_repo', { vaultPath }).catch(() => false)) !== true) return false;
      const change = vault.modifiedFiles.find((f) => pathsEqual(f.path, path) || isModifiedFileAt(f, path, vaultPath));
      return isCommittedStatus(change?.status);
    },
    forgetPendingText: (paths) => pipeline.forgetNotes(paths),
    onDeselectNote: (path) => {
      if (pathsEqual(tabs.activeTabPathRef.current, path)) tabs.closeAllTabs();
      else if (tabs.tabsRef.current.some((tab) => pathsEqual(tab.entry.path, path))) tabs.setTabs((list) => list.filter((tab) => !pathsEqual(tab.entry.path, path)));
    },
    removeEntries: vault.removeEntries,
    reloadVault: vault.reloadVault,
    loadModifiedFiles: vault.loadModifiedFiles,
  });
  const folders = useFolderOperations({
    invoke: invokeCommand,
    vaultPath: () => vaultPath ?? '',
    selection: () => selectionRef.current,
    setSelection: selectFromSidebar,
    tabs: () => tabs.tabsRef.current,
    setTabs: tabs.setTabs,
    activeTabPath: () => tabs.activeTabPathRef.current,
    switchTab: tabs.handleSwitchTab,
    closeAllTabs: tabs.closeAllTabs,
    reloadVault: vault.reloadVault,
    reloadFolders: vault.reloadFolders,
    translate: t,
    toast: showToast,
    writePending: () => {
      handOverEditorText();
      return pipeline.saveBeforeVaultSwitch();
    },
    trackRenamedPath: (oldPath, newPath) => pipeline.trackRenamedPath(oldPath, newPath),
    forgetFolder: (folder) => pipeline.forgetFolder(folder),
  });
  const deleteType = useCallback((type: string) => {
    const note = entriesRef.current.find((e) => e.isA === 'Type' && e.title === type);
    if (!note) return;
    captureEvent('sidebar_type_delete_requested');
    void deletes.flow.handleDeleteNote(note.path);
  }, [deletes.flow]);
  dialogOpenRef.current = dialogs.anyOpen || deletes.state.confirm !== null || folders.state.confirm !== null;
  useEffect(() => {
    const bridge = testBridge();
    bridge.openCloneVault = () => showDialog('cloneVault', true);
    return () => {
      delete bridge.openCloneVault;
    };
  }, [showDialog]);
  const git = useGitWorkspace({
    vaultPath,
    settings: settings as Record<string, unknown> | null,
    t,
    showToast,
    savePending: async () => {
      handOverEditorText();
      await pipeline.savePending();
    },
    saveErrorText: (error) => saveErrorText(error, t),
    forgetPending: (path) => {
      flushEditorRef.current?.(path);
      return pipeline.forgetNotes([path]);
    },
    reloadFromDisk: (path) => pipeline.reloadFromDisk(path),
    entries,
    modifiedFiles: vault.modifiedFiles,
    saveState: vaultData,
    reloadVault: vault.reloadVault,
    loadModifiedFiles: vault.loadModifiedFiles,
    refreshAfterVaultChange: vault.refreshAfterVaultChange,
    activeTabPath: tabs.activeTabPath,
    openEntry: tabs.handleSelectNote,
    replaceActiveTab: tabs.handleReplaceActiveTab,
    openTabWithContent: tabs.openTabWithContent,
    closeAllTabs: tabs.closeAllTabs,
    gitSetupPreference: uiConfig.config.git_setup_preference,
    setGitSetupPreference: (value) => updateVaultUiConfig('git_setup_preference', value),
    activeNoteText: () => tabTextOf(tabsRef.current, tabs.activeTabPathRef.current),
  });
  const files = useMemo(() => createFileActions({ vaultPath: () => vaultPathRef.current, toast: (text) => toastRef.current(text) }), []);
  const vaultPathRef = useRef(vaultPath);
  vaultPathRef.current = vaultPath;
  const toastRef = useRef(showToast);
  toastRef.current = showToast;
  const navigateWikilink = useCallback((target: string) => ops.handleNavigateWikilink(target), [ops]);
  const renameFilename = useCallback((path: string, stem: string) => {
    pipeline.handleFilenameRename(path, stem).catch((error) => console.warn('[editor] Rename failed:', error));
  }, [pipeline]);
  renameOpsRef.current = ops;

  const editedView = viewDialog?.editing ? vault.views.find((v) => v.filename === viewDialog.editing) ?? null : null;
  const viewFields = useMemo(() => (viewDialog ? viewDialogFields(entries) : []), [viewDialog, entries]);
  const fileVisibility = useMemo(() => fileVisibilityFromSettings(settings as Record<string, unknown> | null), [settings]);
  const inboxCount = useMemo(() => inboxEntries(entries, 'all').length, [entries]);
  const allNotesProperties = uiConfig.config.allNotes?.noteListProperties ?? null;
  const inboxProperties = uiConfig.config.inbox?.noteListProperties ?? null;
  const onAllNotesPropertiesChange = useCallback((list: string[]) => {
    updateVaultUiConfig('allNotes', { noteListProperties: list.length > 0 ? list : null });
  }, []);
  const onInboxPropertiesChange = useCallback((list: string[]) => {
    updateVaultUiConfig('inbox', { explicitOrganization, noteListProperties: list.length > 0 ? list : null });
  }, [explicitOrganization]);

  // ---- navigation history ---------------------------------------------------------------

  // Pushed while rendering the note's opening (an effect would render the whole window once
  // more after every switch). A step moves the cursor onto the note it opens, which the push
  // then leaves as it is.
  const [history, setHistory] = useState<NoteHistory>(EMPTY_HISTORY);
  const [historyPath, setHistoryPath] = useState<string | null>(null);
  if (tabs.activeTabPath !== historyPath) {
    setHistoryPath(tabs.activeTabPath);
    const path = tabs.activeTabPath;
    if (path) setHistory((h) => pushHistory(h, path));
  }
  const historyStateRef = useRef(history);
  historyStateRef.current = history;
  const step = useCallback((direction: -1 | 1) => {
    const byPath = new Map(entriesRef.current.map((e) => [e.path, e]));
    const next = stepHistory(historyStateRef.current, direction, (p) => byPath.has(p));
    if (!next) return;
    const entry = byPath.get(next.paths[next.cursor])!;
    setHistory(next);
    void tabs.handleSelectNote(entry);
  }, [tabs]);
  const canGoBack = stepHistory(history, -1, (p) => entries.some((e) => e.path === p)) !== null;
  const canGoForward = stepHistory(history, 1, (p) => entries.some((e) => e.path === p)) !== null;
  useEffect(() => {
    const onMouse = (event: MouseEvent) => {
      if (event.button === 3) step(-1);
      else if (event.button === 4) step(1);
    };
    window.addEventListener('mouseup', onMouse);
    return () => window.removeEventListener('mouseup', onMouse);
  }, [step]);

  // ---- the editor pane ------------------------------------------------------------------

  const paneControlsRef = useRef<PaneControls | null>(null);
  const activeTab = tabs.tabs.find((tab) => pathsEqual(tab.entry.path, tabs.activeTabPath)) ?? null;
  const activeEntry = activeTab ? entries.find((e) => pathsEqual(e.path, activeTab.entry.path)) ?? activeTab.entry : null;
  const activeConflict = conflicts.find((p) => pathsEqual(p, tabs.activeTabPath));
  const recordGitActivity = git.recordActivity;
  const onContentChange = useCallback((path: string, text: string) => {
    pipeline.handleContentChange(path, text);
    recordGitActivity();
  }, [pipeline, recordGitActivity]);
  // Read only by the list walk's command, when it runs: kept without rendering the window.
  const visiblePaths = useRef<readonly string[]>([]);
  // The list's selected rows and its clear operation, read when a command runs.
  const multiSelectionRef = useRef<{ paths: readonly string[]; clear: () => void }>({ paths: [], clear: () => undefined });
  const noteWidth = ops.noteWidth(tabs.activeTabPath);
  const loadDiff = git.loadDiff;
  // A note in a window of its own, on the active vault (the desktop app only).
  const openInNewWindow = (path: string) => {
    const entry = entriesRef.current.find((e) => pathsEqual(e.path, path)) ?? (activeTab && pathsEqual(activeTab.entry.path, path) ? activeTab.entry : null);
    if (!entry || !vaultPath) return;
    openNoteWindow(entry.path, vaultPath, entry.title).catch((error) => console.warn('[window] Failed to open the note window:', error));
  };

  // ---- AI: what the chats see of this window ------------------------------------------
  const openTabEntries = useMemo(() => tabs.tabs.map((tab) => tab.entry), [tabs.tabs]);
  const [aiNoteList, setAiNoteList] = useState<readonly NoteListItem[]>([]);
  const aiNoteListFilter = useMemo(() => noteListFilterOf(selection), [selection]);
  // The AI reads the open note's latest text when it needs it (typing does not draw the window again).
  const activeNoteText = useMemo(() => ({
    current: () => tabTextOf(tabs.tabsRef.current, tabs.activeTabPathRef.current),
    subscribe: tabs.live.subscribe,
  }), [tabs.tabsRef, tabs.activeTabPathRef, tabs.live]);
  const ai = useMainAiWorkspace({
    t,
    settings,
    saveSettings,
    showToast,
    vaultPath,
    entries,
    activeEntry: activeTab?.entry ?? null,
    activeNoteText,
    openTabs: openTabEntries,
    noteList: aiNoteList,
    noteListFilter: aiNoteListFilter,
    openNote: navigateWikilink,
    openAiSettings: () => openSettingsAt('ai'),
    refreshAfterVaultChange: vault.refreshAfterVaultChange,
    reloadVault: vault.reloadVault,
  });

  const deletedNoteShown = !!activeTab && vault.modifiedFiles.some((f) => f.status === 'deleted'
    && (pathsEqual(f.path, activeTab.entry.path) || isModifiedFileAt(f, activeTab.entry.path, vaultPath)));

  useVaultOpenedEvent({ vaultPath, loadedVault: vault.vaultPath, loading: vault.isLoading, gitPresence: git.presence, entries });

  // ---- commands -------------------------------------------------------------------------

  // Organising from any control: with auto-advance on, the Inbox moves on to the next note.
  const toggleOrganized = (path: string) => {
    const entry = entriesRef.current.find((e) => pathsEqual(e.path, path));
    const target = inboxAdvanceTarget({
      enabled: settings?.auto_advance_inbox_after_organize === true,
      selection: selectionRef.current,
      path,
      organized: entry?.organized === true,
      activePath: tabs.activeTabPathRef.current,
      visiblePaths: visiblePaths.current,
    });
    void toggleOrganizedAndAdvance(path, target, {
      toggle: (p) => ops.handleToggleOrganized(p),
      activePath: () => tabs.activeTabPathRef.current,
      requestedPath: () => tabs.requestedActiveTabPathRef.current,
      open: (next) => {
        const nextEntry = entriesRef.current.find((e) => pathsEqual(e.path, next));
        if (nextEntry) void tabs.handleReplaceActiveTab(nextEntry);
      },
    });
  };
  const handlers = {
    onSetViewMode: layout.setViewMode,
    onSelectFilter: (filter) => selectFromSidebar({ kind: 'filter', filter: filter === 'inbox' && !explicitOrganization ? 'all' : filter }),
    activeTabPath: () => tabs.activeTabPathRef.current,
    multiSelection: () => {
      const { paths, clear } = multiSelectionRef.current;
      return paths.length > 0 ? {
        paths,
        deleteSelected: () => {
          clear();
          deletes.flow.handleBulkDeletePermanently([...paths]);
        },
        organizeSelected: () => {
          clear();
          void ops.handleBulkOrganize([...paths]);
        },
      } : null;
    },
    onCreateNote: () => void nav.creation.createNoteImmediate(),
    onCreateType: () => showDialog('createType', true),
    onQuickOpen: quickOpenFlag.open,
    onSave: () => void saveNow(),
    onFindInNote: () => paneControlsRef.current?.openFind(false),
    onReplaceInNote: deletedNoteShown ? null : () => paneControlsRef.current?.openFind(true),
    onSearch: vaultSearchFlag.open,
    onPastePlainText: () => void pastePlainText().catch((error) => console.warn('[paste] Failed to paste plain text:', error)),
    onToggleRawEditor: () => paneControlsRef.current?.toggleRaw(),
    onToggleDiff: () => paneControlsRef.current?.toggleDiff(),
    onToggleInspector: layout.toggleInspector,
    // The editor's toolbar button owns the table of contents; the main window has no command for it.
    onToggleTableOfContents: null,
    onCommandPalette: openCommandPalette,
    onZoomIn: layout.zoomIn,
    onZoomOut: layout.zoomOut,
    onZoomReset: layout.zoomReset,
    onGoBack: () => step(-1),
    onGoForward: () => step(1),
    onReloadWindow: reloadWindow,
    onViewChanges: () => selectFromSidebar({ kind: 'filter', filter: 'changes' }),
    ...git.commands,
    ...ai.commands,
    onReloadVault: () => void vault.reloadVault().then((list) => {
      const n = (list as readonly unknown[] | undefined)?.length ?? entriesRef.current.length;
      showToast(`Vault reloaded (${n} ${n === 1 ? 'entry' : 'entries'})`);
    }, (error) => showToast(errorText(error))),
    onToggleOrganized: explicitOrganization ? toggleOrganized : null,
    onToggleFavorite: (path) => void ops.handleToggleFavorite(path),
    onArchiveNote: (path) => void ops.toggleArchive(path),
    onDeleteNote: (path) => void deletes.flow.handleDeleteNote(path),
    onOpenVault: () => void vaultList.handleOpenLocalFolder(),
    onRemoveActiveVault: () => vaultPath && void vaultList.removeVault(vaultPath),
    onRestoreGettingStarted: () => void vaultList.restoreGettingStarted(),
    onOpenSettings: () => openSettingsAt(),
    onCheckForUpdates: () => void updater.runCommand(),
    onRestartOnboarding: () => restartOnboardingRef.current(),
    onOpenInNewWindow: () => {
      const path = tabs.activeTabPathRef.current;
      if (path) openInNewWindow(path);
    },
  } satisfies AppCommandHandlers;
  useAppCommands(handlers, {
    visiblePaths: () => visiblePaths.current,
    activeTabPath: () => tabs.activeTabPathRef.current,
    open: (path) => {
      const entry = entriesRef.current.find((e) => e.path === path);
      if (!entry) return;
      if (tabs.activeTabPathRef.current) void tabs.handleReplaceActiveTab(entry);
      else void tabs.handleSelectNote(entry);
    },
  });
  const menuState = (
    <MenuStateSync
      hasActiveNote={!!tabs.activeTabPath}
      hasModifiedFiles={vault.modifiedFiles.length > 0}
      hasRestorableDeletedNote={deletedNoteShown}
      hasConflicts={git.conflictFiles.length > 0}
      hasNoRemote={git.isGitVault && !git.hasRemote}
    />
  );

  const showSidebar = layout.viewMode === 'all';
  const showList = layout.viewMode !== 'editor-only';
  const folderSelected = selection.kind === 'folder' ? selection.path : null;
  const buildPaletteCommands = useCallback(() => {
    const inputs = {
      activeEntry,
      entries,
      selection,
      selectedFolder: folderSelected,
      showInbox: explicitOrganization,
      gitEnabled: settings?.git_enabled !== false,
      isGitVault: git.isGitVault,
      hasRemote: git.hasRemote,
      modifiedCount: vault.modifiedFiles.length,
      activeNoteModified: !!activeEntry && vaultData.getNoteStatus(activeEntry.path) === 'modified',
      deletedNoteShown,
      canGoBack,
      canGoForward,
      zoom: layout.zoom,
      defaultNoteWidth: (settings?.note_width_mode === 'wide' ? 'wide' : 'normal') as 'normal' | 'wide',
      aiEnabled: settings?.ai_features_enabled !== false,
      mcpInstalled: ai.mcp.status === 'installed',
      vaultCount,
      gettingStartedHidden: vaultList.isGettingStartedHidden,
      chosenLanguage: (parseUiLanguage(settings?.ui_language ?? null) ?? SYSTEM_LANGUAGE) as (typeof SUPPORTED_LOCALES)[number] | 'system',
      systemLanguageName: localeLabel(systemLocale, locale),
      languageName: (code: (typeof SUPPORTED_LOCALES)[number]) => localeLabel(code, locale),
      subFilter,
      selectedViewName: selection.kind === 'view' ? vault.views.find((v) => v.filename === selection.filename)?.definition.name ?? null : null,
      listPropertiesScope: showList ? listPropertiesScopeOf(selection, explicitOrganization) : null,
      themeIsDark: themeMode === 'dark',
      canMoveNote: !!activeEntry && !deletedNoteShown && folderOptions(vault.folders, noteFolderOf(activeEntry.path, vaultPath)).some((o) => !o.current),
      canMoveView: viewMoves(vault.views, selection.kind === 'view' ? selection.filename : null),
      agents: paletteAgents(ai.statuses, ai.prefs.defaultAiAgent, settings?.default_ai_agent != null || ai.prefs.defaultAiAgentReady),
      guidanceRestorable: guidanceRestorable(ai.guidance),
      run: {
        quickOpen: handlers.onQuickOpen,
        selectFilter: (filter: 'all' | 'archived' | 'changes' | 'pulse' | 'inbox') => selectFromSidebar({ kind: 'filter', filter }),
        goBack: handlers.onGoBack,
        goForward: handlers.onGoForward,
        revealFolder: folderSelected !== null ? () => void files.revealFolder(folderSelected) : null,
        copyFolderPath: folderSelected !== null ? () => void files.copyFolderPath(folderSelected) : null,
        createNote: (type?: string) => void nav.creation.createNoteImmediate(type),
        createType: handlers.onCreateType,
        save: handlers.onSave,
        pastePlainText: handlers.onPastePlainText,
        findInNote: handlers.onFindInNote,
        replaceInNote: handlers.onReplaceInNote,
        archiveNote: (path: string) => void ops.handleArchiveNote(path),
        unarchiveNote: (path: string) => void ops.handleUnarchiveNote(path),
        toggleFavorite: handlers.onToggleFavorite,
        toggleOrganized: handlers.onToggleOrganized,
        revealFile: (path: string) => void files.revealFile(path),
        copyFilePath: (path: string) => void files.copyFilePath(path),
        openExternalFile: (path: string) => void files.openExternalFile(path),
        openInNewWindow: activeEntry ? handlers.onOpenInNewWindow : null,
        setViewMode: layout.setViewMode,
        toggleInspector: handlers.onToggleInspector,
        setNoteIcon: () => {
          layout.setInspectorCollapsed(false);
          // The panel mounts on the next frame; its grid listens from the one after.
          requestAnimationFrame(() => requestAnimationFrame(() => emit('velto:focus-note-icon-property')));
        },
        toggleDiff: handlers.onToggleDiff,
        toggleRawEditor: handlers.onToggleRawEditor,
        setNoteWidth: (mode: 'normal' | 'wide') => tabs.activeTabPathRef.current && void ops.setNoteWidth(tabs.activeTabPathRef.current, mode),
        setDefaultNoteWidth: (mode: 'normal' | 'wide') => void ops.setDefaultNoteWidth(mode),
        toggleAiPanel: handlers.onToggleAIChat,
        toggleTableOfContents: handlers.onToggleTableOfContents,
        zoomIn: handlers.onZoomIn,
        zoomOut: handlers.onZoomOut,
        zoomReset: handlers.onZoomReset,
        reloadWindow: handlers.onReloadWindow,
        setTheme: (mode: 'light' | 'dark') => {
          if ((themeMode === 'dark') !== (mode === 'dark')) void toggleTheme().catch((e) => setError(errorText(e)));
        },
        setLanguage: (code: string) => void setUiLanguage(code).catch((e) => setError(errorText(e))),
        reloadVault: handlers.onReloadVault,
        deleteNote: handlers.onDeleteNote,
        renameFolder: folders.ops.renameSelectedFolder,
        deleteFolder: folders.ops.deleteSelectedFolder,
        createEmptyVault: () => void vaultList.handleCreateEmptyVault(),
        openVault: handlers.onOpenVault,
        removeVault: vaultPath ? handlers.onRemoveActiveVault : null,
        restoreGettingStarted: handlers.onRestoreGettingStarted,
        commitPush: handlers.onCommitPush,
        addRemote: handlers.onAddRemote,
        pull: handlers.onPull,
        resolveConflicts: handlers.onResolveConflicts,
        initializeGit: git.initializeGit,
        restoreDeletedNote: handlers.onRestoreDeletedNote,
        repairVault: handlers.onRepairVault,
        restoreGuidance: () => git.restoreGuidance(),
        restartOnboarding: handlers.onRestartOnboarding,
        openSettings: handlers.onOpenSettings,
        checkUpdates: handlers.onCheckForUpdates,
        selectType: (type: string) => selectFromSidebar({ kind: 'sectionGroup', type }),
        setSubFilter,
        changeNoteType: activeEntry && !deletedNoteShown ? () => showDialog('retarget', { kind: 'type', notePath: activeEntry.path }) : null,
        moveNoteToFolder: activeEntry && !deletedNoteShown ? () => showDialog('retarget', { kind: 'folder', notePath: activeEntry.path }) : null,
        removeNoteIcon: activeEntry ? () => void ops.handleDeleteProperty(activeEntry.path, 'icon').catch((e) => setError(errorText(e))) : null,
        moveView: selection.kind === 'view' ? (direction: 'up' | 'down') => void nav.views.move(selection.filename, direction === 'up' ? -1 : 1) : null,
        customizeColumns: () => {
          const scope = listPropertiesScopeOf(selectionRef.current, explicitOrganization);
          if (scope) emit('velto:open-note-list-properties', { scope });
        },
        installMcp: handlers.onInstallMcp,
        openAiAgents: () => openSettingsAt('ai'),
        setDefaultAgent: (id: string) => isAgentId(id) && void ai.prefs.setDefaultAiAgent(id),
        cycleAgent: () => void ai.prefs.cycleDefaultAiAgent(),
        // These entries have their own fallback: the settings panel, or the event the
        // settings store and the AI panel answer.
        openH1Setting: () => openSettingsAt('titles'),
        openLanguageSettings: () => openSettingsAt('appearance'),
        toggleGitignored: null,
        newAiChat: null,
      },
    };
    return translateCatalogue(buildCatalogue(inputs), t, inputs);
  // The palette builds the catalogue when it opens, and again while it is open only when
  // these inputs change (rarely while the user types).
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeEntry, entries, selection, layout.zoom, settings, vault.modifiedFiles, vault.views, vault.folders, canGoBack, canGoForward, subFilter, locale, themeMode, t, vaultCount, git.isGitVault, git.hasRemote, ai.mcp.status, ai.statuses, ai.prefs.defaultAiAgent, ai.guidance, showList, deletedNoteShown]);

  // ---- AI: what the chats see of this window, and the MCP bridge's requests -----------
  // The same functions from render to render, each calling the latest closure: the sidebar
  // (memoised) is not drawn again when the window renders for something it does not show,
  // such as another note opened.
  const sidebarActions = useStableActions<SidebarActions>({
    onStartRenameFolder: folders.ops.startFolderRename,
    onCancelRenameFolder: folders.ops.cancelFolderRename,
    onRenameFolder: folders.ops.renameFolder,
    onDeleteFolder: folders.ops.requestDeleteFolder,
    onDeleteType: deleteType,
    onSelect: selectFromSidebar,
    onOpenNote: tabs.handleSelectNote,
    onReorderFavorites: nav.reorderFavorites,
    onUpdateView: nav.updateViewFromSidebar,
    onCreateView: () => showDialog('view', { editing: null }),
    onEditView: (filename) => showDialog('view', { editing: filename }),
    onDeleteView: (filename) => void nav.views.remove(filename),
    onCreateType: () => showDialog('createType', true),
    onReorderViews: (names) => void nav.views.reorder(names),
    onOpenTypeNote: nav.openTypeNote,
    onRenameSection: nav.renameSection,
    onCustomizeType: nav.customizeType,
    onUpdateTypeTemplate: nav.updateTypeTemplate,
    onReorderSections: nav.reorderSections,
    onToggleTypeVisibility: nav.toggleTypeVisibility,
    onCreateFolder: nav.createFolder,
    onGoBack: () => step(-1),
    onGoForward: () => step(1),
    onCollapse: () => layout.setViewMode('editor-list'),
    onCopyFolderPath: (folder) => void files.copyFolderPath(folder),
    onRevealFolder: isNativeHost() ? (folder) => void files.revealFolder(folder) : undefined,
  });
  const openNoteByPath = useCallback(async (path: string) => {
    const entry = await findNoteByPath(entriesRef.current, vaultPath, path, () => vault.reloadVault());
    if (entry) await tabs.handleSelectNote(entry);
    else console.warn(`[ai] No note at ${path}`);
  }, [tabs, vault, vaultPath]);
  // Opens a note without touching the focus: a field left open in the inspector stays open.
  useEffect(() => {
    const bridge = testBridge();
    bridge.openNotePath = (path: string) => openNoteByPath(path);
    return () => {
      delete bridge.openNotePath;
    };
  }, [openNoteByPath]);
  const highlight = useWsBridgeClient({
    onOpenNote: (path) => void openNoteByPath(path),
    onOpenTab: (path) => void openNoteByPath(path),
    onSetFilter: (type) => selectFromSidebar({ kind: 'sectionGroup', type }),
    onVaultChanged: (path) => void vault.refreshAfterVaultChange(path ? [path] : []),
  });
  useMissionHost({
    vaultPath,
    vaultReady: !vault.isLoading,
    entries,
    reloadVault: () => vault.reloadVault(),
    openEntry: (entry) => tabs.handleSelectNote(entry),
    toast: showToast,
    t,
  });
  // The mission features' sections, drawn in the inspector's slots for the note it shows.
  const missionSection = (context: MissionSlotContext) => (
    <MissionInspectorSection
      entry={context.entry}
      noteText={context.content}
      entries={entries}
      vaultPath={vaultPath}
      settings={settings}
      saveSettings={saveSettings}
      flushNote={async (path) => {
        flushEditorRef.current?.(path);
        await pipeline.flushBeforeAction(path);
      }}
      updateFrontmatter={nav.updateFrontmatter}
      toast={showToast}
      t={t}
      locale={locale}
    />
  );

  // ---- first run, checklist and the AI items -------------------------------------------

  const savePendingWithToast = useCallback(async () => {
    handOverEditorText();
    try {
      await pipeline.savePending();
    } catch (error) {
      showToast(saveErrorText(error, t));
      throw error;
    }
  }, [handOverEditorText, pipeline, showToast, t]);
  const firstRun = useFirstRun({
    t,
    settingsLoaded,
    telemetryConsent: settings?.telemetry_consent,
    vaultList,
    agentStatuses: ai.statuses,
    mcpDialogOpen: ai.mcpDialogOpen,
    savePending: savePendingWithToast,
    reloadVault: () => void vault.reloadVault(),
  });
  restartOnboardingRef.current = firstRun.openRestart;
  recheckVaultRef.current = firstRun.recheckVault;
  // The vault's folder went away under the window (a load found it gone): its screen.
  const vaultFoundGone = vault.vaultGone && vault.vaultPath === vaultPath;
  useEffect(() => {
    if (vaultFoundGone) void recheckVaultRef.current();
  }, [vaultFoundGone]);
  const publishState = useSyncExternalStore(profilePublish.subscribe, profilePublish.getState);
  const actOnChecklist = useCallback((id: ChecklistItemId) => {
    if (id === 'deploy_profile') void profilePublish.start(vaultPath, showToast, t);
    else showToast(t('first.checklist.onTheWay'));
  }, [vaultPath, showToast, t]);
  const checklist = useSetupChecklist({
    onboardingCompleted: firstRun.onboardingCompleted,
    agentConnected: anyAgentInstalled(ai.statuses),
    profilePublished: publishState.published,
  }, actOnChecklist);
  const checklistPending = pendingItems(checklist).length > 0;
  // Said by a class rather than by `:has(.update-banner)`: a `:has()` on the shell made the
  // browser restyle every block of the open note whenever any element came or went in the
  // window (a status dot, a toolbar button), a frame of 70 ms on a long note.
  const updateBannerShown = !checklistPending && updater.status.state !== 'idle' && updater.status.state !== 'error';
  // Built again only when what it shows changes (its actions reach the latest callbacks):
  // the status bar then skips the App root's other renders.
  const featuresEnabled = aiFeaturesEnabled(settings);
  const { statuses: aiStatuses, guidance: aiGuidance } = ai;
  const { targets: aiTargets, defaultAiTarget } = ai.prefs;
  const aiActions = useRef(ai);
  useLayoutEffect(() => {
    aiActions.current = ai;
  });
  const aiItem = useMemo(() => buildAiItem({
    t,
    statuses: aiStatuses,
    targets: aiTargets,
    defaultTarget: defaultAiTarget,
    guidance: aiGuidance,
    featuresEnabled,
    onOpenWorkspace: () => aiActions.current.openWorkspace(),
    onChooseAgent: (agent) => void aiActions.current.prefs.setDefaultAiAgent(agent),
    onChooseTarget: (id) => void aiActions.current.prefs.setDefaultAiTarget(id),
    onInstall: openExternalUrl,
    onRestoreGuidance: () => aiActions.current.restoreGuidance(),
  }), [t, aiStatuses, aiTargets, defaultAiTarget, aiGuidance, featuresEnabled]);

  const retargetEntry = retarget ? entries.find((e) => pathsEqual(e.path, retarget.notePath)) ?? null : null;
  const retargetOptions = useMemo((): PickerOption[] => {
    if (!retarget || !retargetEntry) return [];
    return retarget.kind === 'type'
      ? typeOptions(vaultTypeNames(entries), retargetEntry.isA ?? null, (a, b) => a.localeCompare(b, locale))
      : folderOptions(vault.folders, noteFolderOf(retargetEntry.path, vaultPath));
  }, [retarget, retargetEntry, entries, vault.folders, vaultPath, locale]);
  const chooseRetarget = async (option: PickerOption): Promise<boolean> => {
    if (!retarget) return true;
    if (retarget.kind === 'type') return nav.changeNoteType(retarget.notePath, option.id);
    await nav.moveNoteToFolder(retarget.notePath, option.id);
    return true;
  };

  const highlightClass = (part: 'notelist' | 'editor') =>
    (part === 'notelist' ? highlight.element === 'notelist' : highlight.element === 'editor' || highlight.element === 'tab') ? ' ai-highlight' : '';

  const menuActions: NoteItemMenuActions = {
    onOpenInNewWindow: isNativeHost() ? (entry) => openInNewWindow(entry.path) : undefined,
    onToggleFavorite: (path) => void ops.handleToggleFavorite(path),
    onToggleOrganized: explicitOrganization ? toggleOrganized : undefined,
    onToggleNeighborhood,
    onRevealFile: isNativeHost() ? (path) => void files.revealFile(path) : undefined,
    onCopyFilePath: (path) => void files.copyFilePath(path),
    onArchivePaths: (paths) => void ops.handleBulkArchive(paths),
    onDeletePaths: (paths) => deletes.flow.handleBulkDeletePermanently(paths),
  };

  // Every dialog of the window, drawn by the one host in the table's order.
  const dialogViews = {
    ...git.dialogs,
    quickOpen: (
      <QuickOpenPalette
        entries={entries}
        loading={vault.isLoading}
        onSelect={(entry) => void tabs.handleSelectNote(entry)}
        onCreate={(title) => void nav.creation.createNote(title, 'Note', 'quick_open')}
        t={t}
      />
    ),
    commandPalette: (
      <CommandPalette
        buildCommands={buildPaletteCommands}
        entries={entries}
        aiAllowed={settings?.ai_features_enabled !== false}
        agentReady={ai.prefs.defaultAiTargetReady}
        agentLabel={ai.prefs.defaultAiAgentLabel}
        t={t}
      />
    ),
    vaultSearch: (
      <VaultSearchPanel
        vaultPath={vaultPath}
        entries={entries}
        onSelect={(entry) => void tabs.handleSelectNote(entry)}
        invoke={invokeCommand}
        t={t}
        locale={locale}
      />
    ),
    noteMenu: contextMenu ? (
      <NoteItemContextMenu entry={contextMenu.entry} x={contextMenu.x} y={contextMenu.y} actions={menuActions} onClose={() => dialogs.hide('noteMenu')} t={t} />
    ) : null,
    createType: <CreateTypeDialog open={dialogs.of('createType') !== null} onClose={() => dialogs.hide('createType')} onCreate={nav.createTypeFromDialog} t={t} />,
    retarget: (
      <RetargetDialog
        kind={retarget?.kind ?? 'type'}
        open={retarget !== null}
        noteTitle={retargetEntry?.title ?? null}
        options={retargetOptions}
        onChoose={chooseRetarget}
        onClose={() => dialogs.hide('retarget')}
        t={t}
      />
    ),
    view: (
      <ViewDialog
        open={viewDialog !== null}
        editing={editedView?.definition ?? null}
        fields={viewFields}
        onClose={() => dialogs.hide('view')}
        onSubmit={(definition) => nav.views.saveFromDialog(definition, viewDialog?.editing ?? null)}
        t={t}
      />
    ),
    settings: (
      <SettingsPanel
        open={dialogs.of('settings') !== null}
        settings={settings}
        agentStatuses={ai.statuses}
        onCopyMcpConfig={() => void ai.mcp.copyMcpConfig()}
        locale={locale}
        systemLocale={systemLocale}
        identityAddress={null}
        vaultPath={vaultPath}
        onSave={saveSettings}
        isGitVault={git.isGitVault}
        explicitOrganizationEnabled={explicitOrganization}
        onSaveExplicitOrganization={(enabled) => updateVaultUiConfig('inbox', { explicitOrganization: enabled, noteListProperties: inboxProperties })}
        initialSection={dialogs.of('settings')?.section}
        onClose={() => dialogs.hide('settings')}
      />
    ),
    ...ai.dialogs,
    cloneVault: <CloneVaultDialog open={dialogs.of('cloneVault') !== null} onClose={() => dialogs.hide('cloneVault')} invoke={invokeCommand} onCloned={vaultList.handleVaultCloned} t={t} />,
    deleteNote: (
      <DeleteConfirmDialog
        open={deletes.state.confirm !== null}
        title={deletes.state.confirm?.title ?? ''}
        message={deletes.state.confirm?.message ?? ''}
        confirmLabel={deletes.state.confirm?.confirmLabel}
        cancelLabel={deletes.state.confirm?.cancelLabel}
        onConfirm={deletes.flow.confirmDelete}
        onCancel={() => deletes.flow.setConfirmDelete(null)}
      />
    ),
    deleteFolder: (
      <DeleteConfirmDialog
        open={folders.state.confirm !== null}
        title={folders.state.confirm?.title ?? ''}
        message={folders.state.confirm?.message ?? ''}
        confirmLabel={folders.state.confirm?.confirmLabel}
        cancelLabel={folders.state.confirm?.cancelLabel}
        onConfirm={() => void folders.ops.confirmDeleteSelectedFolder()}
        onCancel={folders.ops.cancelDeleteFolder}
      />
    ),
  } satisfies MainDialogViews;

  if (firstRun.content !== null) {
    return (
      <>
        {menuState}
        {firstRun.content}
        <Toast message={toastMessage} onClick={toastClick} />
        {firstRun.restartDialog}
      </>
    );
  }

  return (
    <div className={updateBannerShown ? 'app-shell app-shell--update-banner' : 'app-shell'} data-testid="main-app">
      {menuState}
      <div className="app" data-view-mode={layout.viewMode}>
        {showSidebar ? (
          <>
            <SizedPanel as="aside" widths={layout.widths} panel="sidebar" className="app__sidebar" testId="app-sidebar">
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
                canGoBack={canGoBack}
                canGoForward={canGoForward}
                renamingFolderPath={folders.state.renamingFolderPath}
                t={t}
                {...sidebarActions}
              />
            </SizedPanel>
            <ResizeHandle onDelta={(d) => layout.resize('sidebar', d)} testId="sidebar-resize-handle" />
          </>
        ) : null}
        {showList ? (
          <>
            <SizedPanel as="section" widths={layout.widths} panel="noteList" className={`app__note-list${highlightClass('notelist')}`} testId="app-note-list">
              {selection.kind === 'filter' && selection.filter === 'pulse' ? (
                <HistoryPanel
                  vaultPath={vaultPath}
                  onOpenNote={git.openFromHistory}
                  sidebarCollapsed={!showSidebar}
                  onExpandSidebar={() => layout.setViewMode('all')}
                  locale={locale}
                  t={t}
                />
              ) : <NoteList
                entries={entries}
                selection={selection}
                activePath={tabs.activeTabPath}
                loading={vault.isLoading}
                subFilter={subFilter}
                onSubFilterChange={setSubFilter}
                modifiedFiles={vault.modifiedFiles}
                modifiedFilesError={vault.modifiedFilesError}
                views={vault.views}
                vaultPath={vaultPath}
                fileVisibility={fileVisibility}
                sidebarCollapsed={!showSidebar}
                explicitOrganization={explicitOrganization}
                allNotesProperties={allNotesProperties}
                inboxProperties={inboxProperties}
                onAllNotesPropertiesChange={onAllNotesPropertiesChange}
                onInboxPropertiesChange={onInboxPropertiesChange}
                t={t}
                locale={locale}
                onOpenNote={(entry) => void tabs.handleSelectNote(entry)}
                onOpenInNewWindow={(entry) => openInNewWindow(entry.path)}
                onCreateNote={(type) => void nav.creation.createNoteImmediate(type)}
                onBulkArchive={(paths) => void nav.bulkArchive(paths, true)}
                onBulkUnarchive={(paths) => void nav.bulkArchive(paths, false)}
                onBulkOrganize={(paths) => void ops.handleBulkOrganize(paths)}
                onBulkDelete={(paths) => deletes.flow.handleBulkDeletePermanently(paths)}
                onToggleNeighborhood={onToggleNeighborhood}
                onVisibleEntriesChange={(list) => {
                  // A patched entry (the open note's snippet or word count while typing) is
                  // a new list with the same paths and titles: nothing the window draws.
                  visiblePaths.current = list.map((e) => e.path);
                  setAiNoteList((prev) => {
                    const next = noteListItemsOf(list);
                    return sameNoteList(prev, next) ? prev : next;
                  });
                }}
                onMultiSelectionChange={(paths, clear) => { multiSelectionRef.current = { paths, clear }; }}
                onRowContextMenu={(entry, event) => {
                  if (noteItemMenuItems(entry, menuActions, t).length === 0) return;
                  event.preventDefault();
                  captureEvent('note_item_context_menu_opened');
                  showDialog('noteMenu', { entry, x: event.clientX, y: event.clientY });
                }}
                updateFrontmatter={nav.updateFrontmatter}
                updateView={nav.updateView}
                onOpenDeletedPreview={(entry) => void git.openDeletedNote(entry.path)}
                onDiscardFile={(relativePath) => void git.discardFile(relativePath)}
                onShowDiff={(entry) => git.showWorkingDiff(entry.path)}
              />}
            </SizedPanel>
            <ResizeHandle onDelta={(d) => layout.resize('noteList', d)} testId="note-list-resize-handle" />
          </>
        ) : null}
        <main className={`app__editor${highlightClass('editor')}`} data-testid="editor">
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
          <EditorPane
            locale={locale}
            tabs={tabs.live}
            activeTabPath={tabs.activeTabPath}
            entries={entries}
            vaultPath={vaultPath}
            isVaultLoading={vault.isLoading}
            isDeletedPreview={deletedNoteShown}
            onContentChange={onContentChange}
            onNavigateWikilink={(target) => void navigateWikilink(target)}
            flushPendingEditorContentRef={flushEditorRef}
            followsRename={(fromPath, toPath) => pathsEqual(pipeline.resolvePath(fromPath), toPath)}
            onVaultChanged={() => void vault.refreshAfterVaultChange([])}
            onSave={() => void saveNow()}
            controlsRef={paneControlsRef}
            onLoadDiff={loadDiff}
            onLoadDiffAtCommit={git.loadDiffAtCommit}
            pendingDiffRequest={git.pendingDiffRequest}
            onPendingDiffHandled={git.onPendingDiffHandled}
            isConflicted={git.activeNoteConflicted}
            onKeepMine={git.keepMine}
            onKeepTheirs={git.keepTheirs}
            noteWidth={noteWidth}
            onToggleNoteWidth={tabs.activeTabPath ? () => void ops.toggleNoteWidth(tabs.activeTabPath!) : undefined}
            inspectorCollapsed={layout.inspectorCollapsed}
            panelWidths={layout.widths}
            onInspectorResize={(d) => layout.resize('inspector', d)}
            onToggleInspector={layout.toggleInspector}
            onTableOfContentsOpened={() => layout.setInspectorCollapsed(true)}
            onToggleFavorite={(path) => void ops.handleToggleFavorite(path)}
            onToggleOrganized={explicitOrganization ? toggleOrganized : undefined}
            onRevealFile={isNativeHost() ? (path) => void files.revealFile(path) : undefined}
            onCopyFilePath={(path) => void files.copyFilePath(path)}
            onOpenExternalFile={(path) => void files.openExternalFile(path)}
            onError={showToast}
            onArchiveNote={(path) => void ops.handleArchiveNote(path)}
            onDeleteNote={(path) => void deletes.flow.handleDeleteNote(path)}
            onUnarchiveNote={(path) => void ops.handleUnarchiveNote(path)}
            onRenameFilename={renameFilename}
            inspectorContent={(
              <LiveTabText live={tabs.live} path={tabs.activeTabPath}>{(content) => (
              <InspectorHost
                entry={activeEntry}
                content={content}
                entries={entries}
                vaultPath={vaultPath}
                shown={!layout.inspectorCollapsed}
                locale={locale}
                t={t}
                ops={ops}
                creation={nav.creation}
                toast={showToast}
                onNavigate={navigateWikilink}
                onOpenEntry={(entry) => void openNoteByPath(entry.path)}
                loadGitHistory={git.loadGitHistory}
                onViewCommitDiff={git.showCommitDiff}
                onToggleRawEditor={() => paneControlsRef.current?.toggleRaw()}
                onToggle={layout.toggleInspector}
                renderMissionSections={missionSection}
                renderSendBrief={(context) => (context.entry.isA === 'Mission' ? null : missionSection(context))}
              />
              )}</LiveTabText>
            )}
            showAIChat={ai.open}
            onToggleAIChat={ai.toggle}
            aiWorkspaceSurface={ai.surface}
            t={t}
          />
        </main>
        {ai.overlay}
      </div>
      {git.banner}
      <SetupChecklistBanner items={checklist} t={t} />
      {checklistPending ? null : <UpdateBanner updater={updater} t={t} />}
      <StatusBar
        t={t}
        vaultMenu={{
          vaults: vaultList.allVaults,
          currentPath: vaultPath,
          onSwitch: (path) => void vaultList.switchVault(path),
          onRemove: (path) => void vaultList.removeVault(path),
          onCreateEmpty: () => void vaultList.handleCreateEmptyVault(),
          onOpenLocal: () => void vaultList.handleOpenLocalFolder(),
          onClone: () => showDialog('cloneVault', true),
          onCloneGettingStarted: vaultList.isGettingStartedHidden ? () => void cloneGettingStartedInto({ pickFolder, invoke: invokeCommand, openReadyVault: vaultList.openReadyVault, toast: showToast }) : undefined,
        }}
        buildNumber={build}
        onCheckForUpdates={() => void updater.runCommand()}
        vaultPath={vaultPath}
        profileHost={PROFILE_WEB_HOST}
        offline={!online}
        reloading={vault.isLoading || vault.isReloading}
        gitEnabled={settings?.git_enabled !== false}
        modifiedCount={vault.modifiedFiles.length}
        onViewChanges={() => selectFromSidebar({ kind: 'filter', filter: 'changes' })}
        onOpenHistory={() => selectFromSidebar({ kind: 'filter', filter: 'pulse' })}
        git={{
          isGitVault: git.isGitVault,
          syncStatus: git.syncStatus,
          lastSyncMs: git.lastSyncTime,
          conflictCount: git.conflictFiles.length,
          remote: git.remoteStatus,
          onAddRemote: git.addRemote,
          onCommit: git.commit,
          onPullAndPush: git.pullAndPush,
          onTriggerSync: git.pull,
          onOpenConflicts: git.openConflictResolver,
          onInitGit: git.initializeGit,
        }}
        mcpStatus={ai.mcp.status}
        onOpenMcpSetup={ai.openMcpSetup}
        ai={aiItem}
        zoom={layout.zoom}
        onResetZoom={layout.zoomReset}
        themeMode={themeMode}
        settingsLoaded={settingsLoaded}
        onToggleTheme={() => toggleTheme().catch((e) => setError(errorText(e)))}
        onOpenSettings={() => openSettingsAt()}
      />
      {firstRun.restartDialog}
      <DeleteProgressNotice count={deletes.state.pendingCount} t={t} />
      <Toast message={toastMessage} onClick={toastClick} />
      <MainDialogHost views={dialogViews} />
    </div>
  );
}
