// Which entries a sidebar selection lists, the Inbox and changes lists, and the counts the
// sidebar and the pills show. Pure functions over the entries in memory; each list and
// count is kept per selection and brought up to date from the entries that changed, so the
// results are shared and must not be changed by the caller.
import type { VaultEntry } from '../editor/normalize';
import type { ModifiedFile, SavedView } from '../vault/types';
import { DerivedStore, derivedFrom, sortedFrom, subsetFrom, type Derived, type Sorted, type Subset } from './derived';
import { matchesFilterGroup } from './filters';
import { isInFolder, isUnderAttachments, normalizeSlashes, relativePathOf } from './paths';
import { HIDDEN_FILES, type FileVisibility, type MissionStatusKey, type NoteListFilter, type SidebarSelection } from './types';

export type PreviewKind = 'image' | 'pdf' | 'audio' | 'video';

const PREVIEW_EXTENSIONS: ReadonlyArray<[PreviewKind, readonly string[]]> = [
  ['image', ['apng', 'avif', 'bmp', 'gif', 'ico', 'jpeg', 'jpg', 'png', 'svg', 'tif', 'tiff', 'webp']],
  ['pdf', ['pdf']],
  ['audio', ['aac', 'flac', 'm4a', 'mp3', 'oga', 'ogg', 'opus', 'wav', 'wave']],
  ['video', ['m4v', 'mov', 'mp4', 'ogv', 'webm']],
];
const PREVIEW_BY_EXTENSION = new Map(PREVIEW_EXTENSIONS.flatMap(([kind, exts]) => exts.map((ext) => [ext, kind] as const)));

export const isMarkdown = (entry: VaultEntry): boolean => entry.fileKind === undefined || entry.fileKind === 'markdown';

function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toLowerCase();
}

export function previewKindOf(entry: VaultEntry): PreviewKind | null {
  if (entry.fileKind !== undefined && entry.fileKind !== 'binary') return null;
  const name = entry.filename || entry.path.slice(entry.path.replace(/\\/g, '/').lastIndexOf('/') + 1);
  const ext = extensionOf(name);
  return ext ? PREVIEW_BY_EXTENSION.get(ext) ?? null : null;
}

export function missionStatusOf(entry: VaultEntry): string {
  const status = entry.properties.mission_status;
  return typeof status === 'string' && status !== '' ? status : 'draft';
}

export const isMission = (entry: VaultEntry): boolean => !entry.archived && entry.isA === 'Mission';

export interface ListOptions {
  vaultPath?: string | null;
  subFilter?: NoteListFilter | null;
  views?: readonly SavedView[];
  fileVisibility?: FileVisibility;
}

/** Whether All Notes shows the entry (archived or not). */
export function isVisibleInAllNotes(entry: VaultEntry, vaultPath: string | null | undefined, visibility: FileVisibility = HIDDEN_FILES): boolean {
  if (isUnderAttachments(relativePathOf(entry, vaultPath))) return false;
  if (isMarkdown(entry)) return true;
  const kind = previewKindOf(entry);
  if (kind === 'pdf') return visibility.pdfs;
  if (kind === 'image') return visibility.images;
  return visibility.unsupported;
}

function inFolderSelection(entry: VaultEntry, selection: Extract<SidebarSelection, { kind: 'folder' }>, vaultPath: string | null | undefined): boolean {
  const root = selection.path === '' ? selection.rootPath ?? vaultPath : vaultPath;
  return isInFolder(relativePathOf(entry, root), normalizeSlashes(selection.path));
}

const keepBySubFilter = (subFilter: NoteListFilter | null | undefined) =>
  subFilter === 'archived' ? (e: VaultEntry) => e.archived : (e: VaultEntry) => !e.archived;

export function viewByFilename(views: readonly SavedView[] | undefined, filename: string): SavedView | undefined {
  return views?.find((v) => v.filename === filename);
}

const NOTHING: readonly VaultEntry[] = Object.freeze([]);

// The last list of each selection, by a key naming everything its test reads.
const subsets = new DerivedStore<Subset<VaultEntry>>(32);
function keptList(key: string, entries: readonly VaultEntry[], keep: (e: VaultEntry) => boolean): readonly VaultEntry[] {
  return subsets.set(key, subsetFrom(subsets.get(key), entries, keep)).items;
}

