// The main window's end of the MCP bridge: outside AI tools ask the app, through the
// bridge's UI port, to open a note, filter the list, flash a part of the window or reload.
import { useEffect, useRef, useState } from 'react';

export const BRIDGE_UI_URL = 'ws://localhost:9711';
export const BRIDGE_RETRY_MS = 3_000;
export const HIGHLIGHT_MS = 800;

export interface BridgeHandlers {
  onOpenNote(path: string): void;
  onOpenTab(path: string): void;
  onSetFilter(type: string): void;
  onVaultChanged(path: string | null): void;
}

export interface Highlight {
  element: string | null;
  path: string | null;
}

type SocketLike = Pick<WebSocket, 'close'> & {
  onopen: ((ev: Event) => unknown) | null;
  onclose: ((ev: CloseEvent) => unknown) | null;
  onerror: ((ev: Event) => unknown) | null;
  onmessage: ((ev: MessageEvent) => unknown) | null;
};

export interface BridgeClientOptions {
  url?: string;
  createSocket?: (url: string) => SocketLike;
  onHighlight?: (highlight: Highlight) => void;
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/** Connects and keeps reconnecting until stopped; returns the stop operation. */
export function startBridgeClient(handlers: BridgeHandlers, options: BridgeClientOptions = {}): () => void {
  const url = options.url ?? BRIDGE_UI_URL;
  const createSocket = options.createSocket ?? ((u: string) => new WebSocket(u) as SocketLike);
  let active = true;
  let socket: SocketLike | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let highlightTimer: ReturnType<typeof setTimeout> | null = null;

  const scheduleRetry = () => {
    if (!active || retryTimer) return;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      connect();
    }, BRIDGE_RETRY_MS);
  };

  const onFrame = (data: unknown) => {
    let message: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(String(data));
      if (!parsed || typeof parsed !== 'object') return;
      message = parsed as Record<string, unknown>;
    } catch {
      return;
    }
    if (message.type !== 'ui_action') return;
    const path = text(message.path);
    switch (message.action) {
      case 'highlight':
        options.onHighlight?.({ element: text(message.element), path });
        if (highlightTimer) clearTimeout(highlightTimer);
        highlightTimer = setTimeout(() => {
          highlightTimer = null;
          options.onHighlight?.({ element: null, path: null });
        }, HIGHLIGHT_MS);
        break;
      case 'open_note':
        if (path) handlers.onOpenNote(path);
        break;
      case 'open_tab':
        if (path) handlers.onOpenTab(path);
        break;
      case 'set_filter': {
        const type = text(message.filterType);
        if (type) handlers.onSetFilter(type);
        break;
      }
      case 'vault_changed':
        handlers.onVaultChanged(path);
        break;
      default:
        break;
    }
  };

  function connect() {
    if (!active) return;
    try {
      const next = createSocket(url);
      socket = next;
      next.onmessage = (event) => onFrame(event.data);
      next.onerror = () => {
        /* the close that follows schedules the retry */
      };
      next.onclose = () => {
        if (socket === next) socket = null;
        scheduleRetry();
      };
    } catch {
      socket = null;
      scheduleRetry();
    }
  }

  connect();
  return () => {
    active = false;
    if (retryTimer) clearTimeout(retryTimer);
    if (highlightTimer) clearTimeout(highlightTimer);
    retryTimer = null;
    highlightTimer = null;
    const open = socket;
    socket = null;
    try {
      open?.close();
    } catch {
      /* already closed */
    }
  };
}

/** The bridge client for the life of the component, with the highlight it asks for. */
export function useWsBridgeClient(handlers: BridgeHandlers, enabled = true): Highlight {
  const [highlight, setHighlight] = useState<Highlight>({ element: null, path: null });
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    if (!enabled) return undefined;
    return startBridgeClient({
      onOpenNote: (p) => latest.current.onOpenNote(p),
      onOpenTab: (p) => latest.current.onOpenTab(p),
      onSetFilter: (t) => latest.current.onSetFilter(t),
      onVaultChanged: (p) => latest.current.onVaultChanged(p),
    }, { onHighlight: setHighlight });
  }, [enabled]);
  return highlight;
}
