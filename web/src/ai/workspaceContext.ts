// What the main window shows, handed to the AI workspace window: the active note and its
// text, the entries, open tabs and note list. Published at most every 500 ms; the stored
// copy is slimmed (and left out beyond 1 MiB), the broadcast always carries it whole, and a
// starting window asks for it on the channel.
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import type { NoteListFilter, NoteListItem } from './aiContext';

export const WINDOW_CONTEXT_KEY = 'velto:ai-workspace-window-context:v1';
export const WINDOW_CONTEXT_CHANNEL = 'velto-ai-workspace-window-context';
export const PUBLISH_INTERVAL_MS = 500;
const STORED_LIMIT_BYTES = 1024 * 1024;

export interface WorkspaceWindowContext {
  activeConversationId: string | null;
  activeEntry: VaultEntry | null;
  activeNoteContent: string | null;
  entries: VaultEntry[];
  noteList: NoteListItem[];
  noteListFilter: NoteListFilter | null;
  openTabs: VaultEntry[];
  vaultPath: string | null;
  vaultPaths: string[];
}

// The context travels as its JSON text: a string crosses the channel without the structured
// clone of thousands of entry objects.
// A workspace window asks for the context when it starts and says when it goes; the main
// window builds and sends it only while one is there to read it.
type Message =
  | { type: 'ai-workspace-window-context-updated'; text: string }
  | { type: 'ai-workspace-window-context-requested'; reader?: string }
  | { type: 'ai-workspace-window-context-closed'; reader?: string };

const SLIM_KEYS = ['path', 'filename', 'title', 'aliases', 'isA', 'archived', 'icon', 'color'] as const;

/** An entry with only what the workspace window uses. */
export function slimEntry(entry: VaultEntry): VaultEntry {
  const slim: Record<string, unknown> = {};
  for (const key of SLIM_KEYS) slim[key] = entry[key];
  return slim as unknown as VaultEntry;
}

// The vault keeps every unchanged entry object across patches and reloads, so each entry's
// text is made once; a keystroke that patches one entry re-serialises only that one.
const entryTexts = new WeakMap<object, string>();
const itemTexts = new WeakMap<object, string>();

function cachedText(cache: WeakMap<object, string>, value: object, make: () => unknown): string {
  let text = cache.get(value);
  if (text === undefined) {
    text = JSON.stringify(make());
    cache.set(value, text);
  }
  return text;
}

const entryText = (entry: VaultEntry) => cachedText(entryTexts, entry, () => slimEntry(entry));
const listText = (list: readonly object[], text: (item: never) => string) => `[${list.map((item) => text(item as never)).join(',')}]`;

/** The slimmed context as JSON: the same text as `JSON.stringify` of the slimmed record. */
export function contextText(context: WorkspaceWindowContext): string {
  const fields: Array<[keyof WorkspaceWindowContext, string]> = [
    ['activeConversationId', JSON.stringify(context.activeConversationId)],
    ['activeEntry', context.activeEntry ? entryText(context.activeEntry) : 'null'],
    ['activeNoteContent', JSON.stringify(context.activeNoteContent)],
    ['entries', listText(context.entries, entryText)],
    ['noteList', listText(context.noteList, (item: NoteListItem) => cachedText(itemTexts, item, () => item))],
    ['noteListFilter', JSON.stringify(context.noteListFilter)],
    ['openTabs', listText(context.openTabs, entryText)],
    ['vaultPath', JSON.stringify(context.vaultPath)],
    ['vaultPaths', JSON.stringify(context.vaultPaths)],
  ];
  return `{${fields.map(([key, text]) => `${JSON.stringify(key)}:${text}`).join(',')}}`;
}

function validEntry(value: unknown): value is VaultEntry {
  if (!value || typeof value !== 'object') return false;
  const e = value as Record<string, unknown>;
  return typeof e.path === 'string' && typeof e.filename === 'string' && typeof e.title === 'string' && Array.isArray(e.aliases);
}

// A slimmed entry reads as a complete one to the panel's rules.
const fillEntry = (entry: VaultEntry): VaultEntry => normalizeVaultEntry(entry);

/** A stored or received context, its invalid items dropped. */
export function readWindowContext(raw: unknown): WorkspaceWindowContext | null {
  if (!raw || typeof raw !== 'object') return null;
  const c = raw as Record<string, unknown>;
  const entries = (list: unknown) => (Array.isArray(list) ? list.filter(validEntry).map(fillEntry) : []);
  const noteList = Array.isArray(c.noteList)
    ? c.noteList.filter((i): i is NoteListItem => Boolean(i) && typeof i === 'object' && typeof i.path === 'string' && typeof i.title === 'string' && typeof i.type === 'string')
    : [];
  const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : null);
  const vaultPath = text(c.vaultPath);
  const vaultPaths = Array.isArray(c.vaultPaths) ? c.vaultPaths.filter((p): p is string => typeof p === 'string' && p.trim() !== '') : [];
  const filter = c.noteListFilter && typeof c.noteListFilter === 'object' ? (c.noteListFilter as Record<string, unknown>) : null;
  return {
    activeConversationId: text(c.activeConversationId),
    activeEntry: validEntry(c.activeEntry) ? fillEntry(c.activeEntry) : null,
    activeNoteContent: typeof c.activeNoteContent === 'string' ? c.activeNoteContent : null,
    entries: entries(c.entries),
    noteList,
    noteListFilter: filter ? { type: text(filter.type), query: typeof filter.query === 'string' ? filter.query : '' } : null,
    openTabs: entries(c.openTabs),
    vaultPath,
    vaultPaths: vaultPaths.length > 0 ? vaultPaths : vaultPath ? [vaultPath] : [],
  };
}

