// The note pickers' search: quick open's ranking over the same candidates, with what a
// row shows of each note's type. The inspector's relation inputs and quick open rank alike.
import type { Icon } from '@phosphor-icons/react';
import type { VaultEntry } from '../editor/normalize';
import { quickOpenResults } from '../navigation/paletteScoring';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { typeIcon } from './noteIcons';

export interface NoteSearchResult {
  entry: VaultEntry;
  title: string;
  icon: string | null;
  typeName: string | null;
  typeColor: string;
  typeLightColor: string;
  typeIcon: Icon;
}

export const PICKER_LIMIT = 8;

const typeMaps = new WeakMap<readonly VaultEntry[], Map<string, VaultEntry>>();

/** Title → type note, built once per entries list. */
export function typeEntryMap(entries: readonly VaultEntry[]): Map<string, VaultEntry> {
  let map = typeMaps.get(entries);
  if (!map) {
    map = new Map();
    for (const entry of entries) if (entry.isA === 'Type' && !map.has(entry.title)) map.set(entry.title, entry);
    typeMaps.set(entries, map);
  }
  return map;
}

export function describeNote(entry: VaultEntry, types: ReadonlyMap<string, VaultEntry>): NoteSearchResult {
  const typeNote = entry.isA ? types.get(entry.isA) : undefined;
  return {
    entry,
    title: entry.title,
    icon: entry.icon,
    typeName: entry.isA,
    typeColor: typeAccentColor(entry.isA, typeNote?.color),
    typeLightColor: typeAccentLightColor(entry.isA, typeNote?.color),
    typeIcon: typeIcon(entry.isA, typeNote?.icon),
  };
}

export function searchNotesForPicker(entries: readonly VaultEntry[], query: string, limit = 20): NoteSearchResult[] {
  const types = typeEntryMap(entries);
  return quickOpenResults(entries, query, limit).map((entry) => describeNote(entry, types));
}
