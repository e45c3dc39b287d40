// List sorting: the comparator of a sort preference, its text form, and which source
// decides the sort of the list shown.
import type { VaultEntry } from '../editor/normalize';
import type { SavedView } from '../vault/types';
import type { SidebarSelection, SortDirection, SortOption, SortPreference } from './types';
import { DerivedStore, sortedFrom, type Sorted } from './derived';

/** One collator for every locale comparison of the lists. */
export const collator = new Intl.Collator();
export const localeCompare = (a: string, b: string): number => collator.compare(a, b);

const BUILT_IN_OPTIONS = new Set(['modified', 'created', 'title', 'status']);
export const DEFAULT_SORT: SortPreference = Object.freeze({ option: 'modified', direction: 'desc' }) as SortPreference;

export function defaultDirection(option: SortOption): SortDirection {
  return option === 'modified' || option === 'created' ? 'desc' : 'asc';
}

export function isPropertyOption(option: string): option is `property:${string}` {
  return option.startsWith('property:') && option.length > 'property:'.length;
}

export function propertyKeyOf(option: SortOption): string | null {
  return isPropertyOption(option) ? option.slice('property:'.length) : null;
}

export function sortText(preference: SortPreference): string {
  return `${preference.option}:${preference.direction}`;
}

/** Reads "option:direction"; anything else gives null. */
export function parseSortPreference(text: unknown): SortPreference | null {
  if (typeof text !== 'string') return null;
  const colon = text.lastIndexOf(':');
  if (colon < 0) return null;
  const rawOption = text.slice(0, colon).trim();
  const direction = text.slice(colon + 1).trim();
  if (direction !== 'asc' && direction !== 'desc') return null;
  if (rawOption === '' || rawOption === 'property:') return null;
  const option = BUILT_IN_OPTIONS.has(rawOption) || isPropertyOption(rawOption) ? rawOption : `property:${rawOption}`;
  return { option: option as SortOption, direction };
}

const STATUS_RANK: Readonly<Record<string, number>> = { Active: 0, Paused: 1, Done: 2, Finished: 3 };
const statusRank = (status: string | null) => (status !== null && status in STATUS_RANK ? STATUS_RANK[status] : 999);

const modifiedTime = (e: VaultEntry) => e.modifiedAt ?? e.createdAt ?? 0;
const createdTime = (e: VaultEntry) => e.createdAt ?? e.modifiedAt ?? 0;
const DATE_PREFIX = /^\d{4}-\d{2}-\d{2}/;

function compareValues(a: unknown, b: unknown): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  if (typeof a === 'boolean' && typeof b === 'boolean') return a === b ? 0 : a ? 1 : -1;
  const ta = Array.isArray(a) ? a.join(', ') : String(a);
  const tb = Array.isArray(b) ? b.join(', ') : String(b);
  if (DATE_PREFIX.test(ta) && DATE_PREFIX.test(tb)) {
    const da = Date.parse(ta);
    const db = Date.parse(tb);
    if (!Number.isNaN(da) && !Number.isNaN(db)) return da - db;
  }
  return localeCompare(ta, tb);
}

const isMissing = (value: unknown) => value === undefined || value === null;

export function compareEntries(preference: SortPreference): (a: VaultEntry, b: VaultEntry) => number {
  const m = preference.direction === 'asc' ? 1 : -1;
  switch (preference.option) {
    case 'modified': return (a, b) => m * (modifiedTime(a) - modifiedTime(b));
    case 'created': return (a, b) => m * (createdTime(a) - createdTime(b));
    case 'title': return (a, b) => m * localeCompare(a.title, b.title);
    case 'status': return (a, b) => {
      const diff = statusRank(a.status) - statusRank(b.status);
      return diff !== 0 ? m * diff : modifiedTime(b) - modifiedTime(a);
    };
    default: {
      const key = propertyKeyOf(preference.option) ?? '';
      return (a, b) => {
        const va = a.properties[key];
        const vb = b.properties[key];
        if (isMissing(va) && isMissing(vb)) return 0;
        if (isMissing(va)) return 1;
        if (isMissing(vb)) return -1;
        return m * compareValues(va, vb);
      };
    }
  }
}

/** A stable sort (ties keep the incoming order) into a new list. */
export function sortEntries<T extends VaultEntry>(entries: readonly T[], preference: SortPreference): T[] {
  return entries.slice().sort(compareEntries(preference));
}

// One comparator per preference, so a kept sorted list knows it was sorted the same way.
const comparators = new Map<string, (a: VaultEntry, b: VaultEntry) => number>();
function comparatorOf(preference: SortPreference): (a: VaultEntry, b: VaultEntry) => number {
  const text = sortText(preference);
  let compare = comparators.get(text);
  if (!compare) comparators.set(text, (compare = compareEntries(preference)));
  return compare;
}

const sortedLists = new DerivedStore<Sorted<VaultEntry>>(32);

/**
 * `sortEntries` of a list kept under `key` (the selection it lists): when the list differs
 * from the last one by replaced entries, only those move. The result is shared: not to be
 * changed by the caller.
 */
export function sortedList<T extends VaultEntry>(key: string, entries: readonly T[], preference: SortPreference): readonly T[] {
  const compare = comparatorOf(preference);
  const slot = `${key}\u0000${sortText(preference)}`;
  return sortedLists.set(slot, sortedFrom(sortedLists.get(slot), entries as readonly VaultEntry[], compare)).items as readonly T[];
}

/** The property keys of the listed entries in locale order, the current option's key kept. */
export function customPropertyOptions(entries: readonly VaultEntry[], current?: SortOption | null): string[] {
  const keys = new Set<string>();
  for (const entry of entries) for (const key of Object.keys(entry.properties)) keys.add(key);
  const currentKey = current ? propertyKeyOf(current) : null;
  if (currentKey !== null) keys.add(currentKey);
  return [...keys].sort(localeCompare);
}

/** The sort actually applied: a property nobody in the list has falls back to the default. */
export function applicableSort(preference: SortPreference, entries: readonly VaultEntry[]): SortPreference {
  const key = propertyKeyOf(preference.option);
  if (key === null) return preference;
  return entries.some((e) => key in e.properties) ? preference : DEFAULT_SORT;
}

export const LIST_GROUP = '__list__';

export function effectiveListSort(
  selection: SidebarSelection,
  typeNote: VaultEntry | undefined,
  view: SavedView | undefined,
  stored: Readonly<Record<string, SortPreference>>,
): SortPreference {
  if (selection.kind === 'sectionGroup') {
    const fromType = parseSortPreference(typeNote?.sort);
    if (fromType) return fromType;
  }
  if (selection.kind === 'view') return parseSortPreference(view?.definition.sort) ?? DEFAULT_SORT;
  return stored[LIST_GROUP] ?? DEFAULT_SORT;
}
