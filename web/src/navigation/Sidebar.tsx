// The left panel: fixed entries, missions by status, favourites, saved views, type sections
// and the folder tree, each with counts; reports the user's choice as a selection.
import { memo, useCallback, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { ArrowLeft, ArrowRight, PanelLeftClose, Plus, Inbox, Files, Archive, Layers } from 'lucide-react';
import { CheckCircleIcon, CircleDashedIcon, CoinsIcon, HourglassIcon, PackageIcon, RocketIcon } from '@phosphor-icons/react';
import type { VaultEntry } from '../editor/normalize';
import type { FolderNode, SavedView } from '../vault/types';
import type { Translator } from '../i18n/translate';
import { accentPalette, typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { NoteIcon, catalogueTypeIcon } from '../inspector/noteIcons';
import { allNotesCounts, countsByType, missionCounts, sidebarFavorites, viewEntries, type MissionCounts } from './listModel';
import { typeNoteIn, typeNoteMap } from './typeSections';
import { useStableActions } from './stableActions';
import { readGroupCollapse, writeGroupCollapse, type GroupCollapse, type SidebarGroup } from './sidebarState';
import { CountChip, GroupHeader } from './GroupHeader';
import { MenuAt, type MenuItem } from './MenuAt';
import { CustomizePopover } from './CustomizePopover';
import { FolderTree, RenameInput, type FolderTreeActions } from './FolderTree';
import { TypeSections, sidebarTypeSections, type TypeSectionActions } from './TypeSections';
import { SortableRow, SortableRows } from './SortableRows';
import { selectionsEqual, type FileVisibility, type MissionStatusKey, type SidebarSelection } from './types';
import { onPanelHeaderMouseDown } from '../shell/panelDrag';
import './sidebar.css';

export interface SidebarActions extends TypeSectionActions, FolderTreeActions {
  onSelect(selection: SidebarSelection): void;
  onOpenNote?(entry: VaultEntry): void;
  onReorderFavorites?(paths: string[]): void;
  onCreateView?(): void;
  onEditView?(filename: string): void;
  onDeleteView?(filename: string): void;
  onUpdateView?(filename: string, patch: Partial<SavedView['definition']>): void;
  onReorderViews?(filenames: string[]): void;
  onCollapse?(): void;
  onGoBack?(): void;
  onGoForward?(): void;
}

export interface SidebarProps extends SidebarActions {
  entries: readonly VaultEntry[];
  selection: SidebarSelection;
  views: readonly SavedView[];
  folders: readonly FolderNode[];
  vaultPath: string | null;
  inboxCount: number;
  showInbox: boolean;
  loading: boolean;
  fileVisibility: FileVisibility;
  canGoBack: boolean;
  canGoForward: boolean;
  renamingFolderPath: string | null;
  t: Translator;
}

const MISSION_ROWS: ReadonlyArray<{ status: MissionStatusKey; key: string; color: string; light: string; Icon: typeof RocketIcon }> = [
  { status: 'draft', key: 'mission.status.draft', color: 'var(--muted-foreground)', light: 'var(--muted)', Icon: CircleDashedIcon },
  { status: 'in_review', key: 'mission.status.in_review', color: 'var(--accent-orange)', light: 'var(--accent-orange-light)', Icon: HourglassIcon },
  { status: 'certified', key: 'mission.status.certified', color: 'var(--accent-green)', light: 'var(--accent-green-light)', Icon: CheckCircleIcon },
  { status: 'paid', key: 'mission.status.paid', color: 'var(--accent-blue)', light: 'var(--accent-blue-light)', Icon: CoinsIcon },
  { status: 'delivered', key: 'mission.status.delivered', color: 'var(--accent-purple)', light: 'var(--accent-purple-light)', Icon: PackageIcon },
  { status: 'all', key: 'mission.sidebar.all', color: 'var(--muted-foreground)', light: 'var(--muted)', Icon: RocketIcon },
];

/** The missions header badge: cycle activity, else (collapsed) the paid missions. */
export function missionBadge(counts: MissionCounts, collapsed: boolean): number {
  if (counts.cycleActivity > 0) return counts.cycleActivity;
  return collapsed && counts.paid > 0 ? counts.paid : 0;
}

function FixedRow({ icon, label, count, active, loading, onClick, testId }: { icon: React.ReactNode; label: string; count: number; active: boolean; loading: boolean; onClick(): void; testId: string }) {
  return (
    <div role="button" tabIndex={0} className={active ? 'sidebar-row fixed-row is-active' : 'sidebar-row fixed-row'} onClick={onClick} data-testid={testId}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onClick();
        }
      }}>
      {icon}
      <span className="sidebar-row__label">{label}</span>
      <CountChip count={count} loading={loading} active={active} />
    </div>
  );
}

