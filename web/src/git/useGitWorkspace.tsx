// The main window's git: whether the vault has git, the sync engine and its conflict
// flow, commits and automatic checkpoints, the remote, outside renames, and the
// maintenance actions. The App root hands it the window's stores and gets back the
// handlers for its commands, the state its panels show and the dialogs to draw.
import type { Invoke } from '../shell/backend';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { errorText, invokeCommand, isNativeHost, requireVaultPath } from '../shell/backend';
import type { Translator } from '../i18n/translate';
import type { CommandHandlerSlots } from '../shell/commands/registry';
import { emit, on } from '../shell/events';
import type { MainDialogViews } from '../shell/dialogs';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { pathsEqual } from '../editor/paths';
import type { ModifiedFile } from '../vault/types';
import type { VaultDataStore } from '../vault/vaultData';
import type { CommitDiffRequest } from '../history/diffView';
import type { GitCommit } from '../history/fileHistory';
import { SyncEngine, conflictToastText } from './syncEngine';
import { ConflictResolver, conflictFilesOf } from './conflictResolver';
import { CommitFlow } from './commitFlow';
import { AutoCommitTimer, type AutoCommitInputs, DEFAULT_IDLE_SECONDS, DEFAULT_INACTIVE_SECONDS, thresholdSeconds } from './autoCommitTimer';
import {
  HandledRenames, deletedNotePreview, isConflictedPath, relativeOfActive, shouldShowInitPrompt, toRenamePairs,
  type GitPresence, type RenamePair,
} from './maintenance';
import { relativeToVault, toRemoteStatus, type GitRemoteStatus, type SyncStatus } from './types';
import { ConflictResolverDialog } from './ConflictResolverDialog';
import { CommitDialog } from './CommitDialog';
import { AddRemoteDialog } from './AddRemoteDialog';
import { GitInitPrompt } from './GitInitPrompt';
import { useGitPresence } from './useGitPresence';
import { RenameBanner } from './RenameBanner';

export const CONTENT_NOT_AVAILABLE = 'Content not available';
export const CONTENT_NOT_AVAILABLE_UNTRACKED = 'Content not available (untracked)';

export interface GitWorkspaceInputs {
  vaultPath: string | null;
  settings: Readonly<Record<string, unknown>> | null;
  t: Translator;
  showToast(text: string, onClick?: () => void): void;
  /** Hands the editor's text over and writes every pending note; rejects on a failed write. */
  savePending(): Promise<unknown>;
  saveErrorText(error: unknown): string;
  /**
   * The note's file is being replaced by git: its unsaved text must not be written back.
   * Resolves with the way to give the text back when git failed.
   */
  forgetPending(path: string): Promise<() => void>;
  /** Shows the file's text in its tab again. */
  reloadFromDisk(path: string): Promise<void>;
  entries: readonly VaultEntry[];
  modifiedFiles: readonly ModifiedFile[];
  /**
   * The notes left unsaved and those being written, read when needed (they change with each
   * save of the note being typed in; the window is not drawn again for that).
   */
  saveState: Pick<VaultDataStore, 'getState' | 'subscribe'>;
  reloadVault(): Promise<VaultEntry[]>;
  loadModifiedFiles(): Promise<unknown>;
  refreshAfterVaultChange(paths: readonly string[]): Promise<void>;
  activeTabPath: string | null;
  openEntry(entry: VaultEntry): Promise<unknown> | unknown;
  replaceActiveTab(entry: VaultEntry): Promise<unknown> | unknown;
  openTabWithContent(entry: VaultEntry, content: string): Promise<unknown> | unknown;
  closeAllTabs(): void;
  gitSetupPreference: 'prompt' | 'never';
  setGitSetupPreference(value: 'prompt' | 'never'): void;
  /** The open note's text (the browser test hook writes it). */
  activeNoteText(): string | null;
}

