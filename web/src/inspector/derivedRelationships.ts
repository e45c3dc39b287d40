// The inverse of other notes' relationships, grouped as the reader thinks of them: a
// project's "belongs to" seen from the other side is its children (or its events).
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { localeCompare } from '../navigation/sorting';
import type { ReferencedByItem } from './backlinkIndex';
import { propertyLabel } from './propertiesModel';

export interface DerivedGroup {
  /** The label's translation key for the fixed groups, else the shown text. */
  label: string;
  fixed: boolean;
  entries: VaultEntry[];
  inverseKeys: string[];
}

const FIXED = ['Children', 'Events', 'Referenced by'] as const;

const englishKey = (key: string) => key.toLowerCase().replace(/_/g, ' ');

function groupLabel(item: ReferencedByItem, t: Translator): { label: string; fixed: boolean } {
  const key = englishKey(item.viaKey);
  const isEvent = item.entry.isA === 'Event';
  if (key === 'belongs to') return { label: isEvent ? 'Events' : 'Children', fixed: true };
  if (key === 'related to') return { label: isEvent ? 'Events' : 'Referenced by', fixed: true };
  return { label: `← ${propertyLabel(item.viaKey, t)}`, fixed: false };
}

export function groupDerivedRelationships(items: readonly ReferencedByItem[], t: Translator): DerivedGroup[] {
  const groups = new Map<string, { fixed: boolean; entries: VaultEntry[]; keys: Set<string> }>();
  for (const item of items) {
    const { label, fixed } = groupLabel(item, t);
    let group = groups.get(label);
    if (!group) groups.set(label, (group = { fixed, entries: [], keys: new Set() }));
    if (!group.entries.includes(item.entry)) group.entries.push(item.entry);
    group.keys.add(propertyLabel(item.viaKey, t));
  }
  const fixed = FIXED.filter((label) => groups.has(label));
  const others = [...groups.keys()].filter((label) => !groups.get(label)!.fixed).sort(localeCompare);
  return [...fixed, ...others].map((label) => {
    const group = groups.get(label)!;
    return { label, fixed: group.fixed, entries: group.entries, inverseKeys: [...group.keys].sort(localeCompare) };
  });
}
