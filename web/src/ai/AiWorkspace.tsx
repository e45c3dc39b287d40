// The user's AI chats: one tab per chat in the main window's side panel (or a list in the
// workspace window), each with its own target, permission mode, conversation and status.
// Every chat stays mounted, so a hidden chat keeps running and reports its status.
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { DropdownMenu } from 'radix-ui';
import { Archive, ArchiveRestore, Bot, Check, ChevronDown, ExternalLink, Maximize2, Minimize2, PanelLeftClose, PanelLeftOpen, PanelRightClose, Plus, Settings2, X } from 'lucide-react';
import { DndContext, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, horizontalListSortingStrategy, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import type { Translator } from '../i18n/translate';
import { captureEvent } from '../shell/telemetry';
import { isNativeHost } from '../shell/backend';
import { getVaultUiConfig, subscribeVaultUiConfig, updateVaultUiConfig } from '../inspector/vaultUiConfig';
import {
  agentEntry, guidanceNeedsAttention, guidanceSummary, isAgentInstalled, isLocalModelTarget,
  type AgentReadiness, type AgentStatusMap, type AiTarget, type VaultGuidanceStatus,
} from './agentCatalog';
import { targetReadiness } from './agentHooks';
import { normalizePermissionMode, type AiAgentPermissionMode } from './aiContext';
import { AiPanel, contextPromptOf, type AiPanelContext } from './AiPanel';
import {
  activeChatOf, addChat, archiveChat, canArchive, closeChat, fallbackTargetId, followDefaultTarget, forkChat,
  loadChatList, markActivity, renameChat, reorderChats, restoreChat, setChatTarget, storedChatList,
  type AiConversation, type ChatList, type StoredConversation,
} from './chatList';
import { generateChatTitle } from './chatTitles';
import { isRunActive, type AiAgentFileCallbacks, type AiRunStatus } from './conversation';
import { takeQueuedAiPrompt, type QueuedAiPrompt } from './promptQueue';
import { on } from '../shell/events';
import { aiSessionStore, forkedSession } from './sessionStore';
import { useAiAgentController } from './useAiAgentController';
import './aiWorkspace.css';

export type AiWorkspaceMode = 'side' | 'window';

export interface AiWorkspaceProps {
  mode: AiWorkspaceMode;
  t: Translator;
  agentStatuses: AgentStatusMap;
  targets: readonly AiTarget[];
  storedConversations: unknown;
  settingsLoaded: boolean;
  defaultTarget: AiTarget;
  initialActiveConversationId?: string | null;
  context: AiPanelContext;
  vaultPath: string | null;
  vaultPaths: readonly string[];
  guidance: VaultGuidanceStatus;
  fileCallbacks: AiAgentFileCallbacks;
  expanded?: boolean;
  onToggleExpanded?: () => void;
  onActiveConversationChange?: (id: string) => void;
  onClose(): void;
  onConversationSettingsChange(list: StoredConversation[]): void;
  onDock?: () => void;
  onPopOut?: () => void;
  onOpenAiSettings?: () => void;
  onOpenNote(target: string): void;
  onRestoreVaultAiGuidance?: () => void;
  onUnsupportedAiPaste(message: string): void;
}

// Each chat asks for one generated title per first exchange, once per page.
const titledMessages = new Set<string>();

// ---- pickers ----------------------------------------------------------------------------

function AgentIcon({ agent, size = 16, title }: { agent: string; size?: number; title?: string }) {
  const entry = agentEntry(agent);
  return (
    <img
      src={entry.icon}
      width={size}
      height={size}
      draggable={false}
      className="ai-agent-icon"
      style={{ width: size, height: size, borderRadius: 5, objectFit: 'contain' }}
      alt={title ? entry.label : ''}
      aria-hidden={title ? undefined : true}
      title={title ? entry.label : undefined}
    />
  );
}
export { AgentIcon };

function TargetPicker({ t, target, targets, statuses, disabled, onChange }: {
  t: Translator; target: AiTarget | undefined; targets: readonly AiTarget[]; statuses: AgentStatusMap; disabled: boolean; onChange(id: string): void;
}) {
  // Browser mode has no agent programs, yet its agent chats run (on canned replies).
  const agents = targets.filter((x) => x.kind === 'agent' && (!isNativeHost() || isAgentInstalled(statuses, x.agent)));
  const localModels = targets.filter((x) => x.kind === 'api_model' && isLocalModelTarget(x));
  const apiModels = targets.filter((x) => x.kind === 'api_model' && !isLocalModelTarget(x));
  const groups = [
    { key: 'agents', label: t('ai.workspace.targetLocalAgents'), items: agents },
    { key: 'local', label: t('ai.workspace.targetLocalModels'), items: localModels },
    { key: 'api', label: t('ai.workspace.targetApiModels'), items: apiModels },
  ].filter((g) => g.items.length > 0);
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild disabled={disabled || !target}>
        <button type="button" className="ai-picker" aria-label={t('ai.workspace.targetLabel')} data-testid="ai-target-picker">
          {target?.kind === 'agent' ? <AgentIcon agent={target.agent} size={14} /> : null}
          <span>{target?.shortLabel ?? ''}</span>
          <ChevronDown size={12} aria-hidden />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="ai-menu" sideOffset={4} align="start">
          {groups.length === 0 ? <DropdownMenu.Item className="ai-menu__item" disabled>{t('ai.workspace.noTargets')}</DropdownMenu.Item> : null}
          {groups.map((group, index) => (
            <DropdownMenu.Group key={group.key}>
              {index > 0 ? <DropdownMenu.Separator className="ai-menu__separator" /> : null}
              <DropdownMenu.Label className="ai-menu__label">{group.label}</DropdownMenu.Label>
              {group.items.map((item) => (
                <DropdownMenu.Item key={item.id} className="ai-menu__item" onSelect={() => onChange(item.id)} data-testid="ai-target-option" data-target-id={item.id}>
                  {item.kind === 'agent' ? <AgentIcon agent={item.agent} size={14} /> : <Bot size={14} aria-hidden />}
                  <span>{item.label}</span>
                  {item.id === target?.id ? <Check size={12} aria-hidden /> : null}
                </DropdownMenu.Item>
              ))}
            </DropdownMenu.Group>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function PermissionPicker({ t, target, mode, disabled, fixed, onChange }: {
  t: Translator; target: AiTarget | undefined; mode: AiAgentPermissionMode; disabled: boolean; fixed: boolean; onChange(mode: AiAgentPermissionMode): void;
}) {
  if (target?.kind === 'api_model') {
    return <button type="button" className="ai-picker" disabled>{t('ai.panel.mode.chat')}</button>;
  }
  const label = mode === 'power_user' ? t('ai.permission.powerUser.control') : t('ai.permission.safe.control');
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild disabled={disabled || fixed}>
        <button type="button" className="ai-picker" aria-label={t('ai.workspace.permissionMode')} data-testid="ai-permission-picker" data-mode={mode}>
          <span>{label}</span>
          <ChevronDown size={12} aria-hidden />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="ai-menu" sideOffset={4} align="start">
          {(['safe', 'power_user'] as const).map((value) => (
            <DropdownMenu.Item key={value} className="ai-menu__item" onSelect={() => onChange(value)} data-testid="ai-permission-option" data-mode={value}>
              <span>{value === 'power_user' ? t('ai.permission.powerUser.control') : t('ai.permission.safe.control')}</span>
              {value === mode ? <Check size={12} aria-hidden /> : null}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

// ---- one chat ---------------------------------------------------------------------------

interface ChatViewProps {
  chat: AiConversation;
  visible: boolean;
  t: Translator;
  target: AiTarget;
  targets: readonly AiTarget[];
  statuses: AgentStatusMap;
  context: AiPanelContext;
  vaultPath: string | null;
  vaultPaths: readonly string[];
  fileCallbacks: AiAgentFileCallbacks;
  queued: QueuedAiPrompt | null;
  onQueuedTaken(chatId: string): void;
  onStatus(chatId: string, status: AiRunStatus): void;
  onSent(chatId: string): void;
  onTitle(chatId: string, title: string): void;
  onTarget(chatId: string, targetId: string): void;
  onFork(chatId: string, messageId: string): void;
  onOpenNote(target: string): void;
  onOpenAiSettings?: () => void;
  onUnsupportedAiPaste(message: string): void;
  onClose(): void;
  onScrollStateChange(scrolled: boolean): void;
}

const ChatView = memo(function ChatView(props: ChatViewProps) {
  const { chat, visible, t, target, context, queued } = props;
  const store = aiSessionStore();
  const fixedMode = useSyncExternalStore((l) => store.subscribe(l), () => store.get(chat.id).permissionMode);
  const vaultMode = useSyncExternalStore(subscribeVaultUiConfig, () => getVaultUiConfig().ai_agent_permission_mode);
  const permissionMode = normalizePermissionMode(fixedMode ?? vaultMode);
  const readiness: AgentReadiness = targetReadiness(target, props.statuses);
  const agent = target.kind === 'agent' ? target.agent : 'claude_code';
  const [composerText, setComposerText] = useState('');
  // The context a run is sent with: what this chat last showed while visible (a run started
  // just before its chat was hidden keeps it; a chat never shown has none), built only when
  // a run asks for it.
  const shown = useRef<{ context: AiPanelContext; composerText: string } | null>(null);
  if (visible) shown.current = { context, composerText };
  const contextPrompt = useCallback(() => (shown.current ? contextPromptOf(shown.current.context, shown.current.composerText) : null), []);
  const controller = useAiAgentController(props.vaultPath, props.vaultPaths, contextPrompt, props.fileCallbacks, {
    agent, target, agentReady: readiness === 'ready', permissionMode, sessionId: chat.id,
  });
  const active = isRunActive(controller.status);

  const { onStatus } = props;
  useEffect(() => onStatus(chat.id, controller.status), [onStatus, chat.id, controller.status]);

  // A queued prompt: into the composer, then sent as soon as the chat can take it.
  const remembered = useRef<QueuedAiPrompt | null>(null);
  const { onQueuedTaken } = props;
  useEffect(() => {
    if (!queued) return;
    remembered.current = queued;
    setComposerText(queued.text);
    onQueuedTaken(chat.id);
  }, [queued, chat.id, onQueuedTaken]);
  useEffect(() => {
    const prompt = remembered.current;
    if (!prompt || composerText !== prompt.text || active) return;
    remembered.current = null;
    props.onSent(chat.id);
    void controller.sendMessage(prompt.text, prompt.references);
    setComposerText('');
  }, [composerText, active, controller, chat.id, props]);

  // The first finished exchange names a chat that still has its default title.
  const { onTitle } = props;
  const firstExchange = controller.messages.find((m) => m.localMarker === undefined && !m.isStreaming && m.userMessage.trim() !== '' && (m.response ?? '').trim() !== '');
  useEffect(() => {
    if (!chat.usesDefaultTitle || !firstExchange) return;
    const key = `${chat.id}:${firstExchange.id}`;
    if (titledMessages.has(key)) return;
    titledMessages.add(key);
    void generateChatTitle({ prompt: firstExchange.userMessage, answer: firstExchange.response ?? '', target, ready: readiness === 'ready', vaultPath: props.vaultPath })
      .then((title) => {
        if (!title) return;
        captureEvent('ai_workspace_chat_titled', { source: 'generated' });
        onTitle(chat.id, title);
      });
  }, [chat.id, chat.usesDefaultTitle, firstExchange, target, readiness, props.vaultPath, onTitle]);

  const { addLocalMarker } = controller;
  const changeMode = useCallback((next: AiAgentPermissionMode) => {
    const mode = normalizePermissionMode(next);
    if (active || mode === permissionMode || fixedMode) return;
    updateVaultUiConfig('ai_agent_permission_mode', mode);
    captureEvent('ai_agent_permission_mode_changed', { agent, permission_mode: mode });
    addLocalMarker(t('ai.permission.changed', { label: mode === 'power_user' ? t('ai.permission.powerUser.short') : t('ai.permission.safe.short') }));
  }, [active, permissionMode, fixedMode, agent, addLocalMarker, t]);

  // Made again only when what it shows changes: a streamed event re-renders the panel, not
  // its pickers.
  const { onTarget, onOpenAiSettings, targets, statuses } = props;
  const fixed = Boolean(fixedMode);
  const controls: ReactNode = useMemo(() => (
    <>
      <TargetPicker t={t} target={target} targets={targets} statuses={statuses} disabled={active} onChange={(id) => onTarget(chat.id, id)} />
      <PermissionPicker t={t} target={target} mode={permissionMode} disabled={active} fixed={fixed} onChange={changeMode} />
      {onOpenAiSettings ? (
        <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.settings')} title={t('ai.workspace.settings')} onClick={onOpenAiSettings}>
          <Settings2 size={14} aria-hidden />
        </button>
      ) : null}
    </>
  ), [t, target, targets, statuses, active, onTarget, chat.id, permissionMode, fixed, changeMode, onOpenAiSettings]);

  const { onFork } = props;
  const forkMessage = useCallback((messageId: string) => onFork(chat.id, messageId), [onFork, chat.id]);

  // A hidden chat keeps its run and its draft here, and draws nothing: with many chats, every
  // one's list, composer and pickers would be built and laid out for no one.
  return (
    <div className="ai-workspace__chat" hidden={!visible} data-chat-id={chat.id} data-testid="ai-workspace-chat">
      {visible ? <AiPanel
        controller={controller}
        t={t}
        context={context}
        composerText={composerText}
        onComposerTextChange={setComposerText}
        targetLabel={target.label}
        readiness={readiness}
        visible={visible}
        composerControls={controls}
        onClose={props.onClose}
        onOpenNote={props.onOpenNote}
        onUnsupportedAiPaste={props.onUnsupportedAiPaste}
        onForkMessage={forkMessage}
        onSendPrompt={() => props.onSent(chat.id)}
        onScrollStateChange={props.onScrollStateChange}
      /> : null}
    </div>
  );
});

// ---- tabs and list rows -------------------------------------------------------------------

function RenameField({ initial, onDone }: { initial: string; onDone(title: string | null): void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const finish = (title: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(title);
  };
  return (
    <input
      className="ai-rename"
      autoFocus
      spellCheck={false}
      value={value}
      data-testid="ai-chat-rename"
      aria-label={initial}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => finish(value.trim() === '' ? null : value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(value.trim() === '' ? null : value);
        else if (e.key === 'Escape') finish(null);
        e.stopPropagation();
      }}
    />
  );
}

function SortableChat({ chat, children, vertical }: { chat: AiConversation; children: (handle: Record<string, unknown>) => ReactNode; vertical: boolean }) {
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: chat.id });
  const style = { transform: CSS.Translate.toString(transform && (vertical ? { ...transform, x: 0 } : { ...transform, y: 0 })), transition };
  return <div ref={setNodeRef} style={style} className="ai-sortable">{children({ ...attributes, ...listeners })}</div>;
}

// ---- the workspace --------------------------------------------------------------------------

const SIDE_WIDTH_KEY = 'velto:ai-workspace-side-width';
const MIN_SIDE_WIDTH = 320;

function clampSideWidth(width: number): number {
  const max = Math.max(460, (typeof window !== 'undefined' ? window.innerWidth : 1200) - 32);
  return Math.min(Math.max(width, MIN_SIDE_WIDTH), max);
}

function readSideWidth(): number {
  try {
    const value = Number(window.localStorage.getItem(SIDE_WIDTH_KEY));
    return Number.isFinite(value) && value > 0 ? clampSideWidth(value) : MIN_SIDE_WIDTH;
  } catch {
    return MIN_SIDE_WIDTH;
  }
}

function AiWorkspaceView(props: AiWorkspaceProps) {
  const { mode, t, targets, defaultTarget, agentStatuses, settingsLoaded } = props;
  const store = aiSessionStore();
  const fallbackTarget = fallbackTargetId(defaultTarget, targets, agentStatuses);
  const [list, setList] = useState<ChatList | null>(null);
  const [showArchived, setShowArchived] = useState(false);
  const [statuses, setStatuses] = useState<Record<string, AiRunStatus>>({});
  const [renaming, setRenaming] = useState<string | null>(null);
  const [queued, setQueued] = useState<Record<string, QueuedAiPrompt>>({});
  const [scrolled, setScrolled] = useState(false);
  const [sideWidth, setSideWidth] = useState(readSideWidth);
  const [listOpen, setListOpen] = useState(false);

  // The stored list once the settings are known; afterwards this window's list leads.
  useEffect(() => {
    if (!settingsLoaded || list) return;
    const chats = loadChatList(props.storedConversations, t, fallbackTarget);
    const initial = props.initialActiveConversationId;
    setList({ chats, activeId: chats.find((c) => c.id === initial && !c.archived)?.id ?? chats.find((c) => !c.archived)?.id ?? chats[0].id });
  }, [settingsLoaded, list, props.storedConversations, props.initialActiveConversationId, t, fallbackTarget]);

  // The main window may point an open workspace window at another chat.
  const requestedChat = props.initialActiveConversationId;
  useEffect(() => {
    if (!requestedChat) return;
    setList((current) => (current && current.chats.some((c) => c.id === requestedChat) ? { ...current, activeId: requestedChat } : current));
  }, [requestedChat]);

  // A change of the default target reaches every chat that follows it.
  useEffect(() => {
    setList((current) => (current ? { ...current, chats: followDefaultTarget(current.chats, defaultTarget.id) } : current));
  }, [defaultTarget.id]);

  const lastStored = useRef<string | null>(null);
  const { onConversationSettingsChange } = props;
  useEffect(() => {
    if (!list) return;
    const stored = storedChatList(list.chats);
    const text = JSON.stringify(stored);
    if (lastStored.current === null) {
      lastStored.current = text;
      return;
    }
    if (text === lastStored.current) return;
    lastStored.current = text;
    onConversationSettingsChange(stored);
  }, [list, onConversationSettingsChange]);

  const activeChat = list ? activeChatOf(list.chats, list.activeId, showArchived) : undefined;
  const activeId = activeChat?.id ?? null;
  const { onActiveConversationChange } = props;
  useEffect(() => {
    if (activeId) onActiveConversationChange?.(activeId);
  }, [activeId, onActiveConversationChange]);

  const update = useCallback((change: (list: ChatList) => ChatList) => setList((current) => (current ? change(current) : current)), []);

  const newChat = useCallback(() => {
    setShowArchived(false);
    update((l) => addChat(l, t, fallbackTarget));
  }, [update, t, fallbackTarget]);

  useEffect(() => on('velto:new-ai-chat', newChat), [newChat]);

  // A queued prompt never replaces a conversation: it takes the active chat only while that
  // chat is empty, else a new chat of its own.
  const listRef = useRef(list);
  listRef.current = list;
  const takeQueue = useCallback(() => {
    const current = listRef.current;
    if (!current) return;
    const prompt = takeQueuedAiPrompt();
    if (!prompt) return;
    const visibleChat = activeChatOf(current.chats, current.activeId, false);
    const empty = visibleChat && store.get(visibleChat.id).messages.length === 0 && !isRunActive(store.get(visibleChat.id).status);
    let chatId: string;
    if (visibleChat && empty && !visibleChat.archived) {
      chatId = visibleChat.id;
      setList({ ...current, activeId: chatId });
    } else {
      const next = addChat(current, t, fallbackTarget);
      chatId = next.activeId;
      setList(next);
    }
    setShowArchived(false);
    if (prompt.permissionMode) store.set(chatId, { ...store.get(chatId), permissionMode: prompt.permissionMode });
    setQueued((q) => ({ ...q, [chatId]: prompt }));
  }, [store, t, fallbackTarget]);

  useEffect(() => {
    if (!list) return undefined;
    takeQueue();
    return on('velto:ai-prompt-queued', takeQueue);
  }, [Boolean(list), takeQueue]); // eslint-disable-line react-hooks/exhaustive-deps

  const onQueuedTaken = useCallback((chatId: string) => setQueued((q) => {
    const rest = { ...q };
    delete rest[chatId];
    return rest;
  }), []);
  const onStatus = useCallback((chatId: string, status: AiRunStatus) => setStatuses((s) => (s[chatId] === status ? s : { ...s, [chatId]: status })), []);
  const onSent = useCallback((chatId: string) => update((l) => ({ ...l, chats: markActivity(l.chats, chatId) })), [update]);
  const onTitle = useCallback((chatId: string, title: string) => update((l) => ({
    ...l,
    chats: l.chats.map((c) => (c.id === chatId && c.usesDefaultTitle ? { ...c, title, hasActivity: true, usesDefaultTitle: false } : c)),
  })), [update]);
  const onTarget = useCallback((chatId: string, targetId: string) => update((l) => ({ ...l, chats: setChatTarget(l.chats, chatId, targetId) })), [update]);
  const onFork = useCallback((chatId: string, messageId: string) => update((l) => {
    const forked = forkChat(l, chatId, t);
    if (!forked) return l;
    store.set(forked.chat.id, forkedSession(store.get(chatId), messageId));
    return forked.list;
  }), [update, t, store]);

  const archive = (id: string) => update((l) => archiveChat(l, id, t, fallbackTarget));
  const close = (id: string) => update((l) => closeChat(l, id, t, fallbackTarget));
  const restore = (id: string) => {
    setShowArchived(false);
    update((l) => restoreChat(l, id));
  };
  const rename = (id: string, title: string | null) => {
    setRenaming(null);
    if (title === null) return;
    captureEvent('ai_workspace_chat_titled', { source: 'manual' });
    update((l) => ({ ...l, chats: renameChat(l.chats, id, title) }));
  };
  const select = (id: string) => update((l) => ({ ...l, activeId: id }));

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const onDragEnd = (event: DragEndEvent) => {
    if (!event.over || event.active.id === event.over.id) return;
    update((l) => ({ ...l, chats: reorderChats(l.chats, String(event.active.id), String(event.over!.id)) }));
  };

  // Side-panel width: dragging the left edge (leftwards widens), stored on every change.
  const startResize = (event: React.PointerEvent) => {
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = sideWidth;
    const move = (e: PointerEvent) => {
      const width = clampSideWidth(startWidth + (startX - e.clientX));
      setSideWidth(width);
      try {
        window.localStorage.setItem(SIDE_WIDTH_KEY, String(width));
      } catch {
        /* the width is kept for this page only */
      }
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  if (!list) return mode === 'window' ? <div className="ai-workspace ai-workspace--window" /> : null;

  const unarchived = list.chats.filter((c) => !c.archived);
  const inView = list.chats.filter((c) => c.archived === showArchived);
  const attention = guidanceNeedsAttention(props.guidance);
  const running = (id: string) => isRunActive(statuses[id] ?? 'idle');
  const targetOf = (chat: AiConversation) => targets.find((x) => x.id === chat.targetId) ?? targets.find((x) => x.id === fallbackTarget) ?? defaultTarget;

  const chats = list.chats.map((chat) => (
    <ChatView
      key={chat.id}
      chat={chat}
      visible={chat.id === activeId}
      t={t}
      target={targetOf(chat)}
      targets={targets}
      statuses={agentStatuses}
      context={props.context}
      vaultPath={props.vaultPath}
      vaultPaths={props.vaultPaths}
      fileCallbacks={props.fileCallbacks}
      queued={queued[chat.id] ?? null}
      onQueuedTaken={onQueuedTaken}
      onStatus={onStatus}
      onSent={onSent}
      onTitle={onTitle}
      onTarget={onTarget}
      onFork={onFork}
      onOpenNote={props.onOpenNote}
      onOpenAiSettings={props.onOpenAiSettings}
      onUnsupportedAiPaste={props.onUnsupportedAiPaste}
      onClose={props.onClose}
      onScrollStateChange={setScrolled}
    />
  ));

  const warning = attention ? (
    <div className="ai-workspace__warning" role="alert" data-testid="ai-guidance-warning">
      <span>{t('ai.workspace.guidanceWarning', { summary: guidanceSummary(props.guidance) })}</span>
      {props.guidance.canRestore && props.onRestoreVaultAiGuidance ? (
        <button type="button" className="foundation-button" onClick={props.onRestoreVaultAiGuidance}>{t('ai.workspace.restoreGuidance')}</button>
      ) : null}
    </div>
  ) : null;

  if (mode === 'window') {
    return (
      <div className="ai-workspace ai-workspace--window" id="ai-workspace" data-testid="ai-workspace">
        <nav className={listOpen ? 'ai-workspace__list is-open' : 'ai-workspace__list'} data-testid="ai-chat-list">
          <div className="ai-workspace__list-head">
            <button type="button" className="ai-icon-button" aria-label={listOpen ? t('ai.workspace.collapseSidebar') : t('ai.workspace.expandSidebar')}
              onClick={() => {
                captureEvent('ai_workspace_sidebar_toggled', { collapsed: listOpen ? 1 : 0, mode });
                setListOpen((o) => !o);
              }}
            >
              {listOpen ? <PanelLeftClose size={15} aria-hidden /> : <PanelLeftOpen size={15} aria-hidden />}
            </button>
            {listOpen ? <span className="ai-workspace__list-title">{t('ai.workspace.title')}</span> : null}
            <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.newChat')} onClick={newChat} data-testid="ai-new-chat"><Plus size={15} aria-hidden /></button>
          </div>
          {listOpen ? (
            <>
              <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
                <SortableContext items={inView.map((c) => c.id)} strategy={verticalListSortingStrategy}>
                  <div className="ai-workspace__rows">
                    {inView.length === 0 ? <div className="ai-workspace__empty">{showArchived ? t('ai.workspace.noArchivedChats') : t('ai.workspace.noActiveChats')}</div> : null}
                    {inView.map((chat) => (
                      <SortableChat key={chat.id} chat={chat} vertical>
                        {(handle) => (
                          <div className={chat.id === activeId ? 'ai-workspace__row is-active' : 'ai-workspace__row'} data-testid="ai-chat-row" data-chat-id={chat.id} {...handle}
                            onClick={() => select(chat.id)} onDoubleClick={() => setRenaming(chat.id)}>
                            {renaming === chat.id ? <RenameField initial={chat.title} onDone={(title) => rename(chat.id, title)} /> : <span className="ai-workspace__row-title">{chat.title}</span>}
                            {running(chat.id) ? <span className="ai-spinner" aria-hidden /> : statuses[chat.id] === 'error' ? <span className="ai-dot is-error" aria-hidden /> : null}
                            {chat.archived ? (
                              <button type="button" className="ai-icon-button ai-row-action" aria-label={t('ai.workspace.restore')} onClick={(e) => { e.stopPropagation(); restore(chat.id); }}><ArchiveRestore size={13} aria-hidden /></button>
                            ) : (
                              <button type="button" className="ai-icon-button ai-row-action" aria-label={t('ai.workspace.archive')} disabled={!canArchive(chat)} onClick={(e) => { e.stopPropagation(); archive(chat.id); }}><Archive size={13} aria-hidden /></button>
                            )}
                          </div>
                        )}
                      </SortableChat>
                    ))}
                  </div>
                </SortableContext>
              </DndContext>
              <button type="button" className="ai-workspace__archived-toggle" data-testid="ai-show-archived" onClick={() => setShowArchived((v) => !v)}>
                {showArchived ? t('ai.workspace.hideArchived') : t('ai.workspace.showArchived')}
              </button>
            </>
          ) : null}
        </nav>
        <section className="ai-workspace__main">
          <header className="ai-workspace__chat-header" data-window-drag-region data-testid="ai-chat-header">
            <span className="ai-workspace__chat-title">{activeChat?.title}</span>
            <span className="ai-workspace__spacer" />
            {props.onOpenAiSettings ? <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.settings')} onClick={props.onOpenAiSettings}><Settings2 size={15} aria-hidden /></button> : null}
            <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.archive')} disabled={!activeChat || !canArchive(activeChat) || activeChat.archived} onClick={() => activeChat && archive(activeChat.id)}><Archive size={15} aria-hidden /></button>
            {props.onDock ? <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.dock')} data-testid="ai-workspace-dock" onClick={props.onDock}><PanelRightClose size={15} aria-hidden /></button> : null}
            <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.close')} onClick={props.onClose}><X size={15} aria-hidden /></button>
          </header>
          {warning}
          <div className="ai-workspace__chats">{chats}</div>
        </section>
      </div>
    );
  }

  return (
    <section
      className={props.expanded ? 'ai-workspace ai-workspace--side is-expanded' : 'ai-workspace ai-workspace--side'}
      id="ai-workspace"
      data-testid="ai-workspace"
      role="complementary"
      aria-label={t('ai.workspace.title')}
      style={props.expanded ? undefined : { width: sideWidth }}
    >
      {props.expanded ? null : <div className="ai-workspace__resize" onPointerDown={startResize} aria-hidden />}
      <header className={scrolled ? 'ai-workspace__header is-scrolled' : 'ai-workspace__header'}>
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={unarchived.map((c) => c.id)} strategy={horizontalListSortingStrategy}>
            <div className="ai-workspace__tabs" role="tablist" data-testid="ai-chat-tabs">
              {unarchived.map((chat) => (
                <SortableChat key={chat.id} chat={chat} vertical={false}>
                  {(handle) => (
                    <div
                      role="tab"
                      aria-selected={chat.id === activeId}
                      className={chat.id === activeId ? 'ai-workspace__tab is-active' : 'ai-workspace__tab'}
                      data-testid="ai-chat-tab"
                      data-chat-id={chat.id}
                      {...handle}
                      onClick={() => select(chat.id)}
                      onDoubleClick={() => setRenaming(chat.id)}
                    >
                      {renaming === chat.id ? <RenameField initial={chat.title} onDone={(title) => rename(chat.id, title)} /> : <span className="ai-workspace__tab-title">{chat.title}</span>}
                      {running(chat.id) ? <span className="ai-dot" aria-hidden /> : null}
                      <button
                        type="button"
                        className="ai-workspace__tab-close"
                        aria-label={t('ai.workspace.closeChat', { title: chat.title })}
                        onPointerDown={(e) => e.stopPropagation()}
                        onClick={(e) => {
                          e.stopPropagation();
                          close(chat.id);
                        }}
                      >
                        <X size={11} aria-hidden />
                      </button>
                    </div>
                  )}
                </SortableChat>
              ))}
            </div>
          </SortableContext>
        </DndContext>
        <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.newChat')} title={t('ai.workspace.newChat')} onClick={newChat} data-testid="ai-new-chat"><Plus size={15} aria-hidden /></button>
        {props.onPopOut ? (
          <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.popOut')} title={t('ai.workspace.popOut')} onClick={props.onPopOut} data-testid="ai-workspace-pop-out"><ExternalLink size={15} aria-hidden /></button>
        ) : null}
        {props.onToggleExpanded ? (
          <button type="button" className="ai-icon-button" aria-label={props.expanded ? t('ai.workspace.restorePanel') : t('ai.workspace.expandPanel')} onClick={props.onToggleExpanded}>
            {props.expanded ? <Minimize2 size={15} aria-hidden /> : <Maximize2 size={15} aria-hidden />}
          </button>
        ) : null}
        <button type="button" className="ai-icon-button" aria-label={t('ai.workspace.close')} title={t('ai.workspace.close')} onClick={props.onClose} data-testid="ai-workspace-close"><X size={15} aria-hidden /></button>
      </header>
      {warning}
      <div className="ai-workspace__chats">{chats}</div>
    </section>
  );
}

export const AiWorkspace = memo(AiWorkspaceView);
