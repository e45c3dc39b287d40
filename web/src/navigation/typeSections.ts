// Which type sections the sidebar shows, how they are named, ordered and hidden.
import type { VaultEntry } from '../editor/normalize';
import { builtInType, canonicalTypeName, pluralTypeLabel } from './builtInTypes';
import { isMarkdown } from './listModel';
import { localeCompare } from './sorting';
import { derivedFrom, type Derived } from './derived';
import type { Icon } from '@phosphor-icons/react';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { catalogueTypeIcon } from '../inspector/noteIcons';

// Kept while the changed entries are neither type notes nor become ones.
const neitherIsType = (a: VaultEntry, b: VaultEntry) => a.isA !== 'Type' && b.isA !== 'Type';
let typeNotes: Derived<VaultEntry, ReadonlyMap<string, VaultEntry>> | undefined;

/** Type notes by title and by lower-cased title (the first entry of each key kept). */
export function typeNoteMap(entries: readonly VaultEntry[]): ReadonlyMap<string, VaultEntry> {
  typeNotes = derivedFrom(typeNotes, entries, (list) => {
    const map = new Map<string, VaultEntry>();
    for (const e of list) {
      if (e.isA !== 'Type') continue;
      if (!map.has(e.title)) map.set(e.title, e);
      const lower = e.title.toLowerCase();
      if (!map.has(lower)) map.set(lower, e);
    }
    return map;
  }, neitherIsType);
  return typeNotes.value;
}

export function findTypeNote(entries: readonly VaultEntry[], type: string | null | undefined): VaultEntry | undefined {
  return typeNoteIn(typeNoteMap(entries), type);
}

/** A type's note in a map made by `typeNoteMap`. */
export function typeNoteIn(map: ReadonlyMap<string, VaultEntry>, type: string | null | undefined): VaultEntry | undefined {
  if (!type) return undefined;
  return map.get(type) ?? map.get(type.toLowerCase());
}

/** How a type is drawn wherever a note's type shows: its type note's colour and icon, else the built-in ones. */
export interface TypeLook {
  color: string;
  lightColor: string;
  icon: Icon;
}

export function typeLook(map: ReadonlyMap<string, VaultEntry>, type: string | null | undefined): TypeLook {
  const note = typeNoteIn(map, type);
  return {
    color: typeAccentColor(type, note?.color),
    lightColor: typeAccentLightColor(type, note?.color),
    icon: catalogueTypeIcon(type, note?.icon),
  };
}

export interface TypeSection {
  type: string;
  label: string;
  /** The type note's icon name, else the built-in icon name, else "file-text". */
  iconName: string;
  color: string | null;
  visible: boolean;
  typeNote: VaultEntry | undefined;
  order: number | null;
}

export function sectionLabel(type: string, typeNote: VaultEntry | undefined): string {
  if (typeNote?.sidebarLabel) return typeNote.sidebarLabel;
  const builtIn = builtInType(type);
  if (builtIn && builtIn.name !== 'Note') return builtIn.sectionLabel;
  return pluralTypeLabel(type);
}

const sameSectionFields = (a: VaultEntry, b: VaultEntry) => neitherIsType(a, b) && a.isA === b.isA && a.archived === b.archived && a.fileKind === b.fileKind;
let sections: Derived<VaultEntry, TypeSection[]> | undefined;
let sectionsIcons: ((name: string) => boolean) | undefined;

/** `buildTypeSections`, kept while the changed entries keep their type, archived flag and kind. */
export function typeSectionsOf(entries: readonly VaultEntry[], knownIcon: (name: string) => boolean): readonly TypeSection[] {
  if (sectionsIcons !== knownIcon) sections = undefined;
  sectionsIcons = knownIcon;
  sections = derivedFrom(sections, entries, (list) => buildTypeSections(list, knownIcon), sameSectionFields);
  return sections.value;
}

/** All sections, visible and hidden, in sidebar order. */
export function buildTypeSections(entries: readonly VaultEntry[], knownIcon: (name: string) => boolean): TypeSection[] {
  const typeNotes = typeNoteMap(entries);
  const names: string[] = [];
  for (const e of entries) if (isMarkdown(e) && !e.archived && e.isA) names.push(e.isA);
  for (const e of entries) if (e.isA === 'Type' && !e.archived) names.push(e.title);

  const seen = new Set<string>();
  const types: string[] = [];
  for (const raw of names) {
    const note = typeNotes.get(raw) ?? typeNotes.get(raw.toLowerCase());
    const name = note ? note.title : canonicalTypeName(raw);
    if (!name) continue;
    const key = name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    types.push(name);
  }
  const journalNote = entries.some((e) => e.isA === 'Type' && !e.archived && e.title.trim().toLowerCase() === 'journal');
  const sections = types
    .filter((type) => type.toLowerCase() !== 'journal' || journalNote)
    .map((type): TypeSection => {
      const typeNote = typeNotes.get(type) ?? typeNotes.get(type.toLowerCase());
      const own = typeNote?.icon ?? null;
      const iconName = own ? (knownIcon(own) ? own : 'file-text') : builtInType(type)?.icon ?? 'file-text';
      return {
        type,
        label: sectionLabel(type, typeNote),
        iconName,
        color: typeNote?.color ?? null,
        visible: typeNote?.visible !== false,
        typeNote,
        order: typeNote?.order ?? null,
      };
    });
  return sections.sort((a, b) => {
    const oa = a.order ?? Infinity;
    const ob = b.order ?? Infinity;
    if (oa !== ob) return oa < ob ? -1 : 1;
    return localeCompare(a.label, b.label);
  });
}
