// The TYPES group: one section per type in use, with renaming, customising, hiding,
// drag reordering and the "Show in sidebar" panel.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { Plus, SlidersHorizontal } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { ICON_NAMES, namedIcon, DEFAULT_ICON_NAME } from '../inspector/noteIcons';
import type { OpenArchived } from './listModel';
import { typeSectionsOf, type TypeSection } from './typeSections';
import { CountChip, GroupHeader } from './GroupHeader';
import { MenuAt } from './MenuAt';
import { CustomizePopover } from './CustomizePopover';
import { RenameInput } from './FolderTree';
import { SortableRow, SortableRows } from './SortableRows';
import type { SidebarSelection } from './types';

const KNOWN_ICONS = new Set(ICON_NAMES);
const knownIcon = (name: string) => KNOWN_ICONS.has(name);

/** Every section of the sidebar, visible and hidden, kept while no entry's type changes. */
export const sidebarTypeSections = (entries: readonly VaultEntry[]): readonly TypeSection[] => typeSectionsOf(entries, knownIcon);

export interface TypeSectionActions {
  onOpenTypeNote?(type: string): void;
  onRenameSection?(type: string, label: string): void;
  onCustomizeType?(type: string, icon: string, color: string): void;
  onUpdateTypeTemplate?(type: string, template: string): void;
  onReorderSections?(order: Array<{ typeName: string; order: number }>): void;
  onToggleTypeVisibility?(type: string): void;
  onDeleteType?(type: string): void;
  onCreateType?(): void;
}

interface TypeSectionsProps extends TypeSectionActions {
  sections: readonly TypeSection[];
  counts: ReadonlyMap<string, OpenArchived>;
  /** The type whose section is chosen, if one is. */
  activeType: string | null;
  onSelect(selection: SidebarSelection): void;
  collapsed: boolean;
  onToggleCollapsed(): void;
  loading: boolean;
  t: Translator;
}

function SectionIcon({ section, size, active }: { section: TypeSection; size: number; active?: boolean }) {
  const Glyph = namedIcon(section.iconName) ?? namedIcon(DEFAULT_ICON_NAME)!;
  return <Glyph size={size} weight={active ? 'fill' : 'regular'} color={typeAccentColor(section.type, section.color)} />;
}