function paletteKeyColor(color: string | null): { color: string; light: string } | null {
  const entry = color ? accentPalette.find((p) => p.key === color.trim().toLowerCase()) : undefined;
  return entry ? { color: entry.color, light: entry.lightColor } : null;
}

export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  const { entries, selection, views, t, loading } = props;
  const actions = useStableActions(props);
  const [collapse, setCollapse] = useState<GroupCollapse>(readGroupCollapse);
  const toggleGroup = useCallback((group: SidebarGroup) => {
    setCollapse((prev) => {
      const next = { ...prev, [group]: !prev[group] };
      writeGroupCollapse(next);
      return next;
    });
  }, []);
  const is = (other: SidebarSelection) => selectionsEqual(selection, other);
  const select = actions.onSelect;
  const toggleSections = useCallback(() => toggleGroup('sections'), [toggleGroup]);
  const toggleFolders = useCallback(() => toggleGroup('folders'), [toggleGroup]);

  const allCounts = useMemo(() => allNotesCounts(entries, props.vaultPath, props.fileVisibility), [entries, props.vaultPath, props.fileVisibility]);
  const missions = useMemo(() => missionCounts(entries), [entries]);
  const favorites = sidebarFavorites(entries);
  const typeNotes = typeNoteMap(entries);
  const sections = sidebarTypeSections(entries);
  const typeCounts = countsByType(entries);
  // The same map while no view's count moves, so the view rows are not drawn again.
  const lastViewCounts = useRef<ReadonlyMap<string, number>>(new Map());
  const viewCounts = useMemo(() => {
    const next = new Map(views.map((v) => [v.filename, viewEntries(entries, v).length]));
    const last = lastViewCounts.current;
    return last.size === next.size && [...next].every(([name, count]) => last.get(name) === count) ? last : next;
  }, [views, entries]);
  lastViewCounts.current = viewCounts;

  const [viewMenu, setViewMenu] = useState<{ filename: string; x: number; y: number } | null>(null);
  const [customizingView, setCustomizingView] = useState<{ filename: string; x: number; y: number } | null>(null);
  const [renamingView, setRenamingView] = useState<string | null>(null);

  const viewMenuItems = (filename: string): MenuItem[] => [
    ...(props.onEditView ? [{ label: t('sidebar.action.editView'), run: () => props.onEditView!(filename) }] : []),
    ...(props.onUpdateView ? [{ label: t('sidebar.action.customizeIconColor'), run: () => setCustomizingView({ filename, x: viewMenu?.x ?? 20, y: viewMenu?.y ?? 100 }) }] : []),
    ...(props.onDeleteView ? [{ label: t('sidebar.action.deleteView'), run: () => props.onDeleteView!(filename), destructive: true, separatorBefore: true }] : []),
  ];
  const menuItemsOf = useRef(viewMenuItems);
  menuItemsOf.current = viewMenuItems;
  const openViewMenu = useCallback((filename: string, x: number, y: number) => {
    if (menuItemsOf.current(filename).length > 0) setViewMenu({ filename, x, y });
  }, []);
  const customized = customizingView ? views.find((v) => v.filename === customizingView.filename) : undefined;
  const neighbourhoodPath = selection.kind === 'entity' ? selection.entry.path : null;
  const showViews = loading || views.length > 0 || !!props.onCreateView;

  return (
    <nav className="sidebar" data-testid="sidebar" aria-label="Sidebar">
      <header className="sidebar__header" onMouseDown={onPanelHeaderMouseDown}>
        <span className="sidebar__spacer" />
        {props.onCollapse ? (
          <button type="button" className="sidebar__icon-button" title={t('sidebar.action.collapse')} aria-label={t('sidebar.action.collapse')} onClick={props.onCollapse}><PanelLeftClose size={16} /></button>
        ) : null}
        <button type="button" className="sidebar__icon-button" title={t('sidebar.action.goBack')} aria-label={t('sidebar.action.goBack')} disabled={!props.canGoBack || !props.onGoBack} onClick={props.onGoBack}><ArrowLeft size={16} /></button>
        <button type="button" className="sidebar__icon-button" title={t('sidebar.action.goForward')} aria-label={t('sidebar.action.goForward')} disabled={!props.canGoForward || !props.onGoForward} onClick={props.onGoForward}><ArrowRight size={16} /></button>
      </header>
      <div className="sidebar__scroll">
        <div className="sidebar-group">
          {props.showInbox ? (
            <FixedRow icon={<Inbox size={16} />} label={t('sidebar.nav.inbox')} count={props.inboxCount} loading={loading} active={is({ kind: 'filter', filter: 'inbox' })} onClick={() => select({ kind: 'filter', filter: 'inbox' })} testId="sidebar-inbox" />
          ) : null}
          <FixedRow icon={<Files size={16} />} label={t('sidebar.nav.allNotes')} count={allCounts.open} loading={loading} active={is({ kind: 'filter', filter: 'all' })} onClick={() => select({ kind: 'filter', filter: 'all' })} testId="sidebar-all-notes" />
          <FixedRow icon={<Archive size={16} />} label={t('sidebar.nav.archive')} count={allCounts.archived} loading={loading} active={is({ kind: 'filter', filter: 'archived' })} onClick={() => select({ kind: 'filter', filter: 'archived' })} testId="sidebar-archive" />
        </div>

        {missions.all > 0 ? (
          <section className="sidebar-group" data-testid="sidebar-missions">
            <GroupHeader label={t('mission.sidebar.heading')} collapsed={collapse.missions} onToggle={() => toggleGroup('missions')}
              count={<CountChip count={missionBadge(missions, collapse.missions)} compact />} />
            {collapse.missions ? null : MISSION_ROWS.map((row) => {
              const active = is({ kind: 'missions', status: row.status });
              const count = row.status === 'all' ? missions.all : missions[row.status];
              return (
                <div key={row.status} role="button" tabIndex={0} className={active ? 'sidebar-row is-active' : 'sidebar-row'} data-testid={`sidebar-missions-${row.status}`}
                  style={active ? { background: row.light, color: row.color } : undefined}
                  onClick={() => select({ kind: 'missions', status: row.status })}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter' || event.key === ' ') select({ kind: 'missions', status: row.status });
                  }}>
                  <row.Icon size={16} color={row.color} weight={active ? 'fill' : 'regular'} />
                  <span className="sidebar-row__label">{t(row.key)}</span>
                  <CountChip count={count} style={active ? { background: row.color, color: '#fff' } : undefined} />
                </div>
              );
            })}
          </section>
        ) : null}

        {loading || favorites.length > 0 ? (
          <section className="sidebar-group" data-testid="sidebar-favorites">
            <GroupHeader label={t('sidebar.group.favorites')} collapsed={collapse.favorites} onToggle={() => toggleGroup('favorites')} count={<CountChip count={favorites.length} compact />} />
            {collapse.favorites ? null : loading ? (
              <div className="sidebar-placeholders"><div style={{ width: '65%' }} /><div style={{ width: '50%' }} /></div>
            ) : (
              <FavoriteRows favorites={favorites} typeNotes={typeNotes} activePath={neighbourhoodPath} onSelect={actions.onSelect} onOpenNote={actions.onOpenNote} onReorder={actions.onReorderFavorites} />
            )}
          </section>
        ) : null}

        {showViews ? (
          <section className="sidebar-group" data-testid="sidebar-views">
            <GroupHeader label={t('sidebar.group.views')} collapsed={collapse.views} onToggle={() => toggleGroup('views')}
              actions={props.onCreateView ? (
                <button type="button" className="sidebar-group__action" title={t('sidebar.action.createView')} aria-label={t('sidebar.action.createView')} data-testid="create-view" onClick={props.onCreateView}><Plus size={13} /></button>
              ) : null} />
            {collapse.views ? null : loading ? (
              <div className="sidebar-placeholders"><div style={{ width: '50%' }} /></div>
            ) : (
              <ViewRows views={views} counts={viewCounts} activeFilename={selection.kind === 'view' ? selection.filename : null} renaming={renamingView} onRenaming={setRenamingView}
                onSelect={actions.onSelect} onUpdateView={actions.onUpdateView} onReorder={actions.onReorderViews} onOpenMenu={openViewMenu} t={t} />
            )}
          </section>
        ) : null}

        <TypeSections {...actions} sections={sections} counts={typeCounts} activeType={selection.kind === 'sectionGroup' ? selection.type : null} onSelect={select} collapsed={collapse.sections} onToggleCollapsed={toggleSections} loading={loading} t={t} />
        <FolderTree {...actions} folders={props.folders} vaultPath={props.vaultPath} selectedPath={selection.kind === 'folder' ? selection.path : null} onSelect={select} renamingPath={props.renamingFolderPath}
          collapsed={collapse.folders} onToggleCollapsed={toggleFolders} loading={loading} t={t} />
      </div>
      {viewMenu ? <MenuAt x={viewMenu.x} y={viewMenu.y} minWidth={200} items={viewMenuItems(viewMenu.filename)} onClose={() => setViewMenu(null)} testId="view-menu" /> : null}
      {customized && customizingView ? (
        <CustomizePopover x={customizingView.x} y={customizingView.y} icon={customized.definition.icon} color={customized.definition.color}
          onIcon={(icon) => props.onUpdateView?.(customized.filename, { icon })}
          onColor={(color) => props.onUpdateView?.(customized.filename, { color })}
          onClose={() => setCustomizingView(null)} t={t} />
      ) : null}
    </nav>
  );
});

