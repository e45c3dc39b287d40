import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AiSessionStore, SESSIONS_STORAGE_KEY, cleanSessions, forkedSession } from './sessionStore';
import type { ConversationState } from './conversation';

const message = (id: string, extra: Record<string, unknown> = {}) => ({ id, userMessage: id, actions: [], ...extra });

function fakeChannel() {
  const posted: unknown[] = [];
  return { posted, channel: { postMessage: (m: unknown) => posted.push(m), addEventListener: () => {}, removeEventListener: () => {} } as unknown as BroadcastChannel };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('reading stored sessions', () => {
  it('drops malformed entries and stops chats that were running', () => {
    const sessions = cleanSessions({
      a: { messages: [message('m1', { isStreaming: true })], status: 'thinking' },
      b: { messages: [], status: 'error' },
      c: { messages: 'nope', status: 'idle' },
      d: { messages: [], status: 'weird', permissionMode: 'safe' },
    });
    expect(sessions).toEqual({
      a: { messages: [message('m1', { isStreaming: false })], status: 'idle' },
      b: { messages: [], status: 'error' },
      d: { messages: [], status: 'idle', permissionMode: 'safe' },
    });
  });

  it('forks the messages up to the chosen one', () => {
    const source: ConversationState = { messages: ['1', '2', '3', '4', '5'].map((id) => message(id)), status: 'done' };
    expect(forkedSession(source, '2').messages.map((m) => m.id)).toEqual(['1', '2']);
    expect(forkedSession(source, 'gone').messages).toHaveLength(5);
  });
});

describe('writing sessions', () => {
  it('writes storage, broadcasts and saves once per 250 ms, compacted', async () => {
    const save = vi.fn(async (_sessions: unknown) => undefined);
    const { posted, channel } = fakeChannel();
    const store = new AiSessionStore({ storage: localStorage, channel, native: true, save, load: async () => ({}) });
    await vi.runAllTimersAsync();
    save.mockClear();
    posted.length = 0;
    const big = 'x'.repeat(5_000);
    store.set('a', { messages: [message('m', { references: [{ title: 'T', path: '/p', type: null, content: big }], actions: [{ tool: 'Read', toolId: 't', label: 'Read', status: 'done', input: big, output: big }] })], status: 'done' });
    store.set('b', { messages: [], status: 'idle' });
    expect(store.get('a').messages[0].references?.[0].content).toBe(big);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(250);
    expect(save).toHaveBeenCalledTimes(1);
    expect(posted).toEqual([{ type: 'ai-workspace-sessions-updated' }]);
    const stored = JSON.parse(localStorage.getItem(SESSIONS_STORAGE_KEY)!);
    const [saved] = save.mock.calls[0] as unknown as [Record<string, ConversationState>];
    for (const copy of [stored, saved]) {
      expect(Object.keys(copy)).toEqual(['a', 'b']);
      expect(copy.a.messages[0].references[0]).toEqual({ title: 'T', path: '/p', type: null });
      expect(copy.a.messages[0].actions[0].input).toHaveLength(2_000);
      expect(copy.a.messages[0].actions[0].output).toHaveLength(2_000);
    }
    store.dispose();
  });

  it('keeps one save in flight and sends the newest store after it', async () => {
    let finish!: () => void;
    const save = vi.fn((_sessions: unknown) => new Promise<void>((resolve) => { finish = resolve; }));
    const store = new AiSessionStore({ storage: localStorage, channel: null, native: true, save, load: async () => ({}) });
    await vi.runAllTimersAsync();
    store.set('a', { messages: [], status: 'idle' });
    await vi.advanceTimersByTimeAsync(250);
    store.set('b', { messages: [], status: 'done' });
    await vi.advanceTimersByTimeAsync(250);
    expect(save).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(save).toHaveBeenCalledTimes(2);
    expect(Object.keys(save.mock.calls[1][0] as object)).toEqual(['a', 'b']);
    store.dispose();
  });

  it('flushes a pending write when the page is hidden', () => {
    const store = new AiSessionStore({ storage: localStorage, channel: null, native: false });
    store.set('a', { messages: [], status: 'done' });
    expect(localStorage.getItem(SESSIONS_STORAGE_KEY)).toBeNull();
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(localStorage.getItem(SESSIONS_STORAGE_KEY)!)).toEqual({ a: { messages: [], status: 'done' } });
    store.dispose();
  });

  it('survives a storage that refuses writes', () => {
    const storage = { getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } } as unknown as Storage;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = new AiSessionStore({ storage, channel: null, native: false });
    store.set('a', { messages: [], status: 'done' });
    expect(() => store.flush()).not.toThrow();
    expect(store.get('a').status).toBe('done');
    warn.mockRestore();
    store.dispose();
  });
});

describe('the sessions file at start', () => {
  it('a change made before the file answers keeps the file\'s other chats', async () => {
    let answer!: (value: unknown) => void;
    const save = vi.fn(async (_sessions: unknown) => undefined);
    const store = new AiSessionStore({ storage: localStorage, channel: null, native: true, save, load: () => new Promise((r) => { answer = r; }) });
    store.set('new', { messages: [message('n')], status: 'done' });
    answer({ old: { messages: [message('o')], status: 'thinking' }, new: { messages: [], status: 'idle' } });
    await vi.runAllTimersAsync();
    expect(store.get('old')).toEqual({ messages: [message('o')], status: 'idle' });
    expect(store.get('new').messages).toHaveLength(1);
    const last = save.mock.calls.at(-1) as unknown as [Record<string, unknown>];
    expect(Object.keys(last[0]).sort()).toEqual(['new', 'old']);
    store.dispose();
  });

  it('the file replaces local storage, or local chats are saved when the file is empty', async () => {
    localStorage.setItem(SESSIONS_STORAGE_KEY, JSON.stringify({ local: { messages: [], status: 'done' } }));
    const fromFile = new AiSessionStore({ storage: localStorage, channel: null, native: true, save: async () => undefined, load: async () => ({ file: { messages: [], status: 'idle' } }) });
    await vi.runAllTimersAsync();
    expect(Object.keys(fromFile.all())).toEqual(['file']);
    fromFile.dispose();

    localStorage.setItem(SESSIONS_STORAGE_KEY, JSON.stringify({ local: { messages: [], status: 'done' } }));
    const save = vi.fn(async (_sessions: unknown) => undefined);
    const fromLocal = new AiSessionStore({ storage: localStorage, channel: null, native: true, save, load: async () => ({}) });
    await vi.runAllTimersAsync();
    expect(Object.keys(save.mock.calls[0][0] as object)).toEqual(['local']);
    fromLocal.dispose();
  });
});
