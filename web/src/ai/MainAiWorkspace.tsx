// The main window's side of the AI features: the side workspace and its floating button,
// the workspace window (opening it, feeding it, and what it asks of the main window), the
// MCP set-up dialog, and what agents changed in the vault. The side workspace is drawn by
// the editor pane as its right-hand AI panel; the button and the dialog float over the window.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { Sparkles } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import type { Settings } from '../shell/appSettings';
import { createWebviewWindow, emitTo, errorText, invokeCommand, isLinuxNativeHost, isNativeHost, subscribe } from '../shell/backend';
import { captureEvent } from '../shell/telemetry';
import { aiFeaturesEnabled, guidanceFingerprint, isAgentInstalled } from './agentCatalog';
import { useAgentStatuses, useAiAgentPreferences, useTelemetryConsent, useVaultGuidanceStatus, type AiAgentPreferences } from './agentHooks';
import type { AgentStatusMap, VaultGuidanceStatus } from './agentCatalog';
import type { NoteListFilter, NoteListItem } from './aiContext';
import type { AiPanelContext } from './AiPanel';
import { AgentIcon, AiWorkspace } from './AiWorkspace';
import type { StoredConversation } from './chatList';
import type { AiAgentFileCallbacks } from './conversation';
import { McpSetupDialog } from './McpSetupDialog';
import { useMcpSetup, type McpSetup } from './mcpSetup';
import { DOCK_REQUESTED_EVENT } from './promptQueue';
import { on } from '../shell/events';
import { createContextPublisher } from './workspaceContext';
import type { CommandHandlerSlots } from '../shell/commands/registry';
import type { MainDialogViews } from '../shell/dialogs';

export const WORKSPACE_WINDOW_LABEL = 'ai-workspace';
export const WORKSPACE_EVENTS = {
  openNote: 'velto:ai-workspace-open-note-requested',
  fileCreated: 'velto:ai-workspace-file-created',
  fileModified: 'velto:ai-workspace-file-modified',
  vaultChanged: 'velto:ai-workspace-vault-changed',
  dock: DOCK_REQUESTED_EVENT,
  contextUpdated: 'ai-workspace-context-updated',
} as const;

export interface NoteTextSource {
  current(): string | null;
  subscribe(listener: () => void): () => void;
}

/** Hands `children` the context with the open note's latest text, drawn again when the text changes. */
function WithNoteText({ source, context, children }: { source: NoteTextSource; context: AiPanelContext; children: (context: AiPanelContext) => ReactNode }): ReactNode {
  const activeNoteContent = useSyncExternalStore(source.subscribe, source.current, source.current);
  const withText = useMemo(() => ({ ...context, activeNoteContent }), [context, activeNoteContent]);
  return children(withText);
}

export interface MainAiWorkspaceProps {
  t: Translator;
  settings: Settings | null;
  saveSettings(patch: Settings): Promise<void>;
  showToast(text: string): void;
  vaultPath: string | null;
  entries: readonly VaultEntry[];
  activeEntry: VaultEntry | null;
  /** The open note's latest text; it changes while the user types, without the window being drawn again. */
  activeNoteText: NoteTextSource;
  openTabs: readonly VaultEntry[];
  noteList: readonly NoteListItem[];
  noteListFilter: NoteListFilter | null;
  /** Opens a note named by a path or a wikilink target, reloading once when it is new. */
  openNote(target: string): Promise<void> | void;
  /** The workspace's "AI settings" control: the settings panel at its AI section. */
  openAiSettings(): void;
  refreshAfterVaultChange(paths: readonly string[]): Promise<void>;
  reloadVault(): Promise<unknown>;
}

export function workspaceWindowAddress(vaultPath: string | null, activeConversationId: string | null): string {
  const query = new URLSearchParams({ window: 'ai-workspace' });
  if (vaultPath) {
    query.set('vault', vaultPath);
    query.set('vaultPaths', JSON.stringify([vaultPath]));
  }
  if (activeConversationId) query.set('activeConversationId', activeConversationId);
  return `/?${query}`;
}

export interface MainAiWorkspace {
  /** The side workspace is shown (AI features on and opened). */
  open: boolean;
  toggle(): void;
  /** The side workspace, for the editor pane's right-hand slot; null while closed. */
  surface: ReactNode;
  /** The floating button. */
  overlay: ReactNode;
  /** The external AI tools set-up, drawn by the window's dialog host. */
  dialogs: Pick<MainDialogViews, 'mcpSetup'>;
  /** What the status bar, the settings and the first-run screens show of the agents. */
  statuses: AgentStatusMap;
  prefs: AiAgentPreferences;
  guidance: VaultGuidanceStatus;
  restoreGuidance(): void;
  openWorkspace(): void;
  mcp: McpSetup;
  mcpDialogOpen: boolean;
  openMcpSetup(): void;
  /** The window's AI commands, joined into its command handlers (the one route for each). */
  commands: Pick<CommandHandlerSlots, 'onToggleAIChat' | 'onInstallMcp'>;
}

