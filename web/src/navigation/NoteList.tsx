// The middle panel: the notes of the sidebar's selection as a virtualised list, with its
// search, sort, column picker, multi-selection and bulk actions; the changes view and the
// neighbourhood view of one note share it.
import { memo, startTransition, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent, type ReactNode, type RefObject } from 'react';
import { measureElement, useVirtualizer, type Key, type Virtualizer } from '@tanstack/react-virtual';
import { Archive, ArchiveRestore, CheckCheck, ChevronDown, ChevronRight, Loader2, Plus, Search, Trash2, X } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { ModifiedFile, SavedView } from '../vault/types';
import type { Translator } from '../i18n/translate';
import { prefetchNoteContent } from '../editor/noteContentCache';
import { openExternalUrl } from '../properties/values';
import { changesEntries, entriesForSelection, folderCounts, inboxEntries, sectionCounts, viewByFilename, allNotesCounts, type ChangeEntry } from './listModel';
import { buildRelationshipGroups, keyDisplayLabel } from './relationships';
import { chipsOf, defaultPropertyList, displayedKeys, linkTargetsToken, offeredProperties, prepareSearch, rowMatches, type Chip } from './rowContent';
import { LIST_GROUP, applicableSort, customPropertyOptions, effectiveListSort, localeCompare, sortEntries, sortedList } from './sorting';
import { diff, narrowSubset, subsetFrom, type Subset } from './derived';
import { changeListSort, moveListSortIntoTypeNote, readSortPreferences } from './sortPreferences';
import { SortMenu } from './SortMenu';
import { ListPropertiesPicker, type PropertyScope } from './ListPropertiesPicker';
import { ChangesContextMenu } from './ChangesContextMenu';
import { NoteListItem } from './NoteListItem';
import { findTypeNote, typeNoteMap } from './typeSections';
import type { FileVisibility, NoteListFilter, SidebarSelection, SortPreference } from './types';
import { onPanelHeaderMouseDown } from '../shell/panelDrag';
import { afterNextPaint } from '../shell/afterNextPaint';
import { registerKeyScope } from '../shell/commands/keyScopes';
import { emit, on } from '../shell/events';
import './noteList.css';

export const SEARCH_DELAY_MS = 180;
const PREFETCH_DELAY_MS = 100;
const OVERSCAN_PX = 200;
const ESTIMATED_ROW_PX = 96;
const DIFF_DELAY_MS = 50;
// Rows kept by place: the smallest span of places (grown to the longest window of rows).
const MIN_SLOT_SPAN = 64;

/** The list's focusable box: the rows' keys work while it has the focus. */
export const NOTE_LIST_CONTAINER_ID = 'note-list-container';

/** Gives the list's box the focus at the next frame, once the list drawn for a new selection is there. */
export function focusNoteListNextFrame(doc: Document = document): void {
  requestAnimationFrame(() => doc.getElementById(NOTE_LIST_CONTAINER_ID)?.focus());
}

export interface NoteListActions {
  onOpenNote(entry: VaultEntry): void;
  onOpenInNewWindow?(entry: VaultEntry): void;
  onToggleNeighborhood?(entry: VaultEntry): void;
  onOpenDeletedPreview?(entry: ChangeEntry): void;
  onCreateNote?(type: string | undefined): void;
  onBulkOrganize?(paths: string[]): void;
  onBulkArchive?(paths: string[]): void;
  onBulkUnarchive?(paths: string[]): void;
  onBulkDelete?(paths: string[]): void;
  updateFrontmatter(path: string, key: string, value: string | string[]): Promise<unknown>;
  updateView(filename: string, patch: Partial<SavedView['definition']>): Promise<unknown>;
  onDiscardFile?(relativePath: string): void;
  onShowDiff?(entry: VaultEntry): void;
  onVisibleEntriesChange?(entries: readonly VaultEntry[]): void;
  /**
   * The command slot for the selected rows: the window's commands (Ctrl+E, Ctrl+Backspace)
   * act on them and call `clear` first. Supplied, the list's own selection keys stay off,
   * so one key press acts once.
   */
  onMultiSelectionChange?(paths: readonly string[], clear: () => void): void;
  /** A right-click on a row outside the changes list (the note's own menu). */
  onRowContextMenu?(entry: VaultEntry, event: React.MouseEvent): void;
}

export interface NoteListProps extends NoteListActions {
  entries: readonly VaultEntry[];
  /** Told the rows the list shows, in order, whenever they change (the AI context reads them). */
  onVisibleEntriesChange?(entries: readonly VaultEntry[]): void;
  selection: SidebarSelection;
  activePath: string | null;
  loading: boolean;
  subFilter: NoteListFilter;
  onSubFilterChange(filter: NoteListFilter): void;
  modifiedFiles: readonly ModifiedFile[];
  modifiedFilesError: string | null;
  views: readonly SavedView[];
  vaultPath: string | null;
  fileVisibility: FileVisibility;
  sidebarCollapsed: boolean;
  explicitOrganization: boolean;
  allNotesProperties: readonly string[] | null;
  inboxProperties: readonly string[] | null;
  onAllNotesPropertiesChange(list: string[]): void;
  onInboxPropertiesChange(list: string[]): void;
  t: Translator;
  locale: string;
}

