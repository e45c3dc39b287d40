// The messages and run status of every workspace chat, shared by the windows of the app:
// in memory for this page, in local storage for the other windows, and in the backend's
// sessions file for the next start. Stored copies are compacted and written at most once
// per 250 ms, so a long chat cannot fill the storage quota or slow typing down.
import { invokeCommand, isNativeHost } from '../shell/backend';
import type { AiChatMessage, AiRunStatus, ConversationBacking, ConversationState } from './conversation';
import { isRunActive } from './conversation';
import type { AiAgentPermissionMode } from './aiContext';

export const SESSIONS_STORAGE_KEY = 'velto:ai-workspace-sessions:v1';
export const SESSIONS_CHANNEL = 'velto-ai-workspace-sessions';
export const SESSIONS_SAVE_DELAY_MS = 250;
const STORED_TOOL_TEXT_LIMIT = 2_000;

export type AiSessions = Record<string, ConversationState>;

const EMPTY: ConversationState = Object.freeze({ messages: [], status: 'idle' }) as ConversationState;

function cleanStatus(value: unknown): AiRunStatus {
  return value === 'done' || value === 'error' ? value : 'idle';
}

/** Sessions read from storage: bad entries dropped, running chats stopped. */
export function cleanSessions(raw: unknown): AiSessions {
  const sessions: AiSessions = {};
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return sessions;
  for (const [id, value] of Object.entries(raw as Record<string, unknown>)) {
    if (!value || typeof value !== 'object') continue;
    const entry = value as Record<string, unknown>;
    if (!Array.isArray(entry.messages) || typeof entry.status !== 'string') continue;
    const messages = entry.messages
      .filter((m): m is AiChatMessage => Boolean(m) && typeof m === 'object' && typeof (m as AiChatMessage).id === 'string')
      .map((m) => ({ ...m, actions: Array.isArray(m.actions) ? m.actions : [], ...(m.isStreaming ? { isStreaming: false } : {}) }));
    const mode = entry.permissionMode === 'safe' || entry.permissionMode === 'power_user' ? { permissionMode: entry.permissionMode as AiAgentPermissionMode } : {};
    sessions[id] = { messages, status: cleanStatus(entry.status), ...mode };
  }
  return sessions;
}

const cut = (text: string | undefined) => (text !== undefined && text.length > STORED_TOOL_TEXT_LIMIT ? text.slice(0, STORED_TOOL_TEXT_LIMIT) : text);

/** The stored form: no embedded note texts, tool input and output cut short. */
export function compactSessions(sessions: AiSessions): AiSessions {
  const out: AiSessions = {};
  for (const [id, session] of Object.entries(sessions)) {
    out[id] = {
      ...session,
      messages: session.messages.map((m) => ({
        ...m,
        ...(m.references ? { references: m.references.map(({ content: _content, ...ref }) => ref) } : {}),
        actions: m.actions.map((a) => ({ ...a, input: cut(a.input), output: cut(a.output) })),
      })),
    };
  }
  return out;
}

interface StoreDeps {
  storage: Storage | null;
  channel: BroadcastChannel | null;
  native: boolean;
  save: (sessions: AiSessions) => Promise<unknown>;
  load: () => Promise<unknown>;
}

function defaultDeps(): StoreDeps {
  let storage: Storage | null = null;
  try {
    storage = typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    storage = null;
  }
  let channel: BroadcastChannel | null = null;
  try {
    channel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel(SESSIONS_CHANNEL) : null;
  } catch {
    channel = null;
  }
  return {
    storage,
    channel,
    native: isNativeHost(),
    save: (sessions) => invokeCommand('save_ai_workspace_sessions', { sessions }),
    load: () => invokeCommand('get_ai_workspace_sessions'),
  };
}

export class AiSessionStore {
  private sessions: AiSessions;
  private revision = 0;
  private readonly listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private saving = false;
  private saveAgain = false;
  private readonly deps: StoreDeps;
  private readonly onStorage = (event: StorageEvent) => {
    if (event.key === SESSIONS_STORAGE_KEY) this.reloadFromStorage();
  };
  private readonly onMessage = (event: MessageEvent) => {
    if (event.data && (event.data as { type?: unknown }).type === 'ai-workspace-sessions-updated') this.reloadFromStorage();
  };
  private readonly onPageHide = () => this.flush();

