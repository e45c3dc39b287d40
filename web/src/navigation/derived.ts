// Lists and counts derived from the vault's entry list, brought up to date from the list
// they were last made from. The store replaces only the entries that changed and keeps
// the others as the same objects, so a patch while the user types re-evaluates one entry
// and copies the rest by reference instead of filtering, counting and sorting them again.

/** Positions at which `next` holds another object than `prev`; null when the lengths differ or too many changed. */
export function changedPositions<T>(prev: readonly T[], next: readonly T[]): number[] | null {
  if (prev.length !== next.length) return null;
  const limit = Math.max(64, next.length >> 4);
  const changed: number[] = [];
  for (let i = 0; i < next.length; i += 1) {
    if (prev[i] === next[i]) continue;
    changed.push(i);
    if (changed.length > limit) return null;
  }
  return changed;
}

// Many derived values follow the same list, each from the list it last saw: a comparison
// is made once per pair of lists. Both keys are weak, so no list keeps older ones alive.
const diffs = new WeakMap<readonly unknown[], WeakMap<readonly unknown[], number[] | null>>();
export function diff<T>(prev: readonly T[], next: readonly T[]): number[] | null {
  let byPrev = diffs.get(next);
  if (!byPrev) diffs.set(next, (byPrev = new WeakMap()));
  let changed = byPrev.get(prev);
  if (changed === undefined) byPrev.set(prev, (changed = changedPositions(prev, next)));
  return changed;
}

function lowerBound(sorted: readonly number[], value: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The entries of `source` a test keeps, in source order; `at` holds each one's source position. */
export interface Subset<T> {
  readonly source: readonly T[];
  readonly items: readonly T[];
  readonly at: readonly number[];
}

/** The subset of `source` that `keep` keeps; from `last` (same test) only the changed entries are tested. */
export function subsetFrom<T>(last: Subset<T> | undefined, source: readonly T[], keep: (item: T) => boolean): Subset<T> {
  if (last && last.source === source) return last;
  const changed = last ? diff(last.source, source) : null;
  if (!last || !changed) {
    const items: T[] = [];
    const at: number[] = [];
    for (let i = 0; i < source.length; i += 1) {
      if (!keep(source[i])) continue;
      items.push(source[i]);
      at.push(i);
    }
    return { source, items, at };
  }
  let items = last.items as T[];
  let at = last.at as number[];
  let itemsCopied = false;
  let atCopied = false;
  for (const i of changed) {
    const k = lowerBound(at, i);
    const was = k < at.length && at[k] === i;
    const is = keep(source[i]);
    if (!was && !is) continue;
    if (!itemsCopied) {
      items = items.slice();
      itemsCopied = true;
    }
    if (was && is) {
      items[k] = source[i];
      continue;
    }
    // Positions change only when an entry comes in or goes out.
    if (!atCopied) {
      at = at.slice();
      atCopied = true;
    }
    if (was) {
      items.splice(k, 1);
      at.splice(k, 1);
    } else {
      items.splice(k, 0, source[i]);
      at.splice(k, 0, i);
    }
  }
  return { source, items, at };
}

/** The part of a subset that `keep` also keeps (a narrower test over the same source). */
export function narrowSubset<T>(last: Subset<T>, keep: (item: T) => boolean): Subset<T> {
  const items: T[] = [];
  const at: number[] = [];
  for (let k = 0; k < last.items.length; k += 1) {
    if (!keep(last.items[k])) continue;
    items.push(last.items[k]);
    at.push(last.at[k]);
  }
  return { source: last.source, items, at };
}

/** A value computed from a whole list. */
export interface Derived<T, V> {
  readonly source: readonly T[];
  readonly value: V;
}

/**
 * `compute(source)`, or the last value when every changed entry is the `same` as the one it
 * replaced for this value (a count that reads the type and the archived flag does not move
 * when a title does).
 */
export function derivedFrom<T, V>(last: Derived<T, V> | undefined, source: readonly T[], compute: (source: readonly T[]) => V, same: (before: T, after: T) => boolean): Derived<T, V> {
  if (last && last.source === source) return last;
  const changed = last ? diff(last.source, source) : null;
  if (last && changed && changed.every((i) => same(last.source[i], source[i]))) return { source, value: last.value };
  return { source, value: compute(source) };
}

/** A list sorted by one comparator; ties keep the order of the source. */
export interface Sorted<T> {
  readonly source: readonly T[];
  readonly compare: (a: T, b: T) => number;
  readonly items: readonly T[];
}

function stableSort<T>(source: readonly T[], compare: (a: T, b: T) => number): Sorted<T> {
  return { source, compare, items: source.slice().sort(compare) };
}

/** First index whose item does not sort before `item` (or, with `orEqual`, after it). */
function bound<T>(items: readonly T[], item: T, compare: (a: T, b: T) => number, orEqual: boolean): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const c = compare(items[mid], item);
    if (c < 0 || (orEqual && c === 0)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * `source` sorted by `compare` (a stable sort). From `last` (same comparator, same length)
 * each replaced entry is moved to its place instead of sorting the whole list again.
 */
export function sortedFrom<T>(last: Sorted<T> | undefined, source: readonly T[], compare: (a: T, b: T) => number): Sorted<T> {
  if (last && last.source === source && last.compare === compare) return last;
  const changed = last && last.compare === compare ? diff(last.source, source) : null;
  if (!last || !changed) return stableSort(source, compare);
  let items = last.items as T[];
  let copied = false;
  let rank: Map<T, number> | null = null;
  for (const i of changed) {
    const before = last.source[i];
    const after = source[i];
    // The entry it replaced sits among the items that sort equal to it.
    let k = bound(items, before, compare, false);
    while (k < items.length && items[k] !== before && compare(items[k], before) === 0) k += 1;
    if (items[k] !== before) return stableSort(source, compare);
    if (!copied) {
      items = items.slice();
      copied = true;
    }
    if (compare(before, after) === 0) {
      items[k] = after;
      continue;
    }
    items.splice(k, 1);
    const lo = bound(items, after, compare, false);
    const hi = bound(items, after, compare, true);
    let place = lo;
    if (hi > lo) {
      // Equal keys: the source order decides, as the full sort would (with one entry
      // changed, every other item is the source's own object).
      if (changed.length > 1) return stableSort(source, compare);
      rank ??= new Map(source.map((item, index) => [item, index] as const));
      while (place < hi && (rank.get(items[place]) ?? -1) < i) place += 1;
    }
    items.splice(place, 0, after);
  }
  return { source, compare, items };
}

/** The last few derived values by key, the least recently used one dropped first. */
export class DerivedStore<V> {
  private readonly slots = new Map<string, V>();
  constructor(private readonly limit: number) {}

  get(key: string): V | undefined {
    const value = this.slots.get(key);
    if (value !== undefined) {
      this.slots.delete(key);
      this.slots.set(key, value);
    }
    return value;
  }

  set(key: string, value: V): V {
    this.slots.delete(key);
    this.slots.set(key, value);
    if (this.slots.size > this.limit) this.slots.delete(this.slots.keys().next().value as string);
    return value;
  }
}
