// Which entries a sidebar selection lists, the Inbox and changes lists, and the counts the
// sidebar and the pills show. Pure functions over the entries in memory.
import type { VaultEntry } from '../editor/normalize';
import type { ModifiedFile, SavedView } from '../vault/types';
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

export function viewEntries(entries: readonly VaultEntry[], view: SavedView | undefined): VaultEntry[] {
  if (!view) return [];
  const filters = view.definition.filters;
  return entries.filter((e) => isMarkdown(e) && !e.archived && matchesFilterGroup(filters, e));
}

/** The entries a selection lists, unsorted. */
export function entriesForSelection(entries: readonly VaultEntry[], selection: SidebarSelection, options: ListOptions = {}): VaultEntry[] {
  const { vaultPath, subFilter } = options;
  switch (selection.kind) {
    case 'entity': return [];
    case 'view': return viewEntries(entries, viewByFilename(options.views, selection.filename));
    case 'folder': {
      const keep = keepBySubFilter(subFilter);
      return entries.filter((e) => inFolderSelection(e, selection, vaultPath) && keep(e));
    }
    case 'sectionGroup': {
      const keep = keepBySubFilter(subFilter);
      return entries.filter((e) => isMarkdown(e) && e.isA === selection.type && keep(e));
    }
    case 'missions':
      return entries.filter((e) => isMission(e) && (selection.status === 'all' || missionStatusOf(e) === selection.status));
    case 'filter':
      switch (selection.filter) {
        case 'all': {
          const keep = keepBySubFilter(subFilter);
          return entries.filter((e) => keep(e) && isVisibleInAllNotes(e, vaultPath, options.fileVisibility));
        }
        case 'archived': return entries.filter((e) => isMarkdown(e) && e.archived);
        case 'favorites': return entries.filter((e) => isMarkdown(e) && e.favorite && !e.archived);
        default: return [];
      }
  }
}

export type InboxPeriod = 'week' | 'month' | 'quarter' | 'all';
const PERIOD_DAYS: Readonly<Record<InboxPeriod, number | null>> = { week: 7, month: 30, quarter: 90, all: null };

export function inboxEntries(entries: readonly VaultEntry[], period: InboxPeriod = 'all', nowSeconds = Date.now() / 1000): VaultEntry[] {
  const days = PERIOD_DAYS[period];
  const from = days === null ? -Infinity : nowSeconds - days * 86_400;
  return entries
    .filter((e) => isMarkdown(e) && !e.archived && e.isA !== 'Type' && !e.organized && (e.createdAt ?? 0) >= from)
    .sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0));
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

export function sectionCounts(entries: readonly VaultEntry[], type: string): OpenArchived {
  return countOpenArchived(entries, (e) => isMarkdown(e) && e.isA === type);
}

/** Open and archived counts of every type at once (one pass for the whole sidebar). */
export function countsByType(entries: readonly VaultEntry[]): Map<string, OpenArchived> {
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
  return countOpenArchived(entries, (e) => isVisibleInAllNotes(e, vaultPath, visibility));
}

export function folderCounts(entries: readonly VaultEntry[], selection: Extract<SidebarSelection, { kind: 'folder' }>, vaultPath: string | null | undefined): OpenArchived {
  return countOpenArchived(entries, (e) => inFolderSelection(e, selection, vaultPath));
}

export type MissionCounts = Record<MissionStatusKey, number> & { cycleActivity: number };

export function missionCounts(entries: readonly VaultEntry[]): MissionCounts {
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