  constructor(deps: Partial<StoreDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
    this.sessions = this.readStorage();
    if (typeof window !== 'undefined') {
      window.addEventListener('storage', this.onStorage);
      window.addEventListener('pagehide', this.onPageHide);
    }
    this.deps.channel?.addEventListener('message', this.onMessage);
    if (this.deps.native) void this.loadFile();
  }

  dispose(): void {
    if (typeof window !== 'undefined') {
      window.removeEventListener('storage', this.onStorage);
      window.removeEventListener('pagehide', this.onPageHide);
    }
    this.deps.channel?.removeEventListener('message', this.onMessage);
    if (this.timer) clearTimeout(this.timer);
  }

  get(id: string): ConversationState {
    return this.sessions[id] ?? EMPTY;
  }

  all(): AiSessions {
    return this.sessions;
  }

  set(id: string, next: ConversationState): void {
    if (this.sessions[id] === next) return;
    this.sessions = { ...this.sessions, [id]: next };
    this.changed();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  backing(id: string): ConversationBacking {
    return { read: () => this.get(id), write: (next) => this.set(id, next) };
  }

  /** Writes what is pending at once (page hide, tests). */
  flush(): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.persist();
  }

  private changed(): void {
    this.revision += 1;
    this.notify();
    if (!this.timer) this.timer = setTimeout(() => {
      this.timer = null;
      this.persist();
    }, SESSIONS_SAVE_DELAY_MS);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private persist(): void {
    const stored = compactSessions(this.sessions);
    try {
      this.deps.storage?.setItem(SESSIONS_STORAGE_KEY, JSON.stringify(stored));
    } catch (error) {
      console.warn('[ai] Failed to store AI workspace sessions:', error);
    }
    try {
      this.deps.channel?.postMessage({ type: 'ai-workspace-sessions-updated' });
    } catch {
      /* a closed channel: the storage event still reaches the other windows */
    }
    if (this.deps.native) this.saveFile();
  }

  private saveFile(): void {
    if (this.saving) {
      this.saveAgain = true;
      return;
    }
    this.saving = true;
    this.deps.save(compactSessions(this.sessions)).catch(() => undefined).finally(() => {
      this.saving = false;
      if (this.saveAgain) {
        this.saveAgain = false;
        this.saveFile();
      }
    });
  }

  private readStorage(): AiSessions {
    try {
      const text = this.deps.storage?.getItem(SESSIONS_STORAGE_KEY);
      return text ? cleanSessions(JSON.parse(text)) : {};
    } catch {
      return {};
    }
  }

  private reloadFromStorage(): void {
    const stored = this.readStorage();
    // A chat running in this window is ahead of any stored copy of it.
    for (const [id, session] of Object.entries(this.sessions)) {
      if (isRunActive(session.status)) stored[id] = session;
    }
    this.sessions = stored;
    this.notify();
  }

  private async loadFile(): Promise<void> {
    const startRevision = this.revision;
    let file: AiSessions = {};
    try {
      file = cleanSessions(await this.deps.load());
    } catch {
      file = {};
    }
    if (this.revision !== startRevision) {
      // Changed while the file was read: keep every change, take the chats only the file has.
      const missing = Object.entries(file).filter(([id]) => !(id in this.sessions));
      if (missing.length === 0) return;
      this.sessions = { ...Object.fromEntries(missing), ...this.sessions };
      this.changed();
      return;
    }
    if (Object.keys(file).length === 0) {
      if (Object.keys(this.sessions).length > 0) this.changed();
      return;
    }
    this.sessions = file;
    try {
      this.deps.storage?.setItem(SESSIONS_STORAGE_KEY, JSON.stringify(compactSessions(file)));
    } catch (error) {
      console.warn('[ai] Failed to store AI workspace sessions:', error);
    }
    this.notify();
  }
}

let pageStore: AiSessionStore | null = null;

/** The page's one session store. */
export function aiSessionStore(): AiSessionStore {
  if (!pageStore) pageStore = new AiSessionStore();
  return pageStore;
}

/** A chat's stored messages cut after a message, for a fork. */
export function forkedSession(source: ConversationState, messageId: string): ConversationState {
  const index = source.messages.findIndex((m) => m.id === messageId);
  const kept = index < 0 ? source.messages : source.messages.slice(0, index + 1);
  return { messages: kept.map((m) => ({ ...m, isStreaming: false })), status: 'idle' };
}
