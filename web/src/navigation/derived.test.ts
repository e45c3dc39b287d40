import { describe, expect, it } from 'vitest';
import { derivedFrom, narrowSubset, sortedFrom, subsetFrom, type Sorted, type Subset } from './derived';

interface Item { id: number; key: number; on: boolean }

// A small deterministic generator, so a failing sequence can be replayed.
function random(seed: number) {
  let s = seed;
  return (n: number) => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s % n;
  };
}

const byKey = (a: Item, b: Item) => a.key - b.key;
const fullSort = (list: readonly Item[]) => list.slice().sort(byKey);

describe('lists brought up to date from the entries that changed', () => {
  // Each step replaces a few items the way the store does (new objects, the rest kept) and
  // compares the kept results with a full recomputation. Few distinct keys make ties common.
  it.each([
    ['one item per step, many ties', 1, 4],
    ['several items per step, many ties', 5, 4],
    ['one item per step, distinct keys', 1, 1000],
  ])('%s', (_name, perStep, keys) => {
    const next = random(perStep * 31 + keys);
    let list: Item[] = Array.from({ length: 200 }, (_, id) => ({ id, key: next(keys), on: next(2) === 0 }));
    let subset: Subset<Item> | undefined;
    let sorted: Sorted<Item> | undefined;
    let count: { source: readonly Item[]; value: number } | undefined;
    const keep = (item: Item) => item.on;
    for (let step = 0; step < 300; step += 1) {
      subset = subsetFrom(subset, list, keep);
      sorted = sortedFrom(sorted, list, byKey);
      count = derivedFrom(count, list, (l) => l.filter(keep).length, (a, b) => a.on === b.on);
      expect(subset.items).toEqual(list.filter(keep));
      expect(subset.at).toEqual(list.flatMap((item, i) => (keep(item) ? [i] : [])));
      expect(sorted.items.map((i) => i.id)).toEqual(fullSort(list).map((i) => i.id));
      expect(count.value).toBe(list.filter(keep).length);
      list = list.slice();
      for (let k = 0; k < perStep; k += 1) {
        const at = next(list.length);
        list[at] = { ...list[at], key: next(3) === 0 ? next(keys) : list[at].key, on: next(4) === 0 ? !list[at].on : list[at].on };
      }
    }
  });

  it('keeps the same arrays when nothing they hold changed', () => {
    const list = [{ id: 0, key: 1, on: true }, { id: 1, key: 0, on: false }];
    const subset = subsetFrom(undefined, list, (i) => i.on);
    const sorted = sortedFrom(undefined, list, byKey);
    const patched = [list[0], { ...list[1], key: 0 }];
    expect(subsetFrom(subset, patched, (i) => i.on).items).toBe(subset.items);
    expect(sortedFrom(sorted, patched, byKey).items).not.toBe(sorted.items);
    expect(sortedFrom(sorted, patched, byKey).items).toEqual([patched[1], patched[0]]);
  });

  it('starts again from the whole list when its length changes or a new comparator is given', () => {
    const list = [{ id: 0, key: 2, on: true }, { id: 1, key: 1, on: true }];
    const sorted = sortedFrom(undefined, list, byKey);
    const longer = [...list, { id: 2, key: 0, on: false }];
    expect(subsetFrom(subsetFrom(undefined, list, (i) => i.on), longer, (i) => i.on).items.map((i) => i.id)).toEqual([0, 1]);
    expect(sortedFrom(sorted, longer, byKey).items.map((i) => i.id)).toEqual([2, 1, 0]);
    const reversed = (a: Item, b: Item) => b.key - a.key;
    expect(sortedFrom(sorted, list, reversed).items.map((i) => i.id)).toEqual([0, 1]);
  });

  it('a narrower test keeps only what the wider one kept', () => {
    const list = Array.from({ length: 10 }, (_, id) => ({ id, key: id, on: id % 2 === 0 }));
    const wide = subsetFrom(undefined, list, (i) => i.on);
    const narrow = narrowSubset(wide, (i) => i.key > 4);
    expect(narrow).toEqual(subsetFrom(undefined, list, (i) => i.on && i.key > 4));
  });
});