interface FavoriteRowsProps {
  favorites: readonly VaultEntry[];
  typeNotes: ReadonlyMap<string, VaultEntry>;
  activePath: string | null;
  onSelect(selection: SidebarSelection): void;
  onOpenNote?(entry: VaultEntry): void;
  onReorder?(paths: string[]): void;
}

// The favourites on their own: drawn again only when a favourite or a type note changes.
const FavoriteRows = memo(function FavoriteRows({ favorites, typeNotes, activePath, onSelect, onOpenNote, onReorder }: FavoriteRowsProps) {
  return (
    <ul className="sidebar-list">
      <SortableRows ids={favorites.map((f) => f.path)} onReorder={onReorder}>
        {favorites.map((entry) => {
          const typeNote = typeNoteIn(typeNotes, entry.isA);
          const color = typeAccentColor(entry.isA, typeNote?.color);
          const active = entry.path === activePath;
          const TypeGlyph = catalogueTypeIcon(entry.isA, typeNote?.icon);
          return (
            <SortableRow key={entry.path} id={entry.path}>
              {({ ref, style, handlers }) => (
                <li ref={ref} {...handlers} className={active ? 'sidebar-row is-active' : 'sidebar-row'} data-favorite-path={entry.path}
                  style={{ ...style, ...(active ? { background: typeAccentLightColor(entry.isA, typeNote?.color) } : {}) }}
                  onClick={() => (onOpenNote ? onOpenNote(entry) : onSelect({ kind: 'filter', filter: 'favorites' }))}>
                  {entry.icon ? <NoteIcon icon={entry.icon} size={16} color={color} /> : <TypeGlyph size={16} color={color} weight="fill" />}
                  <span className="sidebar-row__label" style={active ? { color } : undefined}>{entry.title}</span>
                </li>
              )}
            </SortableRow>
          );
        })}
      </SortableRows>
    </ul>
  );
});

