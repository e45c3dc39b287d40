// The AI workspace in a window of its own: the same chats, fed with the main window's
// context, forwarding what it opens and what its agents change to the main window.
import { useCallback, useEffect, useMemo, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useAppSettings } from '../shell/appSettings';
import { emitTo, isLinuxNativeHost, isNativeHost, subscribe, windowOps, type ResizeDirection } from '../shell/backend';
import { useToast, Toast } from '../shell/toast';
import { aiFeaturesEnabled } from './agentCatalog';
import { useAgentStatuses, useAiAgentPreferences, useTelemetryConsent, useVaultGuidanceStatus } from './agentHooks';
import { AiWorkspace } from './AiWorkspace';
import type { StoredConversation } from './chatList';
import type { AiAgentFileCallbacks } from './conversation';
import { WORKSPACE_EVENTS } from './MainAiWorkspace';
import { DOCK_REQUESTED_EVENT } from './promptQueue';
import { aiSessionStore } from './sessionStore';
import { subscribeWindowContext, type WorkspaceWindowContext } from './workspaceContext';

const EDGE_PX = 18;
const NOT_A_RESIZE_START = 'button, a, input, textarea, select, [contenteditable="true"], [role="menu"], [role="listbox"], [role="dialog"]';

interface QueryContext {
  vaultPath: string | null;
  vaultPaths: string[];
  activeConversationId: string | null;
}

export function readWorkspaceQuery(search: string = window.location.search): QueryContext {
  const params = new URLSearchParams(search);
  const text = (v: string | null) => (v && v.trim() !== '' ? v : null);
  let vaultPaths: string[] = [];
  try {
    const parsed: unknown = JSON.parse(params.get('vaultPaths') ?? '[]');
    if (Array.isArray(parsed)) vaultPaths = parsed.filter((p): p is string => typeof p === 'string' && p.trim() !== '');
  } catch {
    vaultPaths = [];
  }
  const vaultPath = text(params.get('vault'));
  return { vaultPath, vaultPaths: vaultPaths.length > 0 ? vaultPaths : vaultPath ? [vaultPath] : [], activeConversationId: text(params.get('activeConversationId')) };
}

/** The resize direction of a press this close to the window's edges, if any. */
export function edgeDirection(x: number, y: number, width: number, height: number): ResizeDirection | null {
  const north = y < EDGE_PX;
  const south = y > height - EDGE_PX;
  const west = x < EDGE_PX;
  const east = x > width - EDGE_PX;
  if (north && west) return 'NorthWest';
  if (north && east) return 'NorthEast';
  if (south && west) return 'SouthWest';
  if (south && east) return 'SouthEast';
  if (north) return 'North';
  if (south) return 'South';
  if (west) return 'West';
  if (east) return 'East';
  return null;
}

const CURSORS: Record<ResizeDirection, string> = {
  North: 'ns-resize', South: 'ns-resize', East: 'ew-resize', West: 'ew-resize',
  NorthEast: 'nesw-resize', SouthWest: 'nesw-resize', NorthWest: 'nwse-resize', SouthEast: 'nwse-resize',
};

const toMain = (event: string, payload: unknown) => {
  if (!isNativeHost()) return;
  emitTo('main', event, payload).catch((error) => console.warn(`[ai] Failed to reach the main window (${event}):`, error));
};