const visibilityKey = (v: FileVisibility = HIDDEN_FILES) => `${+v.pdfs}${+v.images}${+v.unsupported}`;

// A view's list per filter group, for the day its relative dates were read on.
const viewLists = new WeakMap<object, { day: number; subset: Subset<VaultEntry> }>();
const dayOf = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();

export function viewEntries(entries: readonly VaultEntry[], view: SavedView | undefined, now: Date = new Date()): readonly VaultEntry[] {
  if (!view) return NOTHING;
  const filters = view.definition.filters;
  const keep = (e: VaultEntry) => isMarkdown(e) && !e.archived && matchesFilterGroup(filters, e, now);
  if (!filters || typeof filters !== 'object') return keptList('view:', entries, keep);
  const day = dayOf(now);
  const slot = viewLists.get(filters);
  const subset = subsetFrom(slot?.day === day ? slot.subset : undefined, entries, keep);
  viewLists.set(filters, { day, subset });
  return subset.items;
}

/** The entries a selection lists, unsorted. */
export function entriesForSelection(entries: readonly VaultEntry[], selection: SidebarSelection, options: ListOptions = {}): readonly VaultEntry[] {
  const { vaultPath, subFilter } = options;
  const archived = subFilter === 'archived';
  switch (selection.kind) {
    case 'entity': return NOTHING;
    case 'view': return viewEntries(entries, viewByFilename(options.views, selection.filename));
    case 'folder': {
      const keep = keepBySubFilter(subFilter);
      return keptList(`folder:${+archived}:${vaultPath ?? ''}:${selection.rootPath ?? ''}:${selection.path}`, entries, (e) => inFolderSelection(e, selection, vaultPath) && keep(e));
    }
    case 'sectionGroup': {
      const keep = keepBySubFilter(subFilter);
      return keptList(`type:${+archived}:${selection.type}`, entries, (e) => isMarkdown(e) && e.isA === selection.type && keep(e));
    }
    case 'missions':
      return keptList(`missions:${selection.status}`, entries, (e) => isMission(e) && (selection.status === 'all' || missionStatusOf(e) === selection.status));
    case 'filter':
      switch (selection.filter) {
        case 'all': {
          const keep = keepBySubFilter(subFilter);
          return keptList(`all:${+archived}:${visibilityKey(options.fileVisibility)}:${vaultPath ?? ''}`, entries, (e) => keep(e) && isVisibleInAllNotes(e, vaultPath, options.fileVisibility));
        }
        case 'archived': return keptList('archived', entries, (e) => isMarkdown(e) && e.archived);
        case 'favorites': return keptList('favorites', entries, (e) => isMarkdown(e) && e.favorite && !e.archived);
        default: return NOTHING;
      }
  }
}

let favorites: { from: readonly VaultEntry[]; sorted: readonly VaultEntry[] } | null = null;

/** The sidebar's favourites: not archived, by `_favorite_index`, ties in list order. */
export function sidebarFavorites(entries: readonly VaultEntry[]): readonly VaultEntry[] {
  const kept = keptList('sidebar-favorites', entries, (e) => e.favorite && !e.archived);
  if (favorites?.from !== kept) {
    const sorted = kept.map((e, i) => [e, i] as const)
      .sort(([a, ia], [b, ib]) => (a.favoriteIndex ?? Infinity) - (b.favoriteIndex ?? Infinity) || ia - ib)
      .map(([e]) => e);
    favorites = { from: kept, sorted };
  }
  return favorites.sorted;
}

export type InboxPeriod = 'week' | 'month' | 'quarter' | 'all';
const PERIOD_DAYS: Readonly<Record<InboxPeriod, number | null>> = { week: 7, month: 30, quarter: 90, all: null };

const inInbox = (e: VaultEntry) => isMarkdown(e) && !e.archived && e.isA !== 'Type' && !e.organized;
const newestFirst = (a: VaultEntry, b: VaultEntry) => (b.createdAt ?? 0) - (a.createdAt ?? 0);
let inboxSorted: Sorted<VaultEntry> | undefined;