interface ViewRowsProps {
  views: readonly SavedView[];
  counts: ReadonlyMap<string, number>;
  activeFilename: string | null;
  renaming: string | null;
  onRenaming(filename: string | null): void;
  onSelect(selection: SidebarSelection): void;
  onUpdateView?(filename: string, patch: Partial<SavedView['definition']>): void;
  onReorder?(filenames: string[]): void;
  onOpenMenu(filename: string, x: number, y: number): void;
  t: Translator;
}

// The saved views on their own: drawn again only when a view, its count or the choice changes.
const ViewRows = memo(function ViewRows({ views, counts, activeFilename, renaming, onRenaming, onSelect, onUpdateView, onReorder, onOpenMenu, t }: ViewRowsProps) {
  return (
    <ul className="sidebar-list">
      <SortableRows ids={views.map((v) => v.filename)} onReorder={onReorder} disabled={renaming !== null}>
        {views.map((view) => {
          const active = view.filename === activeFilename;
          const palette = paletteKeyColor(view.definition.color);
          return (
            <SortableRow key={view.filename} id={view.filename} disabled={renaming !== null}>
              {({ ref, style, handlers }) => (
                <li ref={ref} {...(renaming === view.filename ? {} : handlers)} tabIndex={0}
                  className={active ? 'sidebar-row is-active' : 'sidebar-row'}
                  data-view-file={view.filename}
                  style={{ ...style, ...(active && palette ? { background: palette.light } : {}) }}
                  onClick={renaming === view.filename ? undefined : () => onSelect({ kind: 'view', filename: view.filename })}
                  onDoubleClick={onUpdateView ? () => onRenaming(view.filename) : undefined}
                  onContextMenu={(event) => {
                    event.preventDefault();
                    onOpenMenu(view.filename, event.clientX, event.clientY);
                  }}
                  onKeyDown={(event: KeyboardEvent<HTMLLIElement>) => {
                    if (renaming === view.filename || event.target !== event.currentTarget) return;
                    if (event.key === 'Enter') {
                      event.preventDefault();
                      onSelect({ kind: 'view', filename: view.filename });
                    } else if (event.key === 'F2' && onUpdateView) {
                      event.preventDefault();
                      onRenaming(view.filename);
                    } else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
                      event.preventDefault();
                      const rect = event.currentTarget.getBoundingClientRect();
                      onOpenMenu(view.filename, rect.left + 16, rect.bottom);
                    } else {
                      (handlers.onKeyDown as ((e: KeyboardEvent) => void) | undefined)?.(event);
                    }
                  }}>
                  {view.definition.icon ? <NoteIcon icon={view.definition.icon} size={16} color={palette?.color} /> : <Layers size={16} color={palette?.color} />}
                  {renaming === view.filename ? (
                    <RenameInput initial={view.definition.name} label={t('sidebar.view.name')}
                      onSubmit={(name) => {
                        onRenaming(null);
                        const trimmed = name.trim();
                        if (trimmed !== '' && trimmed !== view.definition.name) onUpdateView?.(view.filename, { name: trimmed });
                      }}
                      onCancel={() => onRenaming(null)} />
                  ) : <span className="sidebar-row__label">{view.definition.name}</span>}
                  <CountChip count={counts.get(view.filename)} style={active && palette ? { background: palette.color, color: 'var(--text-inverse)' } : undefined} />
                </li>
              )}
            </SortableRow>
          );
        })}
      </SortableRows>
    </ul>
  );
});