export default function AiWorkspaceWindowApp() {
  const { t, settings, saveSettings } = useAppSettings();
  const { message, show } = useToast();
  useTelemetryConsent(settings);
  const statuses = useAgentStatuses();
  const prefs = useAiAgentPreferences(settings, statuses, saveSettings, show);
  const [query, setQuery] = useState<QueryContext>(() => readWorkspaceQuery());
  const [context, setContext] = useState<WorkspaceWindowContext | null>(null);
  const vaultPath = query.vaultPath ?? context?.vaultPath ?? null;
  const vaultPaths = query.vaultPaths.length > 0 ? query.vaultPaths : context?.vaultPaths ?? (vaultPath ? [vaultPath] : []);
  const enabled = aiFeaturesEnabled(settings);
  const guidance = useVaultGuidanceStatus(enabled ? vaultPath : null, vaultPath ?? '');

  // macOS draws this window with a transparent margin; the Linux one is a plain window.
  useEffect(() => {
    if (isLinuxNativeHost()) return undefined;
    document.documentElement.classList.add('ai-workspace-native-window');
    document.body.classList.add('ai-workspace-native-window');
    return () => {
      document.documentElement.classList.remove('ai-workspace-native-window');
      document.body.classList.remove('ai-workspace-native-window');
    };
  }, []);

  useEffect(() => subscribeWindowContext(setContext), []);
  useEffect(() => subscribe<Partial<QueryContext>>(WORKSPACE_EVENTS.contextUpdated, (payload) => {
    if (!payload || typeof payload !== 'object') return;
    setQuery((q) => ({
      vaultPath: typeof payload.vaultPath === 'string' ? payload.vaultPath : q.vaultPath,
      vaultPaths: Array.isArray(payload.vaultPaths) ? payload.vaultPaths.filter((p): p is string => typeof p === 'string') : q.vaultPaths,
      activeConversationId: typeof payload.activeConversationId === 'string' ? payload.activeConversationId : q.activeConversationId,
    }));
  }), []);

  const fileCallbacks = useMemo<AiAgentFileCallbacks>(() => ({
    onFileCreated: (path) => toMain(WORKSPACE_EVENTS.fileCreated, path),
    onFileModified: (path) => toMain(WORKSPACE_EVENTS.fileModified, path),
    onVaultChanged: () => toMain(WORKSPACE_EVENTS.vaultChanged, null),
  }), []);

  const closeWindow = useCallback(() => {
    aiSessionStore().flush();
    if (!isNativeHost()) return;
    windowOps.destroy().catch((error) => console.warn('[ai] Failed to close workspace window:', error));
  }, []);

  const dock = useCallback(() => {
    aiSessionStore().flush();
    if (!isNativeHost()) return;
    emitTo('main', DOCK_REQUESTED_EVENT, null)
      .then(() => windowOps.destroy())
      .catch((error) => console.warn('[ai] Failed to dock workspace window:', error));
  }, []);

  const saveConversations = useCallback((list: StoredConversation[]) => {
    saveSettings({ ai_workspace_conversations: list }).catch((error) => console.warn('[ai] Failed to save the chat list:', error));
  }, [saveSettings]);

  // Near the edges a press resizes the window; the chat header moves it.
  const onMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (!isNativeHost() || event.button !== 0) return;
    const target = event.target as HTMLElement;
    if (target.closest(NOT_A_RESIZE_START)) return;
    const direction = edgeDirection(event.clientX, event.clientY, window.innerWidth, window.innerHeight);
    if (direction) {
      event.preventDefault();
      windowOps.startResizeDragging(direction).catch(() => undefined);
    } else if (target.closest('[data-window-drag-region]')) {
      event.preventDefault();
      windowOps.startDragging().catch(() => undefined);
    }
  };
  const onMouseMove = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (!isNativeHost()) return;
    const direction = edgeDirection(event.clientX, event.clientY, window.innerWidth, window.innerHeight);
    event.currentTarget.style.cursor = direction ? CURSORS[direction] : '';
  };

  const panelContext = useMemo(() => ({
    activeEntry: context?.activeEntry ?? null,
    activeNoteContent: context?.activeNoteContent ?? null,
    entries: context?.entries ?? [],
    openTabs: context?.openTabs ?? [],
    noteList: context?.noteList ?? [],
    noteListFilter: context?.noteListFilter ?? null,
  }), [context]);

  return (
    <div className="app-shell ai-workspace-window" data-testid="ai-workspace-app" onMouseDown={onMouseDown} onMouseMove={onMouseMove}>
      {settings === null || !enabled ? null : (
        <AiWorkspace
          mode="window"
          t={t}
          agentStatuses={statuses}
          targets={prefs.targets}
          storedConversations={settings.ai_workspace_conversations}
          settingsLoaded
          defaultTarget={prefs.defaultAiTarget}
          initialActiveConversationId={query.activeConversationId ?? context?.activeConversationId ?? null}
          context={panelContext}
          vaultPath={vaultPath}
          vaultPaths={vaultPaths}
          guidance={guidance.status}
          fileCallbacks={fileCallbacks}
          onClose={closeWindow}
          onConversationSettingsChange={saveConversations}
          onDock={dock}
          onOpenNote={(target) => toMain(WORKSPACE_EVENTS.openNote, target)}
          onUnsupportedAiPaste={show}
        />
      )}
      <Toast message={message} />
    </div>
  );
}