const isTyping = (target: EventTarget | null): boolean => {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
};
const modKey = (event: { metaKey: boolean; ctrlKey: boolean }) => event.metaKey || event.ctrlKey;
const EMPTY: readonly string[] = [];
const EMPTY_ENTRIES: readonly VaultEntry[] = [];
// Clearing an empty multi-selection keeps it, so a click or a new list does not redraw the
// list (and tell the window) for nothing.
const NO_PATHS: ReadonlySet<string> = new Set();
const cleared = (current: ReadonlySet<string>): ReadonlySet<string> => (current.size === 0 ? current : NO_PATHS);

/** A search's rows, with what its chips read when it was made (a change of these makes it again). */
interface Searched {
  query: string;
  override: readonly string[] | null;
  typeNotes: object;
  links: object;
  subset: Subset<VaultEntry>;
}

function listTitle(selection: SidebarSelection, typeNote: VaultEntry | undefined, view: SavedView | undefined, t: Translator): string {
  switch (selection.kind) {
    case 'view': return view?.definition.name || t('noteList.title.view');
    case 'entity': return selection.entry.title;
    case 'sectionGroup': return typeNote?.title ?? t('noteList.title.notes');
    case 'filter':
      if (selection.filter === 'archived') return t('noteList.title.archive');
      if (selection.filter === 'changes') return t('noteList.title.changes');
      if (selection.filter === 'inbox') return t('noteList.title.inbox');
      if (selection.filter === 'pulse') return t('noteList.title.history');
      return t('noteList.title.notes');
    default: return t('noteList.title.notes');
  }
}

function emptyText(selection: SidebarSelection, searching: boolean, error: string | null, t: Translator): string {
  if (selection.kind === 'filter' && selection.filter === 'changes') {
    return error ? t('noteList.empty.changesError', { error }) : t('noteList.empty.noChanges');
  }
  if (selection.kind === 'filter' && selection.filter === 'archived' && !searching) return t('noteList.empty.noArchived');
  if (selection.kind === 'filter' && selection.filter === 'inbox' && !searching) return t('noteList.empty.allOrganized');
  return searching ? t('noteList.empty.noMatching') : t('noteList.empty.noNotes');
}

