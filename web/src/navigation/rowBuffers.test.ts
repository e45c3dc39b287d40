import { describe, expect, it } from 'vitest';
import { placeLists, type RowBuffers } from './rowBuffers';

type List = readonly string[];
const list = (...rows: string[]): List => rows;
const NONE = list();

describe('the two row buffers', () => {
  const a = list('a');
  const b = list('b');
  const c = list('c');
  const start: RowBuffers<List> = { front: 0, lists: [a, NONE] };

  it.each([
    ['nothing changed', start, a, null, start],
    ['the hidden buffer draws the prepared rows', start, a, b, { front: 0, lists: [a, b] }],
    ['the front draws a list no buffer holds in place', { front: 0, lists: [a, b] }, c, b, { front: 0, lists: [c, b] }],
    ['the buffer holding the list shown becomes the front, both keep their lists', { front: 0, lists: [a, b] }, b, null, { front: 1, lists: [a, b] }],
    ['the swap also holds when the prepared list is the one shown', { front: 0, lists: [a, b] }, b, b, { front: 1, lists: [a, b] }],
    ['the hidden buffer lets its rows go', { front: 1, lists: [a, b] }, b, NONE, { front: 1, lists: [NONE, b] }],
    ['an empty list shown comes from a hidden buffer that holds it', { front: 1, lists: [NONE, b] }, NONE, null, { front: 0, lists: [NONE, b] }],
  ] as const)('%s', (_name, last, shown, hidden, expected) => {
    const placed = placeLists(last as RowBuffers<List>, shown, hidden);
    expect(placed).toEqual(expected);
    if (expected === last) expect(placed).toBe(last);
  });

  // A search as the list runs it: each key prepares its rows in the hidden buffer, the pause
  // ends with the swap, and the shown rows are let go later. The front always draws the list
  // shown, and at each swap neither buffer's list changes (so neither redraws).
  it('takes a search through keys, pauses, patches and releases', () => {
    let buffers: RowBuffers<List> = { front: 0, lists: [list('all'), NONE] };
    const steps: Array<[string, List, List | null]> = [];
    const q = list('q1', 'q2');
    const qu = list('q1');
    const quPatched = list('q1*');
    const x = list('x');
    steps.push(['key q', list('all'), q], ['key u', list('all'), qu], ['pause over', qu, null]);
    steps.push(['patch while shown', quPatched, null], ['released', quPatched, NONE]);
    steps.push(['key x', quPatched, NONE], ['prepared x', quPatched, x], ['pause over', x, null]);
    let swaps = 0;
    for (const [step, shown, hidden] of steps) {
      const next = placeLists(buffers, shown, hidden);
      expect(next.lists[next.front], step).toBe(shown);
      if (next.front !== buffers.front) {
        swaps += 1;
        expect(next.lists, step).toEqual(buffers.lists);
      }
      buffers = next;
    }
    expect(swaps).toBe(2);
    expect(buffers).toEqual({ front: 0, lists: [x, quPatched] });
  });
});