export function inboxEntries(entries: readonly VaultEntry[], period: InboxPeriod = 'all', nowSeconds = Date.now() / 1000): readonly VaultEntry[] {
  const days = PERIOD_DAYS[period];
  if (days === null) {
    // The whole Inbox reads no clock: kept and brought up to date like the other lists.
    inboxSorted = sortedFrom(inboxSorted, keptList('inbox', entries, inInbox), newestFirst);
    return inboxSorted.items;
  }
  const from = nowSeconds - days * 86_400;
  return entries.filter((e) => inInbox(e) && (e.createdAt ?? 0) >= from).sort(newestFirst);
}

export interface ChangeInfo {
  status: string;
  relativePath: string;
  addedLines: number | null;
  deletedLines: number | null;
  binary: boolean;
  /** A deleted file that no entry stands for: the row opens the deleted-note preview. */
  deletedPreview: boolean;
}

export type ChangeEntry = VaultEntry & { change: ChangeInfo };

function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return stem.split('-').filter((p) => p !== '').map((p) => p[0].toUpperCase() + p.slice(1)).join(' ');
}

function recordPath(record: Pick<ModifiedFile, 'path' | 'relativePath'>, vault: string): string[] {
  const paths = [record.path];
  if (record.relativePath !== '' && vault !== '') paths.push(`${vault}/${normalizeSlashes(record.relativePath)}`);
  return paths;
}

/** The files with uncommitted changes, each carrying its change; deleted files get rows of their own. */
export function changesEntries(entries: readonly VaultEntry[], modified: readonly ModifiedFile[], vaultPath: string | null | undefined): ChangeEntry[] {
  const vault = (vaultPath ?? '').replace(/[/\\]+$/, '');
  const byPath = new Map<string, VaultEntry>();
  for (const e of entries) if (!byPath.has(e.path)) byPath.set(e.path, e);
  const rows: ChangeEntry[] = [];
  const seen = new Set<string>();
  const deleted: ModifiedFile[] = [];
  for (const record of modified) {
    const entry = recordPath(record, vault).map((p) => byPath.get(p)).find((e) => e !== undefined);
    if (record.status === 'deleted') {
      if (!entry) deleted.push(record);
      continue;
    }
    if (!entry || seen.has(entry.path)) continue;
    seen.add(entry.path);
    rows.push({ ...entry, change: { status: record.status, relativePath: record.relativePath, addedLines: record.addedLines, deletedLines: record.deletedLines, binary: record.binary, deletedPreview: false } });
  }
  for (const record of deleted) {
    const rel = normalizeSlashes(record.relativePath || record.path);
    const name = rel.slice(rel.lastIndexOf('/') + 1);
    rows.push({
      path: record.path, filename: name, title: titleFromFileName(name), isA: 'Note', aliases: [], belongsTo: [], relatedTo: [],
      status: null, archived: false, modifiedAt: null, createdAt: null, fileSize: 0, snippet: '', wordCount: 0, outgoingLinks: [],
      relationships: {}, properties: {}, icon: null, color: null, order: null, sidebarLabel: null, template: null, sort: null,
      view: null, visible: null, organized: false, favorite: false, favoriteIndex: null, listPropertiesDisplay: [], hasH1: false,
      fileKind: 'markdown',
      change: { status: 'deleted', relativePath: record.relativePath, addedLines: record.addedLines, deletedLines: record.deletedLines, binary: record.binary, deletedPreview: true },
    });
  }
  return rows;
}

// Positions by path, kept while no changed entry changes its path.
let pathPositions: Derived<VaultEntry, ReadonlyMap<string, number>> | undefined;

/** The entry listed at a path (the last one, if the path were listed twice), through one index per listing. */
export function entryAtPath(entries: readonly VaultEntry[], path: string): VaultEntry | undefined {
  pathPositions = derivedFrom(pathPositions, entries, (list) => new Map(list.map((e, i) => [e.path, i] as const)), (a, b) => a.path === b.path);
  const at = pathPositions.value.get(path);
  return at === undefined ? undefined : entries[at];
}

// ---- counts -----------------------------------------------------------------------------

export interface OpenArchived { open: number; archived: number }