export interface GitWorkspace {
  presence: GitPresence;
  isGitVault: boolean;
  hasRemote: boolean;
  syncStatus: SyncStatus;
  lastSyncTime: number | null;
  conflictFiles: readonly string[];
  activeNoteConflicted: boolean;
  remoteStatus: GitRemoteStatus | null;
  commit(): void;
  pull(): void;
  pullAndPush(): void;
  openConflictResolver(): void;
  addRemote(): void;
  initializeGit(): void;
  keepMine(path: string): void;
  keepTheirs(path: string): void;
  repairVault(): void;
  restoreGuidance(successText?: string): void;
  discardFile(relativePath: string): Promise<void>;
  restoreDeletedNote(): void;
  openDeletedNote(path: string): Promise<void>;
  /** Shows the working diff of the note once it is open (the changes list). */
  showWorkingDiff(path: string): void;
  /** Shows the open note's diff in one commit (the inspector's history). */
  showCommitDiff(path: string, commitHash: string): void;
  openFromHistory(path: string, commitHash?: string): void;
  recordActivity(): void;
  pendingDiffRequest: CommitDiffRequest | null;
  onPendingDiffHandled(requestId: number): void;
  loadDiff(path: string): Promise<string>;
  loadDiffAtCommit(path: string, commitHash: string): Promise<string>;
  /** The note's last 20 commits (`useFileHistory` of ../history/fileHistory reads them). */
  loadGitHistory(path: string): Promise<GitCommit[]>;
  /** The git dialogs, drawn by the window's dialog host; the rename banner goes under the layout. */
  dialogs: GitDialogViews;
  banner: ReactNode;
  /** The window's git commands, joined into its command handlers. */
  commands: GitCommandSlice;
}

export type GitDialogViews = Pick<MainDialogViews, 'conflictResolver' | 'commit' | 'addRemote' | 'gitInit'>;

export type GitCommandSlice = Pick<CommandHandlerSlots, 'onCommitPush' | 'onPull' | 'onResolveConflicts' | 'onAddRemote' | 'onRestoreDeletedNote' | 'onRepairVault'>;

const invoke: Invoke = invokeCommand;
const isGitRepo = (vaultPath: string) => invoke('is_git_repo', { vaultPath });
const joinVault = (vaultPath: string, rel: string) => `${vaultPath.replace(/\/+$/, '')}/${rel}`;

function placeholderEntry(path: string): VaultEntry {
  const filename = path.split('/').pop() || path;
  const title = filename.replace(/\.md$/i, '').replace(/[-_]+/g, ' ').trim() || filename;
  return normalizeVaultEntry({ path, filename, title, isA: 'Note', fileKind: 'markdown' });
}

