// Stored sort choices of the main list and of neighbourhood groups, and where a new sort
// choice is written: the section's type note, the selected view, or local storage.
import type { VaultEntry } from '../editor/normalize';
import type { SavedView } from '../vault/types';
import { LIST_GROUP, defaultDirection, parseSortPreference, sortText } from './sorting';
import type { SidebarSelection, SortOption, SortPreference } from './types';

export const SORT_PREFERENCES_KEY = 'velto-sort-preferences';

function storage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

export function readSortPreferences(): Record<string, SortPreference> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage()?.getItem(SORT_PREFERENCES_KEY) ?? '{}');
  } catch {
    return {};
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const result: Record<string, SortPreference> = {};
  for (const [label, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof value === 'string') {
      const asText = parseSortPreference(`${value}:${defaultDirection(value as SortOption)}`);
      if (asText) result[label] = asText;
    } else if (value && typeof value === 'object') {
      const { option, direction } = value as Record<string, unknown>;
      const pref = parseSortPreference(`${String(option)}:${String(direction)}`);
      if (pref) result[label] = pref;
    }
  }
  return result;
}

export function writeSortPreferences(prefs: Readonly<Record<string, SortPreference>>): void {
  try {
    const store = storage();
    if (!store) return;
    if (Object.keys(prefs).length === 0) store.removeItem(SORT_PREFERENCES_KEY);
    else store.setItem(SORT_PREFERENCES_KEY, JSON.stringify(prefs));
  } catch {
    /* storage unavailable: the choice lasts while the window lives */
  }
}

export interface SortWriters {
  /** Writes one frontmatter key of a note and patches its entry in memory. */
  updateFrontmatter(path: string, key: string, value: string): Promise<unknown>;
  /** Merges fields into a saved view's definition and saves it. */
  updateView(filename: string, patch: Partial<SavedView['definition']>): Promise<unknown>;
}

export interface SortContext {
  selection: SidebarSelection;
  typeNote: VaultEntry | undefined;
  view: SavedView | undefined;
}

/**
 * Stores a sort choice. The main list of a section writes into its type note and of a view
 * into the view; everything else (and a section without a type note) stays in storage.
 * Gives the stored preferences after the change.
 */
export async function changeListSort(
  group: string,
  preference: SortPreference,
  context: SortContext,
  writers: SortWriters,
): Promise<Record<string, SortPreference>> {
  const prefs = readSortPreferences();
  if (group === LIST_GROUP && context.selection.kind === 'sectionGroup' && context.typeNote) {
    await writers.updateFrontmatter(context.typeNote.path, '_sort', sortText(preference));
    delete prefs[LIST_GROUP];
    writeSortPreferences(prefs);
    return prefs;
  }
  if (group === LIST_GROUP && context.selection.kind === 'view' && context.view) {
    await writers.updateView(context.view.filename, { sort: sortText(preference) });
    return prefs;
  }
  prefs[group] = preference;
  writeSortPreferences(prefs);
  return prefs;
}

const movedTypeNotes = new Set<string>();

/**
 * The one-time move of an old main-list sort into a type note that has none: at most once
 * per type note while the window lives. Gives true when the sort was moved; a failed write
 * is logged and gives false.
 */
export function moveListSortIntoTypeNote(typeNote: VaultEntry | undefined, writers: Pick<SortWriters, 'updateFrontmatter'>): Promise<boolean> {
  if (!typeNote || parseSortPreference(typeNote.sort) || movedTypeNotes.has(typeNote.path)) return Promise.resolve(false);
  const prefs = readSortPreferences();
  const stored = prefs[LIST_GROUP];
  if (!stored) return Promise.resolve(false);
  movedTypeNotes.add(typeNote.path);
  return writers.updateFrontmatter(typeNote.path, '_sort', sortText(stored)).then(() => {
    const now = readSortPreferences();
    delete now[LIST_GROUP];
    writeSortPreferences(now);
    return true;
  }, (error: unknown) => {
    // The old sort stays where it was and the move may be tried again; nothing is lost.
    movedTypeNotes.delete(typeNote.path);
    console.warn('[sort] Failed to move the list sort into the type note:', error);
    return false;
  });
}

/** Tests: forget which type notes took the old sort. */
export function resetSortMoves(): void {
  movedTypeNotes.clear();
}
