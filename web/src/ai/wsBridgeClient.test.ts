import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startBridgeClient, type Highlight } from './wsBridgeClient';

class FakeSocket {
  static all: FakeSocket[] = [];
  onopen: ((e: Event) => unknown) | null = null;
  onclose: ((e: CloseEvent) => unknown) | null = null;
  onerror: ((e: Event) => unknown) | null = null;
  onmessage: ((e: MessageEvent) => unknown) | null = null;
  closed = false;
  constructor(public url: string) {
    FakeSocket.all.push(this);
  }
  close() {
    this.closed = true;
  }
  frame(data: unknown) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) } as MessageEvent);
  }
  drop() {
    this.onerror?.(new Event('error'));
    this.onclose?.({} as CloseEvent);
  }
}

function start() {
  const handlers = { onOpenNote: vi.fn(), onOpenTab: vi.fn(), onSetFilter: vi.fn(), onVaultChanged: vi.fn() };
  const highlights: Highlight[] = [];
  const stop = startBridgeClient(handlers, { createSocket: (url) => new FakeSocket(url), onHighlight: (h) => highlights.push(h) });
  return { handlers, highlights, stop, socket: () => FakeSocket.all.at(-1)! };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.all = [];
});
afterEach(() => vi.useRealTimers());

describe('the bridge client', () => {
  it('routes ui actions and ignores everything else', () => {
    const { handlers, socket, stop } = start();
    expect(socket().url).toBe('ws://localhost:9711');
    socket().frame({ type: 'ui_action', action: 'open_note', path: 'notes/a.md' });
    socket().frame({ type: 'ui_action', action: 'open_tab', path: 'b.md' });
    socket().frame({ type: 'ui_action', action: 'set_filter', filterType: 'Project' });
    socket().frame({ type: 'ui_action', action: 'vault_changed', path: 'notes/a.md' });
    socket().frame({ type: 'ui_action', action: 'vault_changed' });
    socket().frame({ type: 'ui_action', action: 'open_note' });
    socket().frame({ type: 'other', action: 'open_note', path: 'x.md' });
    socket().frame({ type: 'ui_action', action: 'format_disk' });
    socket().frame('not json');
    expect(handlers.onOpenNote.mock.calls).toEqual([['notes/a.md']]);
    expect(handlers.onOpenTab.mock.calls).toEqual([['b.md']]);
    expect(handlers.onSetFilter.mock.calls).toEqual([['Project']]);
    expect(handlers.onVaultChanged.mock.calls).toEqual([['notes/a.md'], [null]]);
    stop();
  });

  it('keeps a highlight until 800 ms after the last one', () => {
    const { highlights, socket, stop } = start();
    socket().frame({ type: 'ui_action', action: 'highlight', element: 'notelist' });
    vi.advanceTimersByTime(500);
    socket().frame({ type: 'ui_action', action: 'highlight', element: 'editor', path: 'a.md' });
    vi.advanceTimersByTime(799);
    expect(highlights.at(-1)).toEqual({ element: 'editor', path: 'a.md' });
    vi.advanceTimersByTime(1);
    expect(highlights.at(-1)).toEqual({ element: null, path: null });
    stop();
  });

  it('reconnects every 3 s while nothing listens, and stops for good', () => {
    const { socket, stop } = start();
    socket().drop();
    vi.advanceTimersByTime(2_999);
    expect(FakeSocket.all).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all).toHaveLength(2);
    stop();
    expect(socket().closed).toBe(true);
    socket().drop();
    vi.advanceTimersByTime(10_000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it('retries when the socket cannot even be created', () => {
    let attempts = 0;
    const stop = startBridgeClient({ onOpenNote() {}, onOpenTab() {}, onSetFilter() {}, onVaultChanged() {} }, {
      createSocket: () => {
        attempts += 1;
        throw new Error('refused');
      },
    });
    vi.advanceTimersByTime(6_000);
    expect(attempts).toBe(3);
    stop();
  });
});