function countOpenArchived(entries: readonly VaultEntry[], test: (e: VaultEntry) => boolean): OpenArchived {
  let open = 0;
  let archived = 0;
  for (const e of entries) {
    if (!test(e)) continue;
    if (e.archived) archived += 1;
    else open += 1;
  }
  return { open, archived };
}

// Counts by a key naming what they read; each is kept while the changed entries keep the
// fields it reads.
const counts = new DerivedStore<Derived<VaultEntry, unknown>>(32);
function keptCount<V>(key: string, entries: readonly VaultEntry[], compute: (entries: readonly VaultEntry[]) => V, same: (a: VaultEntry, b: VaultEntry) => boolean): V {
  const last = counts.get(key) as Derived<VaultEntry, V> | undefined;
  return counts.set(key, derivedFrom(last, entries, compute, same)).value as V;
}
const sameTypeAndFlags = (a: VaultEntry, b: VaultEntry) => a.isA === b.isA && a.archived === b.archived && a.fileKind === b.fileKind;
const samePlaceAndFlags = (a: VaultEntry, b: VaultEntry) => a.path === b.path && a.filename === b.filename && a.archived === b.archived && a.fileKind === b.fileKind;
const NO_COUNTS: OpenArchived = Object.freeze({ open: 0, archived: 0 });

export function sectionCounts(entries: readonly VaultEntry[], type: string): OpenArchived {
  return countsByType(entries).get(type) ?? NO_COUNTS;
}

/** Open and archived counts of every type at once (one pass for the whole sidebar). */
export function countsByType(entries: readonly VaultEntry[]): ReadonlyMap<string, OpenArchived> {
  return keptCount('types', entries, countTypes, sameTypeAndFlags);
}

function countTypes(entries: readonly VaultEntry[]): Map<string, OpenArchived> {
  const counts = new Map<string, OpenArchived>();
  for (const e of entries) {
    if (!isMarkdown(e) || !e.isA) continue;
    let slot = counts.get(e.isA);
    if (!slot) counts.set(e.isA, (slot = { open: 0, archived: 0 }));
    if (e.archived) slot.archived += 1;
    else slot.open += 1;
  }
  return counts;
}

export function allNotesCounts(entries: readonly VaultEntry[], vaultPath: string | null | undefined, visibility?: FileVisibility): OpenArchived {
  return keptCount(`all:${visibilityKey(visibility)}:${vaultPath ?? ''}`, entries,
    (list) => countOpenArchived(list, (e) => isVisibleInAllNotes(e, vaultPath, visibility)), samePlaceAndFlags);
}

export function folderCounts(entries: readonly VaultEntry[], selection: Extract<SidebarSelection, { kind: 'folder' }>, vaultPath: string | null | undefined): OpenArchived {
  return keptCount(`folder:${vaultPath ?? ''}:${selection.rootPath ?? ''}:${selection.path}`, entries,
    (list) => countOpenArchived(list, (e) => inFolderSelection(e, selection, vaultPath)), samePlaceAndFlags);
}

export type MissionCounts = Record<MissionStatusKey, number> & { cycleActivity: number };

const sameMissionFields = (a: VaultEntry, b: VaultEntry) => a.isA === b.isA && a.archived === b.archived
  && a.properties.mission_status === b.properties.mission_status && a.properties.mission_cycle_status === b.properties.mission_cycle_status;

export function missionCounts(entries: readonly VaultEntry[]): MissionCounts {
  return keptCount('missions', entries, countMissions, sameMissionFields);
}

function countMissions(entries: readonly VaultEntry[]): MissionCounts {
  const counts: MissionCounts = { all: 0, draft: 0, in_review: 0, certified: 0, paid: 0, delivered: 0, failed: 0, cycleActivity: 0 };
  for (const e of entries) {
    if (!isMission(e)) continue;
    counts.all += 1;
    const status = missionStatusOf(e) as MissionStatusKey;
    if (status in counts && status !== 'all') counts[status] += 1;
    const cycle = e.properties.mission_cycle_status;
    if (cycle === 'opened' || cycle === 'in_review') counts.cycleActivity += 1;
  }
  return counts;
}
