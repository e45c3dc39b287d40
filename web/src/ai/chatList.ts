// The workspace's list of chats: loading and storing it in the settings, and the list
// operations (new, fork, archive, close, restore, reorder, rename, target). Pure: the
// workspace component holds the list and hands the stored form to the settings save.
import type { AgentStatusMap, AiTarget } from './agentCatalog';
import { agentTargets, isAgentInstalled } from './agentCatalog';
import type { Translator } from '../i18n/translate';

export interface AiConversation {
  id: string;
  title: string;
  targetId: string;
  archived: boolean;
  hasActivity: boolean;
  usesDefaultTitle: boolean;
  usesDefaultTarget: boolean;
}

export interface StoredConversation {
  archived: boolean;
  id: string;
  target_id: string | null;
  title: string;
}

export interface ChatList {
  chats: AiConversation[];
  activeId: string;
}

let idCounter = 0;
export function newConversationId(now = Date.now()): string {
  const uuid = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? crypto.randomUUID().slice(0, 8) : null;
  const random = uuid ?? (Math.random().toString(36).slice(2, 10) || (idCounter += 1).toString(36).padStart(4, '0'));
  return `ai-chat-${now}-${random}`;
}

export function defaultChatTitle(t: Translator, n: number): string {
  return t('ai.workspace.chatTitle', { index: n <= 1 ? '' : n }).trim();
}

const DEFAULT_TITLE = /^(?:ai\s+)?chat(?:\s+(\d+))?$/i;

/** The target a new chat gets, or a chat whose own target is gone. */
export function fallbackTargetId(defaultTarget: AiTarget, available: readonly AiTarget[], statuses: AgentStatusMap): string {
  if (available.some((t) => t.id === defaultTarget.id)) return defaultTarget.id;
  if (defaultTarget.kind === 'agent' && isAgentInstalled(statuses, defaultTarget.agent)) return defaultTarget.id;
  return available[0]?.id ?? defaultTarget.id ?? agentTargets()[0].id;
}

export function newChat(chats: readonly AiConversation[], t: Translator, targetId: string): AiConversation {
  return {
    id: newConversationId(),
    title: defaultChatTitle(t, chats.length + 1),
    targetId,
    archived: false,
    hasActivity: false,
    usesDefaultTitle: true,
    usesDefaultTarget: true,
  };
}

export function loadChatList(stored: unknown, t: Translator, fallbackTarget: string): AiConversation[] {
  const chats: AiConversation[] = [];
  for (const item of Array.isArray(stored) ? stored : []) {
    if (!item || typeof item !== 'object') continue;
    const raw = item as Record<string, unknown>;
    const id = typeof raw.id === 'string' ? raw.id.trim() : '';
    const title = typeof raw.title === 'string' ? raw.title.trim() : '';
    if (id === '' || title === '') continue;
    const match = DEFAULT_TITLE.exec(title);
    const storedTarget = typeof raw.target_id === 'string' ? raw.target_id.trim() : '';
    chats.push({
      id,
      title: match ? defaultChatTitle(t, match[1] ? Number(match[1]) : 1) : title,
      targetId: storedTarget || fallbackTarget,
      archived: raw.archived === true,
      hasActivity: !match,
      usesDefaultTitle: Boolean(match),
      usesDefaultTarget: storedTarget === '',
    });
  }
  return chats.length > 0 ? chats : [newChat([], t, fallbackTarget)];
}

export function storedChatList(chats: readonly AiConversation[]): StoredConversation[] {
  return chats.map((c) => ({ archived: c.archived, id: c.id, target_id: c.usesDefaultTarget ? null : c.targetId, title: c.title }));
}

const firstUnarchived = (chats: readonly AiConversation[], except?: string) => chats.find((c) => !c.archived && c.id !== except);

/** Makes sure an unarchived chat exists and is active when the active one went away. */
function settle(chats: AiConversation[], activeId: string, t: Translator, targetId: string): ChatList {
  const active = chats.find((c) => c.id === activeId && !c.archived) ?? firstUnarchived(chats);
  if (active) return { chats, activeId: active.id };
  const fresh = newChat(chats, t, targetId);
  return { chats: [...chats, fresh], activeId: fresh.id };
}

