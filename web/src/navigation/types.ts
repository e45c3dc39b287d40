// What the sidebar selects and how lists are sorted: the records the sidebar, the note
// list and the list model share.
import type { VaultEntry } from '../editor/normalize';

export type SidebarFilter = 'all' | 'archived' | 'changes' | 'pulse' | 'inbox' | 'favorites';
export type MissionStatusKey = 'all' | 'draft' | 'in_review' | 'certified' | 'paid' | 'delivered' | 'failed';

export type SidebarSelection =
  | { kind: 'filter'; filter: SidebarFilter }
  | { kind: 'sectionGroup'; type: string }
  | { kind: 'folder'; path: string; rootPath?: string }
  | { kind: 'entity'; entry: VaultEntry }
  | { kind: 'view'; filename: string }
  | { kind: 'missions'; status: MissionStatusKey };

/** The pill sub-filter of section and folder lists. */
export type NoteListFilter = 'open' | 'archived';

export type BuiltInSortOption = 'modified' | 'created' | 'title' | 'status';
export type SortOption = BuiltInSortOption | `property:${string}`;
export type SortDirection = 'asc' | 'desc';

export interface SortPreference {
  option: SortOption;
  direction: SortDirection;
}

export interface RelationshipGroup {
  label: string;
  entries: VaultEntry[];
}

/** Which files All Notes shows besides Markdown notes. */
export interface FileVisibility {
  pdfs: boolean;
  images: boolean;
  unsupported: boolean;
}

export const HIDDEN_FILES: FileVisibility = Object.freeze({ pdfs: false, images: false, unsupported: false });

export const ALL_NOTES: SidebarSelection = Object.freeze({ kind: 'filter', filter: 'all' }) as SidebarSelection;

export function fileVisibilityFromSettings(settings: Record<string, unknown> | null | undefined): FileVisibility {
  return {
    pdfs: settings?.all_notes_show_pdfs === true,
    images: settings?.all_notes_show_images === true,
    unsupported: settings?.all_notes_show_unsupported === true,
  };
}

export function selectionsEqual(a: SidebarSelection, b: SidebarSelection): boolean {
  if (a.kind !== b.kind) return false;
  switch (a.kind) {
    case 'filter': return a.filter === (b as typeof a).filter;
    case 'sectionGroup': return a.type === (b as typeof a).type;
    case 'folder': return a.path === (b as typeof a).path;
    case 'entity': return a.entry.path === (b as typeof a).entry.path;
    case 'view': return a.filename === (b as typeof a).filename;
    case 'missions': return a.status === (b as typeof a).status;
  }
}