export function NoteList(props: NoteListProps) {
  const { entries, selection, activePath, loading, subFilter, views, vaultPath, t } = props;
  const actions = useRef(props);
  actions.current = props;

  // ---- the list --------------------------------------------------------------------------
  const isChanges = selection.kind === 'filter' && selection.filter === 'changes';
  const isInbox = selection.kind === 'filter' && selection.filter === 'inbox';
  const isEntity = selection.kind === 'entity';
  const sectionType = selection.kind === 'sectionGroup' ? selection.type : null;
  const typeNote = useMemo(() => findTypeNote(entries, sectionType), [entries, sectionType]);
  const view = selection.kind === 'view' ? viewByFilename(views, selection.filename) : undefined;
  const usesSubFilter = selection.kind === 'sectionGroup' || selection.kind === 'folder';

  const listed = useMemo((): readonly VaultEntry[] => {
    if (isChanges) return changesEntries(entries, props.modifiedFiles, vaultPath);
    if (isInbox) return inboxEntries(entries, 'all');
    return entriesForSelection(entries, selection, {
      vaultPath, views, fileVisibility: props.fileVisibility, subFilter: usesSubFilter ? subFilter : null,
    });
  }, [entries, selection, isChanges, isInbox, props.modifiedFiles, vaultPath, views, props.fileVisibility, usesSubFilter, subFilter]);

  const [stored, setStored] = useState(readSortPreferences);
  const effective = useMemo(() => applicableSort(effectiveListSort(selection, typeNote, view, stored), listed), [selection, typeNote, view, stored, listed]);
  // Every property key of the listed notes: read when the sort menu opens.
  const listedPropertyKeys = useCallback(() => customPropertyOptions(listed, effective.option), [listed, effective.option]);
  // The sorted list is kept per selection: a patched entry moves, the rest stay.
  const listKey = selection.kind === 'entity' ? '' : `${JSON.stringify(selection)}:${usesSubFilter ? subFilter : ''}`;
  const sorted = useMemo(() => (isChanges ? listed : sortedList(listKey, listed, effective)), [listed, effective, isChanges, listKey]);

  const writers = useMemo(() => ({
    updateFrontmatter: (path: string, key: string, value: string) => actions.current.updateFrontmatter(path, key, value),
    updateView: (filename: string, patch: Partial<SavedView['definition']>) => actions.current.updateView(filename, patch),
  }), []);

  useEffect(() => {
    if (typeNote) void moveListSortIntoTypeNote(typeNote, writers).then((moved) => moved && setStored(readSortPreferences()));
  }, [typeNote, writers]);

  const changeSort = useCallback((group: string, preference: SortPreference) => {
    changeListSort(group, preference, { selection, typeNote, view }, writers).then(setStored, (error) => {
      console.warn('[note-list] Failed to save the sort:', error);
    });
  }, [selection, typeNote, view, writers]);

  // ---- columns ---------------------------------------------------------------------------
  const isAllNotes = selection.kind === 'filter' && selection.filter === 'all';
  const override: readonly string[] | null = view
    ? (view.definition.listPropertiesDisplay?.length ? view.definition.listPropertiesDisplay : null)
    : isAllNotes ? (props.allNotesProperties?.length ? props.allNotesProperties : null)
      : isInbox ? (props.inboxProperties?.length ? props.inboxProperties : null) : null;
  const typeNoteOf = useCallback((type: string | null) => findTypeNote(entries, type), [entries]);
  const chipsFor = useCallback((entry: VaultEntry): Chip[] => chipsOf(entry, displayedKeys(entry, override, typeNoteOf(entry.isA)), entries), [override, typeNoteOf, entries]);
  // What the chips of a row read besides the row's own entry: the keys shown and the type
  // notes. A search is kept while these stay (a patch then tests the patched entry only).
  const typeNotesMap = typeNoteMap(entries);

  const pickerScope: PropertyScope | null = view ? 'view' : isAllNotes ? 'all' : isInbox ? 'inbox' : typeNote ? 'type' : null;
  const [pickerOpen, setPickerOpen] = useState(false);
  // What the column picker offers and starts from is read over the listed notes only while
  // it is open.
  const pickerEntries = useMemo((): readonly VaultEntry[] => {
    if (!pickerOpen) return EMPTY_ENTRIES;
    if (pickerScope === 'all') return entriesForSelection(entries, selection, { vaultPath, fileVisibility: props.fileVisibility, subFilter: null }).concat(entries.filter((e) => e.archived));
    return listed;
  }, [pickerOpen, pickerScope, entries, selection, vaultPath, props.fileVisibility, listed]);
  const offered = useMemo(() => (pickerScope ? offeredProperties(pickerEntries, localeCompare) : []), [pickerScope, pickerEntries]);
  const defaultList = useMemo(() => defaultPropertyList(pickerEntries, (type) => findTypeNote(entries, type)), [pickerEntries, entries]);
  const pickerCurrent: readonly string[] = pickerScope === 'view' ? (view?.definition.listPropertiesDisplay?.length ? view.definition.listPropertiesDisplay : defaultList)
    : pickerScope === 'all' ? (props.allNotesProperties?.length ? props.allNotesProperties : defaultList)
      : pickerScope === 'inbox' ? (props.inboxProperties?.length ? props.inboxProperties : defaultList)
        : pickerScope === 'type' ? typeNote?.listPropertiesDisplay ?? EMPTY : EMPTY;
  const savePicker = (list: string[]) => {
    if (pickerScope === 'view' && view) void actions.current.updateView(view.filename, { listPropertiesDisplay: list });
    else if (pickerScope === 'all') actions.current.onAllNotesPropertiesChange(list);
    else if (pickerScope === 'inbox') actions.current.onInboxPropertiesChange(list);
    else if (pickerScope === 'type' && typeNote) void actions.current.updateFrontmatter(typeNote.path, '_list_properties_display', list);
  };
  const pickerTitle = pickerScope === 'view' ? t('noteList.properties.customizeViewColumns', { name: view?.definition.name ?? t('noteList.title.view') })
    : pickerScope === 'all' ? t('noteList.properties.customizeAllColumns')
      : pickerScope === 'inbox' ? t('noteList.properties.customizeInboxColumns') : t('noteList.properties.customizeColumns');

  // ---- search ----------------------------------------------------------------------------
  const [searchOpen, setSearchOpen] = useState(false);
  const [rawSearch, setRawSearch] = useState('');
  const [applied, setApplied] = useState('');
  useEffect(() => {
    const next = rawSearch.trim().toLowerCase();
    if (next === applied) return undefined;
    // Applied as a transition: the list renders the new rows once, at low priority, in the
    // timer's wake (a plain update rendered the list first with the old rows and left the
    // deferred query to a second render, a task later).
    const timer = setTimeout(() => startTransition(() => setApplied(next)), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [rawSearch, applied]);
  const query = useDeferredValue(applied);
  const searchPending = rawSearch.trim().toLowerCase() !== query;

  const searched = useRef<Searched | null>(null);
  const links = linkTargetsToken(entries);
  // The rows a query keeps, worked out from the last search's where they can be.
  const searchFor = useCallback((text: string): Searched => {
    const last = searched.current;
    const keep = (e: VaultEntry) => rowMatches(e, () => chipsFor(e), text);
    const same = last !== null && last.override === override && last.typeNotes === typeNotesMap && last.links === links;
    // The same query tests only the entries that changed; a longer query over the same list
    // keeps only what the shorter one kept, so it tests those.
    const subset = same && last.query === text ? subsetFrom(last.subset, sorted, keep)
      : same && last.subset.source === sorted && text.includes(last.query) ? narrowSubset(last.subset, keep)
        : subsetFrom(undefined, sorted, keep);
    return last !== null && subset === last.subset ? last : { query: text, override, typeNotes: typeNotesMap, links, subset };
  }, [sorted, chipsFor, override, typeNotesMap, links]);
  const visible = useMemo((): readonly VaultEntry[] => {
    if (query === '') {
      searched.current = null;
      return sorted;
    }
    searched.current = searchFor(query);
    return searched.current.subset.items;
  }, [sorted, query, searchFor]);
  // The rows of what was typed are found while the search pauses, once the keystroke has
  // painted: the applied search then only draws them.
  useEffect(() => {
    const next = rawSearch.trim().toLowerCase();
    if (next === '' || next === query) return undefined;
    return afterNextPaint(() => {
      searched.current = searchFor(next);
    });
  }, [rawSearch, query, searchFor]);

  // While the box is open, what a search reads of the listed notes is made in idle moments.
  useEffect(() => (searchOpen ? prepareSearch(sorted, chipsFor) : undefined), [searchOpen, sorted, chipsFor]);

  // ---- neighbourhood -----------------------------------------------------------------------
  const groups = useMemo(() => (isEntity ? buildRelationshipGroups(selection.entry, entries) : []), [isEntity, selection, entries]);
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(new Set());
  const shownGroups = useMemo(() => groups.map((group) => {
    const pref = applicableSort(stored[group.label] ?? { option: 'modified', direction: 'desc' }, group.entries);
    const list = sortEntries(group.entries, pref).filter((e) => query === '' || rowMatches(e, () => chipsFor(e), query));
    return { ...group, entries: list, sort: pref };
  }).filter((g) => query === '' || g.entries.length > 0), [groups, stored, query, chipsFor]);

  const order = useMemo(() => (isEntity ? [selection.entry, ...shownGroups.flatMap((g) => (collapsedGroups.has(g.label) ? [] : g.entries))] : visible), [isEntity, selection, shownGroups, collapsedGroups, visible]);
  // Told once per list shown, once its rows are on screen: the window redraws for it, and
  // that redraw ran before the rows' frame otherwise (a list's effects run ahead of the
  // paint). Not as a transition: React renders pending transitions together, so the
  // window's redraw would hold back the next search's deferred rows.
  useEffect(() => afterNextPaint(() => {
    actions.current.onVisibleEntriesChange?.(isChanges ? order.filter((e) => !(e as ChangeEntry).change?.deletedPreview) : order);
  }), [order, isChanges]);

  // ---- selection ---------------------------------------------------------------------------
  const [highlight, setHighlight] = useState<string | null>(null);
  const [multi, setMulti] = useState<ReadonlySet<string>>(NO_PATHS);
  const anchor = useRef<string | null>(null);
  useEffect(() => {
    setMulti(cleared);
    anchor.current = null;
  }, [selection, subFilter]);
  const clearMulti = useCallback(() => setMulti(cleared), []);
  useEffect(() => {
    actions.current.onMultiSelectionChange?.([...multi], clearMulti);
  }, [multi, clearMulti]);

  const open = useCallback((entry: VaultEntry) => {
    const change = (entry as ChangeEntry).change;
    if (change?.deletedPreview) {
      actions.current.onOpenDeletedPreview?.(entry as ChangeEntry);
      return;
    }
    actions.current.onOpenNote(entry);
    if (change) setTimeout(() => actions.current.onShowDiff?.(entry), DIFF_DELAY_MS);
  }, []);

  const openWithNeighborhood = useCallback((entry: VaultEntry) => {
    open(entry);
    actions.current.onToggleNeighborhood?.(entry);
  }, [open]);

  const orderRef = useRef(order);
  orderRef.current = order;
  const onRowClick = useCallback((entry: VaultEntry, event: MouseEvent) => {
    if ((entry as ChangeEntry).change?.deletedPreview) {
      open(entry);
      return;
    }
    if (modKey(event) && event.shiftKey) {
      actions.current.onOpenInNewWindow?.(entry);
      return;
    }
    if (event.shiftKey) {
      const from = anchor.current ?? actions.current.activePath;
      const list = orderRef.current;
      const a = from ? list.findIndex((e) => e.path === from) : -1;
      if (a < 0) {
        setMulti((prev) => {
          const next = new Set(prev);
          if (next.has(entry.path)) next.delete(entry.path);
          else next.add(entry.path);
          return next;
        });
        return;
      }
      const b = list.findIndex((e) => e.path === entry.path);
      const [lo, hi] = a < b ? [a, b] : [b, a];
      setMulti(new Set(list.slice(lo, hi + 1).map((e) => e.path)));
      return;
    }
    setMulti(cleared);
    // The arrow keys go on from the row the user clicked, not from one highlighted before.
    setHighlight(entry.path);
    if (modKey(event)) {
      openWithNeighborhood(entry);
      return;
    }
    anchor.current = entry.path;
    open(entry);
  }, [open, openWithNeighborhood]);

  const onChipOpen = useCallback((chipTarget: VaultEntry, event: MouseEvent) => {
    // A chip is kept while what it shows stays; the note opens as it is now.
    const target = actions.current.entries.find((e) => e.path === chipTarget.path) ?? chipTarget;
    if (event.shiftKey) actions.current.onOpenInNewWindow?.(target);
    else openWithNeighborhood(target);
  }, [openWithNeighborhood]);

  const onHover = useCallback((entry: VaultEntry) => {
    if (entry.fileKind !== 'binary') prefetchNoteContent(entry);
  }, []);

  // ---- virtual rows ------------------------------------------------------------------------
  // The rows' virtualiser needs the element itself: refs reach a parent after its
  // children's effects, so the element is handed down as state.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  const rows = useRef<RowScroller | null>(null);

  const scrollToPath = useCallback((path: string) => {
    const index = visible.findIndex((e) => e.path === path);
    if (index >= 0 && rows.current) rows.current.scrollToIndex(index, { align: 'auto' });
    else panel.current?.querySelector(`[data-note-path="${CSS.escape(path)}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [visible]);

  // ---- keyboard ----------------------------------------------------------------------------
  const frame = useRef<number | null>(null);
  const pendingOpen = useRef<VaultEntry | null>(null);
  const openNextFrame = useCallback((entry: VaultEntry) => {
    pendingOpen.current = entry;
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const next = pendingOpen.current;
      pendingOpen.current = null;
      if (next) open(next);
    });
  }, [open]);
  useEffect(() => () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
  }, []);

  const searchInput = useRef<HTMLInputElement>(null);
  const listBox = useRef<HTMLDivElement | null>(null);
  const listBoxRef = useCallback((el: HTMLDivElement | null) => {
    listBox.current = el;
    setScroller(el);
  }, []);
  const toggleSearch = useCallback(() => {
    setSearchOpen((was) => {
      if (was) {
        setRawSearch('');
        setApplied('');
        requestAnimationFrame(() => listBox.current?.focus());
      }
      return !was;
    });
  }, []);
  useEffect(() => {
    if (searchOpen) searchInput.current?.focus();
  }, [searchOpen]);

  const [menu, setMenu] = useState<{ entry: ChangeEntry; x: number; y: number } | null>(null);
  const canDiscard = isChanges && !!props.onDiscardFile;

  const highlightRef = useRef(highlight);
  highlightRef.current = highlight;
  const handleKey = useCallback((event: KeyboardEvent | ReactKeyboardEvent, fromList: boolean) => {
    if (event.defaultPrevented) return;
    const inside = panel.current?.contains(document.activeElement) ?? false;
    const key = event.key;
    if (modKey(event) && !event.altKey && !event.shiftKey && key.toLowerCase() === 'f') {
      if (!inside) return;
      event.preventDefault();
      toggleSearch();
      return;
    }
    if (!fromList) {
      const target = event.target as HTMLElement | null;
      if (isTyping(target)) return;
      if (target && panel.current?.contains(target) && (target.tagName === 'BUTTON' || target.tagName === 'A')) return;
      // Keys meant for the sidebar (a row being dragged), a dialog or a menu stay there.
      if (target?.closest?.('nav, [role="dialog"], [role="menu"]')) return;
    }
    const list = orderRef.current;
    const from = highlightRef.current ?? actions.current.activePath;
    const current = from ? list.findIndex((e) => e.path === from) : -1;
    if (modKey(event) && !event.altKey && key === 'Enter') {
      const entry = current >= 0 ? list[current] : undefined;
      if (entry) {
        event.preventDefault();
        openWithNeighborhood(entry);
      }
      return;
    }
    if (modKey(event) || event.altKey) return;
    if (key === 'ArrowDown' || key === 'ArrowUp') {
      if (list.length === 0) return;
      event.preventDefault();
      const next = current < 0 ? (key === 'ArrowDown' ? 0 : list.length - 1) : Math.max(0, Math.min(list.length - 1, current + (key === 'ArrowDown' ? 1 : -1)));
      const entry = list[next];
      setHighlight(entry.path);
      scrollToPath(entry.path);
      if (entry.fileKind !== 'binary') prefetchNoteContent(entry);
      openNextFrame(entry);
    } else if (key === 'Enter') {
      const entry = current >= 0 ? list[current] : undefined;
      if (entry) {
        event.preventDefault();
        open(entry);
      }
    } else if (key === 'F10' && event.shiftKey && canDiscard) {
      const entry = current >= 0 ? (list[current] as ChangeEntry) : undefined;
      if (!entry) return;
      event.preventDefault();
      const row = panel.current?.querySelector(`[data-note-path="${CSS.escape(entry.path)}"]`)?.getBoundingClientRect();
      setMenu({ entry, x: row ? row.left + 24 : 160, y: row ? row.bottom - 8 : 160 });
    }
  }, [toggleSearch, openWithNeighborhood, openNextFrame, open, scrollToPath, canDiscard]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (listBox.current && listBox.current === document.activeElement) return;
      handleKey(event, false);
    };
    return registerKeyScope(onKey);
  }, [handleKey]);

  const multiRef = useRef(multi);
  multiRef.current = multi;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const typing = isTyping(event.target);
      if (event.key === 'Escape' && multiRef.current.size > 0) {
        setMulti(cleared);
        return;
      }
      if (!modKey(event) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === 'a' && !isEntity && !typing && panel.current?.contains(document.activeElement ?? null)) {
        event.preventDefault();
        setMulti(new Set(orderRef.current.map((e) => e.path)));
        return;
      }
      // With a command slot the window's commands act on the selection (once per press).
      if (multiRef.current.size === 0 || typing || actions.current.onMultiSelectionChange) return;
      const paths = [...multiRef.current];
      if (key === 'e' && actions.current.onBulkOrganize) {
        event.preventDefault();
        setMulti(cleared);
        actions.current.onBulkOrganize(paths);
      } else if ((key === 'backspace' || key === 'delete') && actions.current.onBulkDelete) {
        event.preventDefault();
        setMulti(cleared);
        actions.current.onBulkDelete(paths);
      }
    };
    return registerKeyScope(onKey, { phase: 'capture' });
  }, [isEntity]);

  // ---- events ------------------------------------------------------------------------------
  const [active, setActive] = useState(false);
  useEffect(() => {
    emit('velto:note-list-search-availability', { enabled: active });
  }, [active]);
  useEffect(() => () => {
    emit('velto:note-list-search-availability', { enabled: false });
  }, []);
  useEffect(() => {
    const stops = [
      on('velto:toggle-note-list-search', () => {
        if (panel.current?.contains(document.activeElement)) toggleSearch();
      }),
      on('velto:open-note-list-properties', (detail) => {
        if (detail?.scope && detail.scope === pickerScope) setPickerOpen(true);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, [toggleSearch, pickerScope]);

  // ---- prefetch ----------------------------------------------------------------------------
  useEffect(() => {
    const timer = setTimeout(() => {
      const list = order.filter((e) => e.fileKind !== 'binary' && !(e as ChangeEntry).change?.deletedPreview);
      const at = activePath ? list.findIndex((e) => e.path === activePath) : -1;
      const picked = at >= 0 ? list.slice(Math.max(0, at - 2), at + 3) : list.slice(0, 8);
      for (const entry of picked.slice(0, 8)) prefetchNoteContent(entry);
    }, PREFETCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [order, activePath]);

  // ---- counts for the pills ----------------------------------------------------------------
  const pillCounts = useMemo(() => {
    if (selection.kind === 'sectionGroup') return sectionCounts(entries, selection.type);
    if (selection.kind === 'folder') return folderCounts(entries, selection, vaultPath);
    if (isAllNotes) return allNotesCounts(entries, vaultPath, props.fileVisibility);
    return null;
  }, [selection, entries, vaultPath, isAllNotes, props.fileVisibility]);

  // ---- rendering ---------------------------------------------------------------------------
  const title = listTitle(selection, typeNote, view, t);
  const { locale } = props;
  const hasRowMenu = props.onRowContextMenu !== undefined;
  const onRowMenu = useCallback((entry: VaultEntry, event: MouseEvent) => actions.current.onRowContextMenu?.(entry, event), []);
  const onChangeMenu = useCallback((entry: VaultEntry, event: MouseEvent) => {
    event.preventDefault();
    setMenu({ entry: entry as ChangeEntry, x: event.clientX, y: event.clientY });
  }, []);
  const isArchivedList = (selection.kind === 'filter' && selection.filter === 'archived') || (usesSubFilter && subFilter === 'archived');

  // One stable row renderer per state the rows show, so scrolling draws only the rows it
  // brings in and a patch redraws only the row whose entry changed.
  const renderRow = useCallback((entry: VaultEntry, forceOpen = false) => {
    const type = typeNoteOf(entry.isA);
    return (
      <NoteListItem
        entry={entry}
        chips={chipsFor(entry)}
        typeColor={type?.color ?? null}
        typeIconName={type?.icon ?? null}
        isOpen={forceOpen || entry.path === activePath}
        isHighlighted={entry.path === highlight}
        isSelected={multi.has(entry.path)}
        change={(entry as ChangeEntry).change}
        t={t}
        locale={locale}
        onRowClick={onRowClick}
        onChipOpen={onChipOpen}
        onUrlOpen={openExternalUrl}
        onHover={onHover}
        onContextMenu={canDiscard ? onChangeMenu : hasRowMenu ? onRowMenu : undefined}
      />
    );
  }, [typeNoteOf, chipsFor, activePath, highlight, multi, t, locale, onRowClick, onChipOpen, onHover, canDiscard, onChangeMenu, hasRowMenu, onRowMenu]);

  const bulk = multi.size > 0 ? [...multi] : null;
  const runBulk = (run: ((paths: string[]) => void) | undefined) => () => {
    if (!bulk || !run) return;
    setMulti(cleared);
    run(bulk);
  };

  return (
    <div
      ref={panel}
      className="note-list"
      data-testid="note-list"
      onFocus={() => setActive(true)}
      onBlur={(event) => {
        if (!panel.current?.contains(event.relatedTarget as Node)) setActive(false);
      }}
    >
      <header className={props.sidebarCollapsed ? 'list-header is-sidebar-collapsed' : 'list-header'} onMouseDown={onPanelHeaderMouseDown}>
        <h2 className={typeNote ? 'list-header__title is-link' : 'list-header__title'} onClick={typeNote ? () => props.onOpenNote(typeNote) : undefined} data-testid="note-list-title">
          {title}
        </h2>
        <div className="list-header__actions">
          {!isEntity && !isChanges ? (
            <SortMenu value={effective} propertyKeys={listedPropertyKeys} onChange={(pref) => changeSort(LIST_GROUP, pref)} t={t} />
          ) : null}
          <button type="button" className="list-header__button" title={t('noteList.searchAction')} aria-label={t('noteList.searchAction')} data-testid="note-list-search-toggle" onClick={toggleSearch}>
            <Search size={14} />
          </button>
          {pickerScope ? (
            <ListPropertiesPicker scope={pickerScope} title={pickerTitle} offered={offered} current={pickerCurrent} onSave={savePicker} open={pickerOpen} onOpenChange={setPickerOpen} t={t} />
          ) : null}
          {props.onCreateNote ? (
            <button type="button" className="list-header__button" title={t('noteList.createNote')} aria-label={t('noteList.createNote')} data-testid="note-list-create" onClick={() => props.onCreateNote?.(sectionType ?? undefined)}>
              <Plus size={14} />
            </button>
          ) : null}
        </div>
      </header>
      {searchOpen ? (
        <div className="list-search">
          <Search size={13} />
          <input
            ref={searchInput}
            value={rawSearch}
            placeholder={t('noteList.searchPlaceholder')}
            spellCheck={false}
            autoComplete="off"
            data-testid="note-list-search"
            onChange={(event) => setRawSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Escape') {
                event.preventDefault();
                event.stopPropagation();
                toggleSearch();
              }
            }}
          />
          {searchPending ? <Loader2 size={13} className="list-search__spinner" /> : null}
        </div>
      ) : null}
      {bulk ? (
        <div className="bulk-bar" data-testid="bulk-action-bar">
          <span>{t('noteList.bulk.selected', { count: bulk.length })}</span>
          <span className="bulk-bar__spacer" />
          <button type="button" title={t('noteList.bulk.organize')} aria-label={t('noteList.bulk.organize')} disabled={!props.explicitOrganization || !props.onBulkOrganize} onClick={runBulk(props.onBulkOrganize)}><CheckCheck size={15} /></button>
          {isArchivedList ? (
            <button type="button" title={t('noteList.bulk.unarchive')} aria-label={t('noteList.bulk.unarchive')} disabled={!props.onBulkUnarchive} onClick={runBulk(props.onBulkUnarchive)} data-testid="bulk-unarchive"><ArchiveRestore size={15} /></button>
          ) : (
            <button type="button" title={t('noteList.bulk.archive')} aria-label={t('noteList.bulk.archive')} disabled={!props.onBulkArchive} onClick={runBulk(props.onBulkArchive)} data-testid="bulk-archive"><Archive size={15} /></button>
          )}
          <button type="button" className="is-destructive" title={t('noteList.bulk.delete')} aria-label={t('noteList.bulk.delete')} disabled={!props.onBulkDelete} onClick={runBulk(props.onBulkDelete)}><Trash2 size={15} /></button>
          <button type="button" title={t('noteList.bulk.clear')} aria-label={t('noteList.bulk.clear')} onClick={() => setMulti(cleared)} data-testid="bulk-clear"><X size={15} /></button>
        </div>
      ) : null}
      <div
        ref={listBoxRef}
        className="note-list__scroller"
        role="listbox"
        aria-label={title}
        aria-multiselectable
        tabIndex={0}
        id={NOTE_LIST_CONTAINER_ID}
        data-testid="note-list-rows"
        onKeyDown={(event) => handleKey(event, true)}
        onFocus={(event) => {
          if (event.target !== event.currentTarget) return;
          const first = orderRef.current.find((e) => e.path === actions.current.activePath) ?? orderRef.current[0];
          setHighlight(first?.path ?? null);
        }}
        onBlur={(event) => {
          if (event.target === event.currentTarget) setHighlight(null);
        }}
      >
        {loading ? (
          <div className="note-list__placeholders">{[0, 1, 2, 3].map((i) => <div key={i} className="note-row-placeholder" />)}</div>
        ) : isEntity ? (
          <div className="neighbourhood">
            {renderRow(selection.entry, true)}
            {shownGroups.length === 0 ? (
              <div className="note-list__empty">{query ? t('noteList.empty.noMatchingItems') : t('noteList.empty.noRelatedItems')}</div>
            ) : shownGroups.map((group) => {
              const collapsed = collapsedGroups.has(group.label);
              return (
                <section key={group.label} className="neighbourhood__group" data-group={group.label}>
                  <div className="neighbourhood__header">
                    <button type="button" className="neighbourhood__toggle" onClick={() => setCollapsedGroups((prev) => {
                      const next = new Set(prev);
                      if (next.has(group.label)) next.delete(group.label);
                      else next.add(group.label);
                      return next;
                    })}>
                      {collapsed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
                      <span>{keyDisplayLabel(group.label)}</span>
                      <span className="count-chip is-compact">{group.entries.length}</span>
                    </button>
                    <SortMenu value={group.sort} propertyKeys={() => customPropertyOptions(group.entries, group.sort.option)} onChange={(pref) => changeSort(group.label, pref)} t={t} testId={`sort-menu-${group.label}`} />
                  </div>
                  {collapsed ? null : group.entries.map((entry) => <div key={entry.path}>{renderRow(entry)}</div>)}
                </section>
              );
            })}
          </div>
        ) : (
          <>
            {visible.length === 0 ? (
              <div className="note-list__empty" data-testid="note-list-empty">{emptyText(selection, query !== '', props.modifiedFilesError, t)}</div>
            ) : null}
            {/* Kept while the list is empty: the rows of the next list are placed by the
                virtualiser that knows the row heights, not by a new one guessing them. */}
            <VirtualRows items={visible} scroller={scroller} renderRow={renderRow} controls={rows} />
          </>
        )}
      </div>
      {usesSubFilter && pillCounts ? (
        <div className="filter-pills" data-testid="filter-pills">
          {(['open', 'archived'] as const).map((pill) => (
            <button key={pill} type="button" className={pill === subFilter ? 'filter-pill is-active' : 'filter-pill'} onClick={() => props.onSubFilterChange(pill)} data-testid={`filter-pill-${pill}`}>
              {t(`noteList.filter.${pill}`)}
              <span className="filter-pill__count">{pill === 'open' ? pillCounts.open : pillCounts.archived}</span>
            </button>
          ))}
        </div>
      ) : null}
      {menu && props.onDiscardFile ? (
        <ChangesContextMenu entry={menu.entry} x={menu.x} y={menu.y} onClose={() => setMenu(null)} onDiscard={props.onDiscardFile} t={t} />
      ) : null}
    </div>
  );
}


type RowScroller = Pick<Virtualizer<HTMLDivElement, Element>, 'scrollToIndex'>;

interface VirtualRowsProps {
  items: readonly VaultEntry[];
  scroller: HTMLDivElement | null;
  renderRow(entry: VaultEntry): ReactNode;
  /** Filled with the virtualiser while the rows are shown (keyboard moves scroll through it). */
  controls: RefObject<RowScroller | null>;
}

// The height a row of this shape had when last measured, for rows not yet measured: with
// the right guess a row that scrolls in does not move the rows after it (which would mean
// laying them out and drawing the list again). Snippets wrap, so their length is part of it.
// A number, so that guessing every row's height (the virtualiser asks for all of them when
// the list changes) makes no string per row.
const rowShape = (entry: VaultEntry): number => ((entry.snippet ? Math.min(40, entry.snippet.length >> 3) + 1 : 0) << 1) | ((entry as ChangeEntry).change ? 1 : 0);

/** Keeps a measured row's height as the guess for rows of its shape. */
function learnShape(learned: Map<number, number>, row: Element, size: number): void {
  const shape = (row as HTMLElement).dataset.shape;
  if (shape !== undefined && size > 0) learned.set(Number(shape), size);
}

function samePaths(before: readonly VaultEntry[], after: readonly VaultEntry[]): boolean {
  const changed = diff(before, after);
  return changed !== null && changed.every((i) => before[i].path === after[i].path);
}

// The virtualised rows on their own: a scroll redraws this component, not the whole list.
const VirtualRows = memo(function VirtualRows({ items, scroller, renderRow, controls }: VirtualRowsProps) {
  const learned = useRef(new Map<number, number>());
  const estimateSize = useCallback((index: number) => {
    const entry = items[index];
    return (entry && learned.current.get(rowShape(entry))) || ESTIMATED_ROW_PX;
  }, [items]);
  // The keys stay the same function while the paths stay in place (a patch), so the
  // virtualiser does not lay out every row again.
  const keyed = useRef({ keys: items, seen: items });
  if (keyed.current.seen !== items) keyed.current = { keys: samePaths(keyed.current.seen, items) ? keyed.current.keys : items, seen: items };
  const keyItems = keyed.current.keys;
  const getItemKey = useCallback((index: number) => keyItems[index]?.path ?? index, [keyItems]);
  // A row's height is read once the rows of a render are all in place (below) and then by
  // the resize observer; a row is not measured on its own as it mounts, where each read
  // would lay the page out again after the rows moved for the one before.
  const measure = useCallback((element: Element, entry: ResizeObserverEntry | undefined, instance: Virtualizer<HTMLDivElement, Element>) => {
    if (entry === undefined) {
      const index = instance.indexFromElement(element);
      return instance.itemSizeCache.get(instance.options.getItemKey(index)) ?? instance.options.estimateSize(index);
    }
    const size = measureElement(element, entry, instance);
    learnShape(learned.current, element, size);
    return size;
  }, []);
  // The virtualiser places the rows and sizes the column itself: a row measured other
  // than guessed, or a scroll within the rows already drawn, moves rows without drawing
  // the list again (only a new range of rows does).
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize,
    measureElement: measure,
    overscan: Math.round(OVERSCAN_PX / ESTIMATED_ROW_PX),
    getItemKey,
    directDomUpdates: true,
    directDomUpdatesMode: 'position',
  });
  const column = useRef<HTMLDivElement | null>(null);
  const columnRef = useCallback((element: HTMLDivElement | null) => {
    column.current = element;
    virtualizer.containerRef(element);
  }, [virtualizer]);
  // The rows this render mounted are measured together, all heights read before any row
  // moves: one layout, made in the commit, so the frame that shows them only paints (the
  // layout is made while the frame is awaited, not after it began).
  const measured = useRef(new WeakMap<Element, Key>());
  useLayoutEffect(() => {
    const fresh: Array<[HTMLElement, number, Key]> = [];
    for (const row of Array.from(column.current?.children ?? []) as HTMLElement[]) {
      const key = getItemKey(Number(row.dataset.index));
      if (measured.current.get(row) === key) continue;
      const size = row.offsetHeight;
      // A hidden list has no heights: the resize observer reports them once it shows.
      if (size > 0) fresh.push([row, size, key]);
    }
    for (const [row, size, key] of fresh) {
      measured.current.set(row, key);
      learnShape(learned.current, row, size);
      virtualizer.resizeItem(Number(row.dataset.index), size);
    }
  });
  useLayoutEffect(() => {
    controls.current = virtualizer;
    return () => {
      controls.current = null;
    };
  }, [controls, virtualizer]);
  const virtualItems = virtualizer.getVirtualItems();
  // A row's element is kept by its place in the list (its index modulo a span longer than
  // any window of rows), not by its note: a new list (a search, another selection) redraws
  // the rows already on screen in place instead of removing them and building new ones,
  // while a scroll still adds and removes only the rows it brings in and takes out. The
  // virtualiser learns of an element that now shows another note through a ref of that
  // note's own (a new ref is attached again), and the row is measured again below.
  const slots = useRef({ span: MIN_SLOT_SPAN, refs: new Map<Key, (element: Element | null) => void>() });
  while (slots.current.span < virtualItems.length) slots.current.span *= 2;
  const refs = new Map<Key, (element: Element | null) => void>();
  for (const item of virtualItems) refs.set(item.key, slots.current.refs.get(item.key) ?? ((element) => virtualizer.measureElement(element)));
  slots.current.refs = refs;
  return (
    <div ref={columnRef} style={{ position: 'relative' }}>
      {virtualItems.map((item) => (
        <div key={item.index % slots.current.span} data-index={item.index} data-shape={rowShape(items[item.index])} ref={refs.get(item.key)}
          style={{ position: 'absolute', left: 0, right: 0 }}>
          {renderRow(items[item.index])}
        </div>
      ))}
    </div>
  );
});