export const canArchive = (chat: AiConversation) => chat.archived || chat.hasActivity;

export function archiveChat(list: ChatList, id: string, t: Translator, targetId: string): ChatList {
  const chat = list.chats.find((c) => c.id === id);
  if (!chat || !canArchive(chat)) return list;
  const chats = list.chats.map((c) => (c.id === id ? { ...c, archived: true } : c));
  const activeId = list.activeId === id ? firstUnarchived(chats)?.id ?? '' : list.activeId;
  return settle(chats, activeId, t, targetId);
}

export function closeChat(list: ChatList, id: string, t: Translator, targetId: string): ChatList {
  const chat = list.chats.find((c) => c.id === id);
  if (!chat) return list;
  const chats = chat.hasActivity
    ? list.chats.map((c) => (c.id === id ? { ...c, archived: true } : c))
    : list.chats.filter((c) => c.id !== id);
  return settle(chats, list.activeId, t, targetId);
}

export function restoreChat(list: ChatList, id: string): ChatList {
  return { chats: list.chats.map((c) => (c.id === id ? { ...c, archived: false } : c)), activeId: id };
}

export function addChat(list: ChatList, t: Translator, targetId: string): ChatList {
  const fresh = newChat(list.chats, t, targetId);
  return { chats: [...list.chats, fresh], activeId: fresh.id };
}

export function forkChat(list: ChatList, sourceId: string, t: Translator): { list: ChatList; chat: AiConversation } | null {
  const source = list.chats.find((c) => c.id === sourceId);
  if (!source) return null;
  const chat: AiConversation = {
    id: newConversationId(),
    title: source.usesDefaultTitle ? defaultChatTitle(t, list.chats.length + 1) : source.title,
    targetId: source.targetId,
    archived: false,
    hasActivity: true,
    usesDefaultTitle: false,
    usesDefaultTarget: source.usesDefaultTarget,
  };
  return { list: { chats: [...list.chats, chat], activeId: chat.id }, chat };
}

export function reorderChats(chats: readonly AiConversation[], draggedId: string, overId: string): AiConversation[] {
  const from = chats.findIndex((c) => c.id === draggedId);
  const to = chats.findIndex((c) => c.id === overId);
  if (from < 0 || to < 0 || from === to) return [...chats];
  const next = [...chats];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

export function renameChat(chats: readonly AiConversation[], id: string, title: string): AiConversation[] {
  const text = title.trim();
  if (text === '') return [...chats];
  return chats.map((c) => (c.id === id ? { ...c, title: text, usesDefaultTitle: false, hasActivity: true } : c));
}

export function setChatTarget(chats: readonly AiConversation[], id: string, targetId: string): AiConversation[] {
  return chats.map((c) => (c.id === id ? { ...c, targetId, usesDefaultTarget: false } : c));
}

export function followDefaultTarget(chats: readonly AiConversation[], targetId: string): AiConversation[] {
  return chats.some((c) => c.usesDefaultTarget && c.targetId !== targetId)
    ? chats.map((c) => (c.usesDefaultTarget ? { ...c, targetId } : c))
    : (chats as AiConversation[]);
}

export function markActivity(chats: readonly AiConversation[], id: string): AiConversation[] {
  return chats.some((c) => c.id === id && !c.hasActivity) ? chats.map((c) => (c.id === id ? { ...c, hasActivity: true } : c)) : (chats as AiConversation[]);
}

/** The visible chat: the remembered one when it is in the view, else the first of the view. */
export function activeChatOf(chats: readonly AiConversation[], activeId: string, showArchived: boolean): AiConversation | undefined {
  const remembered = chats.find((c) => c.id === activeId);
  if (remembered && remembered.archived === showArchived) return remembered;
  return chats.find((c) => c.archived === showArchived) ?? firstUnarchived(chats) ?? chats[0];
}