export function useMainAiWorkspace(props: MainAiWorkspaceProps): MainAiWorkspace {
  const { t, settings, saveSettings, showToast, vaultPath, entries } = props;
  useTelemetryConsent(settings);
  const statuses = useAgentStatuses();
  const prefs = useAiAgentPreferences(settings, statuses, saveSettings, showToast);
  const fingerprint = useMemo(() => guidanceFingerprint(entries), [entries]);
  const guidance = useVaultGuidanceStatus(vaultPath, fingerprint);
  const enabled = aiFeaturesEnabled(settings);
  const [open, setOpen] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [mcpOpen, setMcpOpen] = useState(false);
  const activeConversation = useRef<string | null>(null);
  const mcp = useMcpSetup(vaultPath, showToast, t);

  useEffect(() => {
    if (!enabled) setOpen(false);
  }, [enabled]);

  const latest = useRef(props);
  latest.current = props;
  const openNote = useCallback((target: string) => void latest.current.openNote(target), []);
  const toggle = useCallback(() => setOpen((o) => !o && aiFeaturesEnabled(latest.current.settings)), []);

  // What an agent changed: a new note is opened once the list knows it.
  const vaultRelative = useCallback((path: string) => (vaultPath ? `${vaultPath.replace(/\/+$/, '')}/${path}` : path), [vaultPath]);
  const onFileCreated = useCallback((path: string) => {
    void latest.current.reloadVault().then(() => latest.current.openNote(vaultRelative(path)));
  }, [vaultRelative]);
  const onFileModified = useCallback((path: string) => void latest.current.refreshAfterVaultChange([vaultRelative(path)]), [vaultRelative]);
  const onVaultChanged = useCallback(() => void latest.current.refreshAfterVaultChange([]), []);
  const fileCallbacks = useMemo<AiAgentFileCallbacks>(() => ({ onFileCreated, onFileModified, onVaultChanged }), [onFileCreated, onFileModified, onVaultChanged]);

  useEffect(() => {
    const onOpen = () => {
      if (!aiFeaturesEnabled(latest.current.settings)) return;
      captureEvent('ai_workspace_open', { source: 'event' });
      setOpen(true);
    };
    const onDock = () => {
      captureEvent('ai_workspace_docked', { source: 'window' });
      setOpen(true);
    };
    const unsubscribe = [
      on('velto:open-ai-chat', onOpen),
      subscribe<string>(WORKSPACE_EVENTS.openNote, (target) => typeof target === 'string' && openNote(target)),
      subscribe<string>(WORKSPACE_EVENTS.fileCreated, (path) => typeof path === 'string' && onFileCreated(path)),
      subscribe<string>(WORKSPACE_EVENTS.fileModified, (path) => typeof path === 'string' && onFileModified(path)),
      subscribe(WORKSPACE_EVENTS.vaultChanged, onVaultChanged),
      subscribe(WORKSPACE_EVENTS.dock, onDock),
    ];
    return () => {
      unsubscribe.forEach((u) => u());
    };
  }, [openNote, onFileCreated, onFileModified, onVaultChanged]);

  // The workspace window reads what the main window shows.
  const publisher = useRef<ReturnType<typeof createContextPublisher> | null>(null);
  useEffect(() => {
    const created = createContextPublisher();
    publisher.current = created;
    return () => {
      created.dispose();
      publisher.current = null;
    };
  }, []);
  const { activeEntry, activeNoteText, openTabs, noteList, noteListFilter } = props;
  useEffect(() => {
    let published: string | null | undefined;
    const publish = () => {
      const activeNoteContent = activeNoteText.current();
      if (activeNoteContent === published) return;
      published = activeNoteContent;
      publisher.current?.publish({
        activeConversationId: activeConversation.current,
        activeEntry,
        activeNoteContent,
        entries: entries as VaultEntry[],
        noteList: noteList as NoteListItem[],
        noteListFilter,
        openTabs: openTabs as VaultEntry[],
        vaultPath,
        vaultPaths: vaultPath ? [vaultPath] : [],
      });
    };
    publish();
    return activeNoteText.subscribe(publish);
  }, [activeEntry, activeNoteText, entries, noteList, noteListFilter, openTabs, vaultPath]);

  const popOut = useCallback(async () => {
    const chatId = activeConversation.current;
    const url = workspaceWindowAddress(vaultPath, chatId);
    setOpen(false);
    if (!isNativeHost()) {
      window.open(url, WORKSPACE_WINDOW_LABEL);
      return;
    }
    try {
      await createWebviewWindow({
        label: WORKSPACE_WINDOW_LABEL, url, title: t('ai.workspace.title'), width: 920, height: 720, resizable: true,
        titleBarStyle: 'overlay', hiddenTitle: true, decorations: !isLinuxNativeHost(),
      });
    } catch {
      // Already open: it switches to this chat and vault instead.
      await emitTo(WORKSPACE_WINDOW_LABEL, WORKSPACE_EVENTS.contextUpdated, { activeConversationId: chatId, vaultPath, vaultPaths: vaultPath ? [vaultPath] : [] })
        .catch((error) => console.warn('[ai] Failed to reach the workspace window:', error));
    }
  }, [vaultPath, t]);

  const restoreGuidance = useCallback(() => {
    if (!vaultPath) return;
    invokeCommand('restore_vault_ai_guidance', { vaultPath }).then(() => guidance.refresh(), (error) => showToast(errorText(error)));
  }, [vaultPath, guidance, showToast]);

  const saveConversations = useCallback((list: StoredConversation[]) => {
    saveSettings({ ai_workspace_conversations: list }).catch((error) => console.warn('[ai] Failed to save the chat list:', error));
  }, [saveSettings]);

  const context = useMemo<AiPanelContext>(() => ({ activeEntry, activeNoteContent: null, entries, openTabs, noteList, noteListFilter }), [activeEntry, entries, openTabs, noteList, noteListFilter]);
  const defaultAgentInstalled = prefs.defaultAiTarget.kind === 'agent' && isAgentInstalled(statuses, prefs.defaultAiTarget.agent);

  const shown = open && enabled;
  const surface = shown ? (
    <WithNoteText source={activeNoteText} context={context}>{(withText) => (
    <AiWorkspace
      mode="side"
      t={t}
      agentStatuses={statuses}
      targets={prefs.targets}
      storedConversations={settings?.ai_workspace_conversations}
      settingsLoaded={settings !== null}
      defaultTarget={prefs.defaultAiTarget}
      initialActiveConversationId={activeConversation.current}
      context={withText}
      vaultPath={vaultPath}
      vaultPaths={vaultPath ? [vaultPath] : []}
      guidance={guidance.status}
      fileCallbacks={fileCallbacks}
      expanded={expanded}
      onToggleExpanded={() => setExpanded((e) => !e)}
      onActiveConversationChange={(id) => { activeConversation.current = id; }}
      onClose={() => setOpen(false)}
      onConversationSettingsChange={saveConversations}
      onPopOut={() => void popOut()}
      onOpenNote={openNote}
      onRestoreVaultAiGuidance={restoreGuidance}
      onUnsupportedAiPaste={showToast}
      onOpenAiSettings={() => latest.current.openAiSettings()}
    />
    )}</WithNoteText>
  ) : null;
  const overlay = enabled && !open ? (
    <button
      type="button"
      className="ai-workspace-button"
      id="ai-workspace-floating-button"
      data-testid="ai-workspace-floating-button"
      aria-label={t('editor.toolbar.openAi')}
      title={t('editor.toolbar.openAi')}
      onClick={() => {
        captureEvent('ai_workspace_open', { source: 'status_bar' });
        setOpen(true);
      }}
    >
      {defaultAgentInstalled && prefs.defaultAiTarget.kind === 'agent' ? <AgentIcon agent={prefs.defaultAiTarget.agent} size={24} /> : <Sparkles size={20} aria-hidden />}
    </button>
  ) : null;
  const dialogs = { mcpSetup: <McpSetupDialog open={mcpOpen} setup={mcp} t={t} onClose={() => setMcpOpen(false)} /> };
  const openWorkspace = useCallback(() => {
    if (!aiFeaturesEnabled(latest.current.settings)) return;
    captureEvent('ai_workspace_open', { source: 'status_bar' });
    setOpen(true);
  }, []);
  const openMcpSetup = useCallback(() => setMcpOpen(true), []);
  return {
    open: shown, toggle, surface, overlay, dialogs, statuses, prefs, guidance: guidance.status, restoreGuidance, openWorkspace, mcp, mcpDialogOpen: mcpOpen, openMcpSetup,
    commands: { onToggleAIChat: enabled ? toggle : null, onInstallMcp: openMcpSetup },
  };
}