function openChannel(): BroadcastChannel | null {
  try {
    return typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel(WINDOW_CONTEXT_CHANNEL) : null;
  } catch {
    return null;
  }
}

/**
 * The main window's publisher. `publish` may be called on every change; while a workspace
 * window reads it the context goes out at most every 500 ms, and at once whenever a window
 * asks for it. With no window open nothing is built, stored or sent.
 */
export function createContextPublisher(): { publish(context: WorkspaceWindowContext): void; dispose(): void } {
  const channel = openChannel();
  let latest: WorkspaceWindowContext | null = null;
  let lastSent = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  let lastText: string | null = null;
  const send = (force = false) => {
    timer = null;
    if (!latest) return;
    lastSent = Date.now();
    const text = contextText(latest);
    // Nothing the window shows changed: no write, no broadcast.
    if (!force && text === lastText) return;
    lastText = text;
    try {
      if (text.length <= STORED_LIMIT_BYTES) window.localStorage.setItem(WINDOW_CONTEXT_KEY, text);
      else window.localStorage.removeItem(WINDOW_CONTEXT_KEY);
    } catch (error) {
      console.warn('[ai] Failed to store the workspace context:', error);
    }
    try {
      channel?.postMessage({ type: 'ai-workspace-window-context-updated', text } satisfies Message);
    } catch {
      /* closed channel */
    }
  };

  // Readers that asked and have not said goodbye; one without a name stays for good.
  const readers = new Set<string>();
  const onMessage = (event: MessageEvent) => {
    const data = event.data as Message | null;
    if (data?.type === 'ai-workspace-window-context-requested') {
      readers.add(typeof data.reader === 'string' ? data.reader : '');
      send(true);
    } else if (data?.type === 'ai-workspace-window-context-closed' && typeof data.reader === 'string') {
      readers.delete(data.reader);
    }
  };
  channel?.addEventListener('message', onMessage);

  return {
    publish(context) {
      latest = context;
      if (timer || (channel && readers.size === 0)) return;
      const wait = Math.max(0, lastSent + PUBLISH_INTERVAL_MS - Date.now());
      timer = setTimeout(() => send(), wait);
    },
    dispose() {
      if (timer) clearTimeout(timer);
      timer = null;
      channel?.removeEventListener('message', onMessage);
      channel?.close();
    },
  };
}

/** The workspace window's reader: the stored copy, then every broadcast. */
export function subscribeWindowContext(onContext: (context: WorkspaceWindowContext) => void): () => void {
  try {
    const stored = window.localStorage.getItem(WINDOW_CONTEXT_KEY);
    const context = stored ? readWindowContext(JSON.parse(stored)) : null;
    if (context) onContext(context);
  } catch {
    /* unreadable storage: wait for the broadcast */
  }
  const channel = openChannel();
  const onMessage = (event: MessageEvent) => {
    const data = event.data as Message | null;
    if (data?.type !== 'ai-workspace-window-context-updated' || typeof data.text !== 'string') return;
    try {
      const context = readWindowContext(JSON.parse(data.text));
      if (context) onContext(context);
    } catch {
      /* not a context */
    }
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key !== WINDOW_CONTEXT_KEY || !event.newValue) return;
    try {
      const context = readWindowContext(JSON.parse(event.newValue));
      if (context) onContext(context);
    } catch {
      /* ignore a torn write */
    }
  };
  const reader = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const goodbye = () => {
    try {
      channel?.postMessage({ type: 'ai-workspace-window-context-closed', reader } satisfies Message);
    } catch {
      /* closed channel */
    }
  };
  channel?.addEventListener('message', onMessage);
  window.addEventListener('storage', onStorage);
  const hello = () => channel?.postMessage({ type: 'ai-workspace-window-context-requested', reader } satisfies Message);
  // A page restored from the back-forward cache said goodbye when it was hidden.
  const onShow = (event: PageTransitionEvent) => {
    if (event.persisted) hello();
  };
  window.addEventListener('pagehide', goodbye);
  window.addEventListener('pageshow', onShow);
  hello();
  return () => {
    goodbye();
    channel?.removeEventListener('message', onMessage);
    channel?.close();
    window.removeEventListener('storage', onStorage);
    window.removeEventListener('pagehide', goodbye);
    window.removeEventListener('pageshow', onShow);
  };
}
