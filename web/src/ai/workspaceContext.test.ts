import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { noteListItemsOf } from './aiContext';
import { WINDOW_CONTEXT_CHANNEL, WINDOW_CONTEXT_KEY, contextText, createContextPublisher, slimEntry, type WorkspaceWindowContext } from './workspaceContext';

const entries = ['a', 'b', 'c'].map((n) => normalizeVaultEntry({ path: `/v/${n}.md`, filename: `${n}.md`, title: n.toUpperCase(), aliases: [n], isA: 'Note', snippet: 'long text' }));
const context = (list = entries): WorkspaceWindowContext => ({
  activeConversationId: null, activeEntry: list[0], activeNoteContent: '# A\n', entries: list, noteList: noteListItemsOf(list),
  noteListFilter: { type: null, query: 'q' }, openTabs: [list[0]], vaultPath: '/v', vaultPaths: ['/v'],
});

describe('the window context', () => {
  it('is the JSON of the slimmed record, and follows a patched entry', () => {
    const slim = { ...context(), activeEntry: slimEntry(entries[0]), entries: entries.map(slimEntry), openTabs: [slimEntry(entries[0])] };
    expect(JSON.parse(contextText(context()))).toEqual(JSON.parse(JSON.stringify(slim)));
    const patched = [entries[0], { ...entries[1], title: 'Bee' }, entries[2]];
    expect(JSON.parse(contextText(context(patched))).entries[1].title).toBe('Bee');
    expect(noteListItemsOf(patched)[0]).toBe(noteListItemsOf(entries)[0]);
  });

  describe('publisher', () => {
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
      localStorage.clear();
    });
    afterEach(() => vi.useRealTimers());

    // Channel messages arrive through the event loop: wait on the condition, a bounded number of turns.
    const until = async (condition: () => boolean) => {
      for (let i = 0; i < 200 && !condition(); i += 1) await new Promise((r) => setImmediate(r));
    };

    it('builds nothing without a window; for one, at most every 500 ms and nothing unchanged', async () => {
      const setItem = vi.spyOn(Storage.prototype, 'setItem');
      const publisher = createContextPublisher();
      publisher.publish(context());
      vi.advanceTimersByTime(1000);
      expect(setItem).not.toHaveBeenCalled();
      const windowSide = new BroadcastChannel(WINDOW_CONTEXT_CHANNEL);
      // A third party on the channel sees the goodbye when the publisher does.
      const publisherSide = new BroadcastChannel(WINDOW_CONTEXT_CHANNEL);
      const texts: string[] = [];
      windowSide.onmessage = (event) => texts.push(event.data.text);
      windowSide.postMessage({ type: 'ai-workspace-window-context-requested', reader: 'w1' });
      await until(() => setItem.mock.calls.length > 0);
      expect(setItem).toHaveBeenCalledTimes(1);
      publisher.publish(context());
      vi.advanceTimersByTime(500);
      expect(setItem).toHaveBeenCalledTimes(1);
      publisher.publish(context([entries[0], { ...entries[1], title: 'Bee' }, entries[2]]));
      vi.advanceTimersByTime(500);
      expect(setItem).toHaveBeenCalledTimes(2);
      expect(JSON.parse(localStorage.getItem(WINDOW_CONTEXT_KEY)!).entries[1]).toEqual(slimEntry({ ...entries[1], title: 'Bee' }));
      await until(() => texts.length === 2);
      expect(texts.map((text) => JSON.parse(text).entries[1].title)).toEqual(['B', 'Bee']);
      const closed = new Promise((r) => { publisherSide.onmessage = r; });
      windowSide.postMessage({ type: 'ai-workspace-window-context-closed', reader: 'w1' });
      await closed;
      for (let i = 0; i < 20; i += 1) await new Promise((r) => setImmediate(r));
      publisher.publish(context());
      vi.advanceTimersByTime(1000);
      expect(setItem).toHaveBeenCalledTimes(2);
      windowSide.close();
      publisherSide.close();
      publisher.dispose();
      setItem.mockRestore();
    });
  });
});
