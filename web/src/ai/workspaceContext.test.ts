import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { noteListItemsOf } from './aiContext';
import { WINDOW_CONTEXT_KEY, contextText, createContextPublisher, slimEntry, type WorkspaceWindowContext } from './workspaceContext';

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
      vi.useFakeTimers();
      localStorage.clear();
    });
    afterEach(() => vi.useRealTimers());

    it('writes at most every 500 ms, and nothing when nothing changed', () => {
      const setItem = vi.spyOn(Storage.prototype, 'setItem');
      const publisher = createContextPublisher();
      publisher.publish(context());
      publisher.publish(context());
      vi.advanceTimersByTime(0);
      expect(setItem).toHaveBeenCalledTimes(1);
      publisher.publish(context());
      vi.advanceTimersByTime(500);
      expect(setItem).toHaveBeenCalledTimes(1);
      publisher.publish(context([entries[0], { ...entries[1], title: 'Bee' }, entries[2]]));
      vi.advanceTimersByTime(500);
      expect(setItem).toHaveBeenCalledTimes(2);
      expect(JSON.parse(localStorage.getItem(WINDOW_CONTEXT_KEY)!).entries[1]).toEqual(slimEntry({ ...entries[1], title: 'Bee' }));
      publisher.dispose();
      setItem.mockRestore();
    });
  });
});