export function useGitWorkspace(inputs: GitWorkspaceInputs): GitWorkspace {
  const { vaultPath, settings, t, saveState } = inputs;
  const ref = useRef(inputs);
  ref.current = inputs;
  const gitEnabled = settings?.git_enabled !== false;

  // ---- git presence --------------------------------------------------------------------
  const { presence, markReady: markGitReady } = useGitPresence(vaultPath, isGitRepo);
  const isGitVault = presence !== 'missing';
  const presenceReady = presence === 'ready';

  // ---- remote status tracker (the commit flow's) ------------------------------------------
  const [trackedRemote, setTrackedRemote] = useState<{ vault: string; status: GitRemoteStatus | null } | null>(null);
  const fetchRemote = useCallback(async (): Promise<GitRemoteStatus | null> => {
    const vp = ref.current.vaultPath;
    if (!vp) return null;
    let status: GitRemoteStatus | null = null;
    try {
      status = toRemoteStatus(await invoke('git_remote_status', { vaultPath: vp }));
    } catch {
      status = null;
    }
    if (ref.current.vaultPath === vp) setTrackedRemote({ vault: vp, status });
    return status;
  }, []);

  // ---- sync engine ---------------------------------------------------------------------
  const openResolverRef = useRef<(files?: readonly string[]) => void>(() => undefined);
  const engine = useMemo(() => new SyncEngine({
    invoke,
    onVaultUpdated: (files) => ref.current.refreshAfterVaultChange(files),
    onConflict: () => undefined,
    onToast: () => undefined,
  }), []);
  engine.setDeps({
    invoke,
    onVaultUpdated: (files) => ref.current.refreshAfterVaultChange(files),
    onSyncUpdated: () => ref.current.loadModifiedFiles(),
    onConflict: (files) => ref.current.showToast(conflictToastText(files), () => openResolverRef.current(files)),
    onToast: (text) => ref.current.showToast(text),
    beforePull: async () => {
      try {
        await ref.current.savePending();
        return true;
      } catch (error) {
        ref.current.showToast(ref.current.saveErrorText(error));
        return false;
      }
    },
  });
  const sync = useSyncExternalStore(engine.subscribe, engine.getState, engine.getState);
  const intervalMinutes = settings?.auto_pull_interval_minutes as number | null | undefined;
  const syncEnabled = gitEnabled && presenceReady;
  useEffect(() => {
    engine.configure({ enabled: syncEnabled, vaultPath, intervalMinutes });
  }, [engine, syncEnabled, vaultPath, intervalMinutes]);
  useEffect(() => () => engine.dispose(), [engine]);
  useEffect(() => {
    const onFocus = () => engine.handleFocus();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [engine]);

  // When git is confirmed, the changes and the remote are read afresh.
  useEffect(() => {
    if (!presenceReady || !vaultPath) return;
    void ref.current.loadModifiedFiles();
    void fetchRemote();
  }, [presenceReady, vaultPath, fetchRemote]);

  // ---- conflicts -----------------------------------------------------------------------
  const [resolverOpen, setResolverOpen] = useState(false);
  const resolver = useMemo(() => new ConflictResolver({
    invoke, vaultPath: () => null, savePending: async () => undefined, openFile: () => false, onCommitted: () => undefined,
  }), []);
  const resolverState = useSyncExternalStore(resolver.subscribe, resolver.getState, resolver.getState);

  const closeResolver = useCallback(() => {
    setResolverOpen(false);
    engine.resumePull();
  }, [engine]);

  /** A file settled to one side: the open tab drops its unsaved text and shows the file. */
  const afterSideChosen = useCallback(async (file: string) => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    const full = joinVault(vp, file);
    await ref.current.forgetPending(full);
    if (pathsEqual(ref.current.activeTabPath, full)) {
      await ref.current.reloadFromDisk(full).catch((error) => console.warn('[git] Failed to re-read the note:', error));
    }
  }, []);

  resolver.setDeps({
    invoke,
    vaultPath: () => ref.current.vaultPath,
    savePending: () => ref.current.savePending(),
    onSideChosen: afterSideChosen,
    openFile: async (file) => {
      const vp = ref.current.vaultPath;
      if (!vp) return false;
      const full = joinVault(vp, file);
      const entry = ref.current.entries.find((e) => pathsEqual(e.path, full));
      if (entry) {
        await ref.current.openEntry(entry);
        closeResolver();
        return true;
      }
      await invoke('open_vault_file_external', { path: full, vaultPath: vp }).catch((error) => ref.current.showToast(errorText(error)));
      return false;
    },
    onCommitted: async () => {
      closeResolver();
      engine.clearConflicts();
      await ref.current.reloadVault().catch(() => undefined);
      engine.triggerSync();
      ref.current.showToast('Conflicts resolved — sync resumed');
    },
  });

  const openConflictResolver = useCallback(async (given?: readonly string[]) => {
    let files = given && given.length > 0 ? given : engine.getState().conflictFiles;
    const vp = ref.current.vaultPath;
    if (files.length === 0 && vp) {
      const found = await conflictFilesOf(invoke, vp);
      if (found === null) return;
      files = found;
    }
    if (files.length === 0) {
      ref.current.showToast('No merge conflicts to resolve');
      return;
    }
    engine.pausePull();
    resolver.initFiles(files);
    setResolverOpen(true);
  }, [engine, resolver]);
  openResolverRef.current = (files) => void openConflictResolver(files);

  const resolveFromBanner = useCallback(async (path: string, strategy: 'ours' | 'theirs') => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    const file = relativeToVault(vp, path);
    try {
      await invoke('git_resolve_conflict', { vaultPath: vp, file, strategy });
      await afterSideChosen(file);
      const remaining = await invoke('get_conflict_files', { vaultPath: vp });
      const left = Array.isArray(remaining) ? remaining.length : 0;
      if (left === 0) {
        await invoke('git_commit_conflict_resolution', { vaultPath: vp });
        engine.clearConflicts();
        await ref.current.reloadVault();
        engine.triggerSync();
        ref.current.showToast('All conflicts resolved — merge committed');
      } else {
        await ref.current.reloadVault();
        ref.current.showToast(`Resolved — ${left} conflict${left > 1 ? 's' : ''} remaining`);
      }
    } catch (error) {
      ref.current.showToast(`Failed to resolve conflict: ${errorText(error)}`);
    }
  }, [afterSideChosen, engine]);

  // ---- commits -------------------------------------------------------------------------
  const commitFlow = useMemo(() => new CommitFlow({
    invoke, vaultPath: () => null, savePending: async () => undefined, loadModifiedFiles: async () => undefined, modifiedFiles: () => [],
    resolveRemoteStatus: async () => null, toast: () => undefined, onPushRejected: () => undefined, onConflicts: () => undefined,
  }), []);
  commitFlow.setDeps({
    invoke,
    vaultPath: () => ref.current.vaultPath,
    savePending: () => ref.current.savePending(),
    loadModifiedFiles: () => ref.current.loadModifiedFiles(),
    modifiedFiles: () => ref.current.modifiedFiles,
    resolveRemoteStatus: fetchRemote,
    toast: (text) => ref.current.showToast(text),
    onPushRejected: () => engine.handlePushRejected(),
    onConflicts: (files) => void openConflictResolver(files),
  });
  const commitState = useSyncExternalStore(commitFlow.subscribe, commitFlow.getState, commitFlow.getState);
  const autogit = settings?.autogit_enabled === true;
  const commit = useCallback(() => {
    if (ref.current.settings?.autogit_enabled === true) void commitFlow.runAutomaticCheckpoint({ savePendingBeforeCommit: true });
    else void commitFlow.openCommitDialog();
  }, [commitFlow]);

  // ---- automatic checkpoints ---------------------------------------------------------------
  const remote = trackedRemote?.vault === vaultPath ? trackedRemote.status : null;
  const autoInputs = useRef<AutoCommitInputs>({ enabled: false, idleThresholdSeconds: DEFAULT_IDLE_SECONDS, inactiveThresholdSeconds: DEFAULT_INACTIVE_SECONDS, isGitVault: true, hasPendingChanges: false, hasUnsavedChanges: false, blocked: false });
  autoInputs.current = {
    enabled: gitEnabled && autogit,
    idleThresholdSeconds: thresholdSeconds(settings?.autogit_idle_threshold_seconds, DEFAULT_IDLE_SECONDS),
    inactiveThresholdSeconds: thresholdSeconds(settings?.autogit_inactive_threshold_seconds, DEFAULT_INACTIVE_SECONDS),
    isGitVault,
    hasPendingChanges: inputs.modifiedFiles.length > 0 || (!!remote?.hasRemote && remote.ahead > 0),
    get hasUnsavedChanges() {
      const { unsavedPaths, pendingSavePaths } = saveState.getState();
      return unsavedPaths.size > 0 || pendingSavePaths.size > 0;
    },
    blocked: sync.syncStatus === 'conflict',
  };
  const timer = useMemo(() => new AutoCommitTimer({
    inputs: () => autoInputs.current,
    onCheckpoint: () => commitFlow.runAutomaticCheckpoint({ savePendingBeforeCommit: false }),
  }), [commitFlow]);
  useEffect(() => {
    timer.sync();
  }, [timer, gitEnabled, autogit]);
  useEffect(() => () => timer.stop(), [timer]);
  useEffect(() => {
    const onChange = () => timer.handleWindowStateChange();
    window.addEventListener('focus', onChange);
    window.addEventListener('blur', onChange);
    document.addEventListener('visibilitychange', onChange);
    return () => {
      window.removeEventListener('focus', onChange);
      window.removeEventListener('blur', onChange);
      document.removeEventListener('visibilitychange', onChange);
    };
  }, [timer]);
  const modifiedKey = useMemo(() => inputs.modifiedFiles.map((f) => `${f.relativePath}:${f.status}`).sort().join('\n'), [inputs.modifiedFiles]);
  useEffect(() => {
    if (modifiedKey !== '') timer.recordActivity();
  }, [modifiedKey, timer]);
  // A save landing counts as activity.
  useEffect(() => {
    let hadPending = saveState.getState().pendingSavePaths.size > 0;
    return saveState.subscribe(() => {
      const pending = saveState.getState().pendingSavePaths.size > 0;
      if (hadPending && !pending) timer.recordActivity();
      hadPending = pending;
    });
  }, [saveState, timer]);

  // Browser tests: a saved change of the open note, as a save would leave it, for AutoGit.
  useEffect(() => {
    const bridge = window.__veltoTest;
    if (!bridge) return undefined;
    bridge.seedAutoGitSavedChange = async () => {
      if (isNativeHost()) throw new Error('seedAutoGitSavedChange is only available in browser smoke tests');
      const path = ref.current.activeTabPath;
      if (!path) throw new Error('No active note is available for the AutoGit test bridge');
      await invoke('save_note_content', { path, content: ref.current.activeNoteText() ?? '' });
      await ref.current.loadModifiedFiles();
      timer.recordActivity();
    };
    return () => {
      delete bridge.seedAutoGitSavedChange;
    };
  }, [timer]);

  // ---- the remote ----------------------------------------------------------------------
  const [addRemoteOpen, setAddRemoteOpen] = useState(false);
  const addRemote = useCallback(async () => {
    const vp = ref.current.vaultPath;
    if (!vp || presence === 'missing') return;
    const status = await fetchRemote();
    if (!status?.hasRemote) setAddRemoteOpen(true);
  }, [fetchRemote, presence]);
  // The menu's command asks through the page event, so any part of the page may ask too.
  useEffect(() => on('velto:add-remote-request', () => void addRemote()), [addRemote]);
  const submitRemote = useCallback(async (remoteUrl: string): Promise<string | null> => {
    const vp = ref.current.vaultPath;
    if (!vp) return null;
    try {
      const result = await invoke('git_add_remote', { request: { vaultPath: vp, remoteUrl } }) as { status?: string; message?: string } | null;
      if (result?.status === 'connected' || result?.status === 'already_configured') {
        await fetchRemote();
        void engine.refreshRemoteStatus();
        setAddRemoteOpen(false);
        return null;
      }
      return result?.message ?? '';
    } catch (error) {
      return t('git.remote.connectFailed', { error: errorText(error) });
    }
  }, [engine, fetchRemote, t]);

  // ---- git initialisation prompt -------------------------------------------------------
  const [dismissedVault, setDismissedVault] = useState<string | null>(null);
  const [forcedPrompt, setForcedPrompt] = useState(false);
  const promptOpen = (forcedPrompt && presence === 'missing') || shouldShowInitPrompt({
    gitEnabled, presence, vaultPath, dismissedVault, preference: inputs.gitSetupPreference,
  });
  useEffect(() => {
    if (presence !== 'missing') setForcedPrompt(false);
  }, [presence]);
  const initializeGit = useCallback(() => {
    if (presence === 'missing') setForcedPrompt(true);
  }, [presence]);
  const runInit = useCallback(async () => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    await invoke('init_git_repo', { vaultPath: vp });
    markGitReady(vp);
    setDismissedVault(null);
    setForcedPrompt(false);
    ref.current.showToast('Git initialized for this vault');
  }, [markGitReady]);

  // ---- outside renames -----------------------------------------------------------------
  const handledRenames = useMemo(() => new HandledRenames(), []);
  const [renames, setRenames] = useState<RenamePair[]>([]);
  useEffect(() => {
    if (!vaultPath || !isNativeHost()) return undefined;
    const onFocus = () => {
      invoke('detect_renames', { vaultPath }).then((list) => {
        const fresh = handledRenames.unhandled(vaultPath, toRenamePairs(list));
        if (fresh.length > 0 && ref.current.vaultPath === vaultPath) setRenames(fresh);
      }, (error) => console.warn('[vault] Git rename detection failed:', error));
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [vaultPath, handledRenames]);
  useEffect(() => setRenames([]), [vaultPath]);
  const updateWikilinks = useCallback(async () => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    const list = renames;
    try {
      const n = await invoke('update_wikilinks_for_renames', { vaultPath: vp, renames: list });
      handledRenames.remember(vp, list);
      setRenames([]);
      await ref.current.reloadVault();
      const count = typeof n === 'number' ? n : 0;
      ref.current.showToast(`Updated wikilinks in ${count} file${count === 1 ? '' : 's'}`);
    } catch (error) {
      ref.current.showToast(`Failed to update wikilinks: ${errorText(error)}`);
    }
  }, [renames, handledRenames]);
  const ignoreRenames = useCallback(() => {
    const vp = ref.current.vaultPath;
    if (vp) handledRenames.remember(vp, renames);
    setRenames([]);
  }, [renames, handledRenames]);

  // ---- maintenance ---------------------------------------------------------------------
  const repairVault = useCallback(async () => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    try {
      const message = await invoke('repair_vault', { vaultPath: vp });
      await ref.current.reloadVault();
      ref.current.showToast(typeof message === 'string' ? message : 'Vault repaired');
    } catch (error) {
      ref.current.showToast(`Failed to repair vault: ${errorText(error)}`);
    }
  }, []);
  const restoreGuidance = useCallback(async (successText?: string) => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    try {
      await invoke('restore_vault_ai_guidance', { vaultPath: vp });
      await ref.current.reloadVault();
      ref.current.showToast(successText ?? 'Velto AI guidance restored');
    } catch (error) {
      ref.current.showToast(`Failed to restore Velto AI guidance: ${errorText(error)}`);
    }
  }, []);

  const discardFile = useCallback(async (relativePath: string) => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    const active = ref.current.activeTabPath;
    const file = ref.current.modifiedFiles.find((f) => f.relativePath === relativePath);
    const isActive = !!active && ((file && pathsEqual(file.path, active)) || active.endsWith(`/${relativePath}`));
    // The discarded text must never come back through a save.
    const restore = await ref.current.forgetPending(joinVault(vp, relativePath));
    try {
      await invoke('git_discard_file', { vaultPath: vp, relativePath });
      const entries = await ref.current.reloadVault();
      if (isActive && active) {
        const entry = entries.find((e) => pathsEqual(e.path, active));
        if (entry) {
          await ref.current.reloadFromDisk(active).catch(() => undefined);
          await ref.current.replaceActiveTab(entry);
        } else {
          ref.current.closeAllTabs();
        }
      }
      void ref.current.loadModifiedFiles();
    } catch (error) {
      restore();
      ref.current.showToast(typeof error === 'string' ? error : error instanceof Error ? error.message : 'Failed to discard changes');
    }
  }, []);
  const restoreDeletedNote = useCallback(() => {
    const deleted = relativeOfActive(ref.current.modifiedFiles, ref.current.activeTabPath, 'deleted');
    if (deleted) void discardFile(deleted.relativePath);
  }, [discardFile]);

  // ---- diffs and history ---------------------------------------------------------------
  const [pendingDiffRequest, setPendingDiffRequest] = useState<CommitDiffRequest | null>(null);
  const requestCounter = useRef(0);
  const raiseDiffRequest = useCallback((path: string, commitHash?: string) => {
    requestCounter.current += 1;
    setPendingDiffRequest({ requestId: requestCounter.current, path, ...(commitHash ? { commitHash } : {}) });
  }, []);
  const onPendingDiffHandled = useCallback((requestId: number) => {
    setPendingDiffRequest((current) => (current?.requestId === requestId ? null : current));
  }, []);
  const loadDiff = useCallback(async (path: string) => {
    const diff = await invoke('get_file_diff', { vaultPath: requireVaultPath(ref.current.vaultPath), path });
    return typeof diff === 'string' ? diff : '';
  }, []);
  const loadDiffAtCommit = useCallback(async (path: string, commitHash: string) => {
    const diff = await invoke('get_file_diff_at_commit', { vaultPath: requireVaultPath(ref.current.vaultPath), path, commitHash });
    return typeof diff === 'string' ? diff : '';
  }, []);

  const loadGitHistory = useCallback(async (path: string) => {
    const list = await invoke('get_file_history', { vaultPath: requireVaultPath(ref.current.vaultPath), path });
    return Array.isArray(list) ? (list as GitCommit[]) : [];
  }, []);

  const openFromHistory = useCallback((path: string, commitHash?: string) => {
    const vp = ref.current.vaultPath;
    if (!vp) return;
    const entries = ref.current.entries;
    const full = joinVault(vp, path);
    const entry = entries.find((e) => pathsEqual(e.path, full)) ?? entries.find((e) => pathsEqual(e.path, path));
    if (commitHash) {
      raiseDiffRequest(entry?.path ?? full, commitHash);
      if (entry) void ref.current.openEntry(entry);
      else void ref.current.openTabWithContent(placeholderEntry(full), CONTENT_NOT_AVAILABLE);
    } else if (entry) {
      void ref.current.openEntry(entry);
    }
  }, [raiseDiffRequest]);

  const openDeletedNote = useCallback(async (path: string) => {
    let preview: string | null = null;
    try {
      preview = deletedNotePreview(await loadDiff(path));
    } catch (error) {
      console.warn('Failed to load deleted note preview:', error);
    }
    await ref.current.openTabWithContent(placeholderEntry(path), preview ?? CONTENT_NOT_AVAILABLE_UNTRACKED);
    if (preview !== null) raiseDiffRequest(path);
    else ref.current.showToast(CONTENT_NOT_AVAILABLE_UNTRACKED);
  }, [loadDiff, raiseDiffRequest]);

  const hasRemote = remote ? remote.hasRemote : (sync.remoteStatus?.hasRemote ?? true);
  const dialogs: GitDialogViews = {
    conflictResolver: (
      <ConflictResolverDialog
        open={resolverOpen}
        fileStates={resolverState.fileStates}
        committing={resolverState.committing}
        error={resolverState.error}
        onResolve={(file, strategy) => void resolver.resolveFile(file, strategy)}
        onOpenInEditor={(file) => void resolver.openInEditor(file)}
        onCommit={() => void resolver.commitResolution()}
        onClose={closeResolver}
        t={t}
      />
    ),
    commit: (
      <CommitDialog
        open={commitState.showCommitDialog}
        mode={commitState.commitMode}
        suggestedMessage={commitState.suggestedMessage}
        fileCount={commitState.fileCount}
        error={commitState.dialogError}
        onCommit={(message) => void commitFlow.handleCommitPush(message)}
        onClose={() => commitFlow.closeCommitDialog()}
        t={t}
      />
    ),
    addRemote: <AddRemoteDialog open={addRemoteOpen} onSubmit={submitRemote} onClose={() => setAddRemoteOpen(false)} t={t} />,
    gitInit: (
      <GitInitPrompt
        open={promptOpen}
        onNever={() => {
          ref.current.setGitSetupPreference('never');
          setForcedPrompt(false);
        }}
        onNotNow={() => {
          setDismissedVault(ref.current.vaultPath);
          setForcedPrompt(false);
        }}
        onInitialize={runInit}
        t={t}
      />
    ),
  };

  return {
    presence,
    isGitVault,
    hasRemote,
    syncStatus: sync.syncStatus,
    lastSyncTime: sync.lastSyncTime,
    conflictFiles: sync.conflictFiles,
    activeNoteConflicted: isConflictedPath(sync.conflictFiles, inputs.activeTabPath),
    remoteStatus: remote ?? sync.remoteStatus,
    commit,
    pull: () => engine.triggerSync(),
    pullAndPush: () => void engine.pullAndPush(),
    openConflictResolver: () => void openConflictResolver(),
    addRemote: () => void addRemote(),
    initializeGit,
    keepMine: (path) => void resolveFromBanner(path, 'ours'),
    keepTheirs: (path) => void resolveFromBanner(path, 'theirs'),
    repairVault: () => void repairVault(),
    restoreGuidance: (text) => void restoreGuidance(text),
    discardFile,
    restoreDeletedNote,
    openDeletedNote,
    openFromHistory,
    showWorkingDiff: (path) => raiseDiffRequest(path),
    showCommitDiff: raiseDiffRequest,
    recordActivity: () => timer.recordActivity(),
    pendingDiffRequest,
    onPendingDiffHandled,
    loadDiff,
    loadDiffAtCommit,
    loadGitHistory,
    dialogs,
    banner: <RenameBanner count={renames.length} onUpdate={() => void updateWikilinks()} onIgnore={ignoreRenames} t={t} />,
    commands: {
      onCommitPush: commit,
      onPull: () => engine.triggerSync(),
      onResolveConflicts: () => void openConflictResolver(),
      onAddRemote: () => emit('velto:add-remote-request'),
      onRestoreDeletedNote: restoreDeletedNote,
      onRepairVault: () => void repairVault(),
    },
  };
}