export const TypeSections = memo(function TypeSections(props: TypeSectionsProps) {
  const { sections: all, counts, activeType, t } = props;
  const visible = useMemo(() => all.filter((s) => s.visible), [all]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ type: string; x: number; y: number } | null>(null);
  const [customizing, setCustomizing] = useState<string | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!panelOpen) return undefined;
    const onDown = (event: MouseEvent) => {
      if (!panel.current?.contains(event.target as Node)) setPanelOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [panelOpen]);

  const customized = customizing ? all.find((s) => s.type === customizing) : undefined;
  const reorder = props.onReorderSections
    ? (ids: string[]) => props.onReorderSections!(ids.map((typeName, order) => ({ typeName, order })))
    : undefined;

  return (
    <section className="sidebar-group" data-testid="sidebar-types" style={{ position: 'relative' }}>
      <GroupHeader
        label={t('sidebar.group.types')}
        collapsed={props.collapsed}
        onToggle={props.onToggleCollapsed}
        actions={(
          <>
            <button type="button" className="sidebar-group__action" title={t('sidebar.action.customizeSections')} aria-label={t('sidebar.action.customizeSections')} data-testid="customize-sections"
              onMouseDown={(event) => event.stopPropagation()}
              onClick={() => setPanelOpen((o) => !o)}>
              <SlidersHorizontal size={13} />
            </button>
            {props.onCreateType ? (
              <button type="button" className="sidebar-group__action" title={t('sidebar.action.createType')} aria-label={t('sidebar.action.createType')} data-testid="create-type" onClick={props.onCreateType}>
                <Plus size={13} />
              </button>
            ) : null}
          </>
        )}
      />
      {panelOpen ? (
        <div ref={panel} className="sections-panel" data-testid="sections-panel">
          <div className="sections-panel__title">{t('sidebar.section.showInSidebar')}</div>
          {all.map((section) => (
            <label key={section.type} className="sections-panel__row">
              <SectionIcon section={section} size={14} />
              <span className="sidebar-row__label">{section.label}</span>
              <button
                type="button"
                role="switch"
                aria-checked={section.visible}
                aria-label={t('sidebar.section.toggle', { label: section.label })}
                className={section.visible ? 'switch is-on' : 'switch'}
                data-testid={`section-switch-${section.type}`}
                onClick={() => props.onToggleTypeVisibility?.(section.type)}
              >
                <span className="switch__knob" />
              </button>
            </label>
          ))}
        </div>
      ) : null}
      {props.collapsed ? null : props.loading ? (
        <div className="sidebar-placeholders"><div style={{ width: '55%' }} /><div style={{ width: '70%' }} /><div style={{ width: '40%' }} /></div>
      ) : (
        <ul className="sidebar-list">
          <SortableRows ids={visible.map((s) => s.type)} onReorder={reorder} disabled={renaming !== null}>
            {visible.map((section) => {
              const active = section.type === activeType;
              const color = typeAccentColor(section.type, section.color);
              const count = counts.get(section.type)?.open ?? 0;
              return (
                <SortableRow key={section.type} id={section.type} disabled={renaming !== null}>
                  {({ ref, style, handlers }) => (
                    <li
                      ref={ref}
                      {...(renaming === section.type ? {} : handlers)}
                      className={active ? 'sidebar-row section-row is-active' : 'sidebar-row section-row'}
                      style={{ ...style, ...(active ? { background: typeAccentLightColor(section.type, section.color) } : {}) }}
                      data-section-type={section.type}
                      onClick={renaming === section.type ? undefined : () => props.onSelect({ kind: 'sectionGroup', type: section.type })}
                      onDoubleClick={renaming === section.type ? undefined : () => props.onOpenTypeNote?.(section.type)}
                      onContextMenu={(event) => {
                        event.preventDefault();
                        if (renaming !== section.type) setMenu({ type: section.type, x: event.clientX, y: event.clientY });
                      }}
                    >
                      <SectionIcon section={section} size={16} active={active} />
                      {renaming === section.type ? (
                        <RenameInput initial={section.label} label={t('sidebar.section.name')}
                          onSubmit={(label) => {
                            setRenaming(null);
                            if (label.trim() !== section.label) props.onRenameSection?.(section.type, label.trim());
                          }}
                          onCancel={() => setRenaming(null)} />
                      ) : (
                        <span className="sidebar-row__label" style={active ? { color } : undefined}
                          onDoubleClick={(event) => {
                            if (!props.onRenameSection) return;
                            event.stopPropagation();
                            setRenaming(section.type);
                          }}>
                          {section.label}
                        </span>
                      )}
                      <CountChip count={count} active={active} style={active ? { background: color, color: 'var(--text-inverse)' } : undefined} />
                    </li>
                  )}
                </SortableRow>
              );
            })}
          </SortableRows>
        </ul>
      )}
      {menu ? (
        <MenuAt x={menu.x} y={menu.y} minWidth={180} onClose={() => setMenu(null)} testId="section-menu" items={[
          ...(props.onRenameSection ? [{ label: t('sidebar.action.renameType'), run: () => setRenaming(menu.type) }] : []),
          ...(props.onCustomizeType ? [{ label: t('sidebar.action.customizeIconColor'), run: () => setCustomizing(menu.type) }] : []),
          ...(props.onDeleteType ? [{ label: t('sidebar.action.deleteType'), run: () => props.onDeleteType!(menu.type), destructive: true, separatorBefore: true }] : []),
        ]} />
      ) : null}
      {customized ? (
        <CustomizePopover
          x={20}
          y={100}
          icon={customized.typeNote?.icon ?? null}
          color={customized.typeNote?.color ?? null}
          template={customized.typeNote?.template ?? ''}
          onIcon={(icon) => props.onCustomizeType?.(customized.type, icon, customized.typeNote?.color ?? 'blue')}
          onColor={(color) => props.onCustomizeType?.(customized.type, customized.typeNote?.icon ?? 'file-text', color)}
          onTemplate={props.onUpdateTypeTemplate ? (text) => props.onUpdateTypeTemplate!(customized.type, text) : undefined}
          onClose={() => setCustomizing(null)}
          t={t}
        />
      ) : null}
    </section>
  );
});
