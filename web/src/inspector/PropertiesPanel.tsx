// The properties grid of the inspector: the type row, one row per visible property, the
// type's and the suggested rows, and the form for a new property. One row edits at a time.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Popover } from 'radix-ui';
import { Check, ChevronsUpDown, CircleAlert, Layers, Plus, X } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { CreateTypeDialog } from '../navigation/CreateTypeDialog';
import { localeCompare } from '../navigation/sorting';
import {
  canonicalKey, clearDisplayModeOverride, detectPropertyKind, effectiveDisplayMode, getDisplayModeOverrides, isColorValue, isWebUrl,
  PROPERTY_KIND_MENU, setDisplayModeOverride, typeAccentColor, typeAccentLightColor, type LightValue, type PropertyKind,
} from '../properties';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import { typeIcon } from './noteIcons';
import {
  BooleanToggle, ColorEditor, DateEditor, DisplayModeMenu, IconEditor, KIND_ICONS, ListEditor, NO_TEXT_AIDS, NumberEditor, StatusEditor, StatusPill, TagsEditor, TextEditor, UrlEditor,
} from './propertyEditors';
import {
  addFormValue, isFiniteNumberText, listSaveAction, propertyLabel, saveActionFor, suggestedProperties, suggestionFor, typeDerivedProperties, vaultChoices,
  visibleProperties, type SaveAction,
} from './propertiesModel';
import { StatusDropdown } from './StatusDropdown';
import { on } from '../shell/events';


export interface PropertiesPanelProps {
  entry: VaultEntry;
  frontmatter: Readonly<Record<string, LightValue>>;
  entries: readonly VaultEntry[];
  onUpdateProperty?(key: string, value: FrontmatterValue): void;
  onDeleteProperty?(key: string): void;
  onAddProperty?(key: string, value: FrontmatterValue): void;
  onNavigate?(target: string): void;
  /** Answers false to keep the dialog open. */
  onCreateMissingType?(typeName: string): Promise<boolean>;
  locale: string;
  t: Translator;
}

/** The display mode a row's editor follows: the chosen or detected kind, refined from the value. */
function rowMode(key: string, value: unknown, overrides: Readonly<Record<string, PropertyKind>>): PropertyKind {
  const mode = effectiveDisplayMode(key, value, overrides);
  if (mode !== 'text') return mode;
  if (typeof value === 'boolean') return 'boolean';
  if (typeof value === 'string' && isWebUrl(value)) return 'url';
  if (typeof value === 'string' && value.startsWith('#') && isColorValue(value)) return 'color';
  return 'text';
}

interface RowHandlers {
  onSaveValue(text: string): void;
  onSaveList(items: string[]): void;
  onToggle(next: boolean): void;
}

interface PropertyRowProps extends RowHandlers {
  propKey: string;
  label: string;
  value: LightValue | '';
  mode: PropertyKind;
  editing: boolean;
  icon?: boolean;
  onStartEdit(): void;
  onEndEdit(): void;
  onDelete?(): void;
  onModeChange?(kind: PropertyKind | null): void;
  statuses: readonly string[];
  tags: readonly string[];
  locale: string;
  t: Translator;
  testId?: string;
}

function ValueEditor(props: PropertyRowProps) {
  const { value, mode, editing, t } = props;
  const common = { value, editing, onStartEdit: props.onStartEdit, onCancel: props.onEndEdit, onSave: props.onSaveValue, t };
  if (Array.isArray(value)) {
    return mode === 'tags'
      ? <TagsEditor items={value} editing={editing} onStartEdit={props.onStartEdit} onClose={props.onEndEdit} onSaveList={props.onSaveList} vaultTags={props.tags} t={t} />
      : <ListEditor propKey={props.propKey} items={value} onSaveList={props.onSaveList} t={t} />;
  }
  if (props.icon) return <IconEditor {...common} />;
  switch (mode) {
    case 'status': return <StatusEditor {...common} vaultStatuses={props.statuses} locale={props.locale} />;
    case 'tags': {
      const items = value === '' ? [] : [String(value)];
      return <TagsEditor items={items} editing={editing} onStartEdit={props.onStartEdit} onClose={props.onEndEdit} onSaveList={props.onSaveList} vaultTags={props.tags} t={t} />;
    }
    case 'date': return <DateEditor {...common} />;
    case 'number': return <NumberEditor {...common} />;
    case 'boolean': return <BooleanToggle value={value} onToggle={props.onToggle} t={t} />;
    case 'url': return <UrlEditor {...common} />;
    case 'color': return <ColorEditor {...common} />;
    default: return <TextEditor {...common} />;
  }
}

function PropertyRow(props: PropertyRowProps) {
  return (
    <div className="inspector-grid__row inspector-property" tabIndex={0} data-testid={props.testId ?? 'property-row'} data-key={props.propKey}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target === event.currentTarget && !props.editing) {
          event.preventDefault();
          props.onStartEdit();
        }
      }}>
      <div className="inspector-property__label">
        {props.onModeChange
          ? <DisplayModeMenu propKey={props.propKey} mode={props.mode} autoKind={detectPropertyKind(props.propKey, props.value)} onChange={props.onModeChange} t={props.t} />
          : null}
        <span className="inspector-label" title={props.label}>{props.label}</span>
        {props.onDelete ? (
          <button type="button" className="inspector-property__delete" title={props.t('inspector.properties.deleteProperty')} aria-label={props.t('inspector.properties.deleteProperty')}
            data-testid="property-delete" onClick={props.onDelete}><X size={12} /></button>
        ) : null}
      </div>
      <div className="inspector-property__value"><ValueEditor {...props} /></div>
    </div>
  );
}

function TypeSelector({ typeName, types, typeNotes, onChange, t }: { typeName: string | null; types: readonly string[]; typeNotes: ReadonlyMap<string, VaultEntry>; onChange(name: string | null): void; t: Translator }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const [width, setWidth] = useState(220);
  const button = useRef<HTMLButtonElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const q = query.trim().toLowerCase();
  const options = useMemo(() => {
    const names = [...new Set([...types, ...(typeName ? [typeName] : [])])].sort(localeCompare).filter((name) => name.toLowerCase().includes(q));
    return [...(q === '' ? [null] : []), ...names] as Array<string | null>;
  }, [types, typeName, q]);
  useEffect(() => {
    if (!open) return undefined;
    const measure = () => setWidth(Math.max(220, button.current?.offsetWidth ?? 0));
    measure();
    const frame = requestAnimationFrame(() => search.current?.focus());
    window.addEventListener('resize', measure);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', measure);
    };
  }, [open]);
  const openMenu = () => {
    setQuery('');
    setHighlight(Math.max(0, [null, ...[...new Set([...types, ...(typeName ? [typeName] : [])])].sort(localeCompare)].indexOf(typeName)));
    setOpen(true);
  };
  const pick = (name: string | null) => {
    onChange(name);
    setOpen(false);
  };
  const typeNote = typeName ? typeNotes.get(typeName) : undefined;
  const color = typeAccentColor(typeName, typeNote?.color);
  const TypeIcon = typeIcon(typeName, typeNote?.icon);
  return (
    <Popover.Root open={open} onOpenChange={(o) => (o ? openMenu() : setOpen(false))}>
      <Popover.Trigger asChild>
        <button ref={button} type="button" role="combobox" aria-expanded={open} className="inspector-type-button" data-testid="type-selector"
          style={typeName ? { background: typeAccentLightColor(typeName, typeNote?.color), color } : undefined}
          onKeyDown={(event) => {
            if (!open && ['ArrowDown', 'ArrowUp', 'Enter', ' '].includes(event.key)) {
              event.preventDefault();
              openMenu();
            }
          }}>
          <TypeIcon size={14} color={typeName ? color : undefined} weight="fill" />
          <span className="inspector-type-button__name">{typeName ?? t('inspector.properties.none')}</span>
          <ChevronsUpDown size={12} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content side="left" sideOffset={4} align="start" className="inspector-type-menu" style={{ width }} data-testid="type-menu"
          onOpenAutoFocus={(event) => event.preventDefault()}>
          <input ref={search} className="inspector-input" placeholder={t('inspector.properties.searchTypes')} aria-label={t('inspector.properties.searchTypes')} value={query}
            data-testid="type-search" {...NO_TEXT_AIDS}
            onChange={(event) => {
              setQuery(event.target.value);
              setHighlight(0);
            }}
            onKeyDown={(event) => {
              if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                event.preventDefault();
                if (options.length > 0) setHighlight((h) => (h + (event.key === 'ArrowDown' ? 1 : -1) + options.length) % options.length);
              } else if (event.key === 'Enter') {
                event.preventDefault();
                if (options[highlight] !== undefined) pick(options[highlight]);
              }
            }} />
          {options.length === 0 ? <div className="inspector-muted inspector-type-menu__empty">{t('inspector.properties.noMatchingTypes')}</div> : null}
          {options.map((name, index) => {
            const note = name ? typeNotes.get(name) : undefined;
            const Icon = typeIcon(name, note?.icon);
            return (
              <button key={name ?? '(none)'} type="button" role="option" aria-selected={index === highlight} data-testid="type-option" data-type={name ?? ''}
                className={`inspector-type-menu__option${index === highlight ? ' is-highlighted' : ''}`} onMouseEnter={() => setHighlight(index)} onClick={() => pick(name)}>
                {name ? <Icon size={14} color={typeAccentColor(name, note?.color)} weight="fill" /> : <span style={{ width: 14 }} />}
                <span>{name ?? t('inspector.properties.none')}</span>
                <span className="inspector-type-menu__tick">{name === typeName ? <Check size={12} /> : null}</span>
              </button>
            );
          })}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

function MissingTypeWarning({ typeName, onCreate, t }: { typeName: string; onCreate?(name: string): Promise<boolean>; t: Translator }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="inspector-warning-button" title={t('inspector.properties.missingType')} aria-label={t('inspector.properties.missingTypeAria', { type: typeName })}
        data-testid="missing-type-warning" onClick={() => onCreate && setOpen(true)}>
        <CircleAlert size={14} fill="currentColor" stroke="var(--feedback-warning-bg)" />
      </button>
      {onCreate ? <CreateTypeDialog open={open} initialName={typeName} onClose={() => setOpen(false)} onCreate={onCreate} t={t} /> : null}
    </>
  );
}

function AddPropertyForm({ onAdd, onCancel, statuses, locale, t }: { onAdd(name: string, value: string, kind: PropertyKind): void; onCancel(): void; statuses: readonly string[]; locale: string; t: Translator }) {
  const [name, setName] = useState('');
  const [kind, setKind] = useState<PropertyKind>('text');
  const [value, setValue] = useState('');
  const [picking, setPicking] = useState(false);
  const ready = name.trim() !== '' && (kind !== 'number' || isFiniteNumberText(value));
  const confirm = () => ready && onAdd(name, value, kind);
  const keys = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      confirm();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };
  const valueInput = () => {
    switch (kind) {
      case 'boolean':
        return <button type="button" className="inspector-button" data-testid="add-property-value" onClick={() => setValue(value === 'true' ? 'false' : 'true')}>
          {value === 'true' ? `✓ ${t('inspector.properties.yes')}` : `✗ ${t('inspector.properties.no')}`}
        </button>;
      case 'date':
        return <DateEditor value={value} editing={picking} onStartEdit={() => setPicking(true)} onCancel={() => setPicking(false)}
          onSave={(text) => {
            setValue(text);
            setPicking(false);
          }} t={t} />;
      case 'status':
        return (
          <span className="inspector-picker-anchor">
            <button type="button" className="inspector-button" data-testid="add-property-value" onClick={() => setPicking(true)}>
              {value ? <StatusPill status={value} locale={locale} /> : `${t('property.kind.status')}…`}
            </button>
            {picking ? <StatusDropdown vaultStatuses={statuses} locale={locale} onCancel={() => setPicking(false)} onSave={(status) => {
              setValue(status);
              setPicking(false);
            }} /> : null}
          </span>
        );
      default:
        return <input className={`inspector-input${kind === 'number' ? ' is-number' : ''}`} value={value} data-testid="add-property-value" {...NO_TEXT_AIDS}
          placeholder={kind === 'number' ? '0' : kind === 'tags' ? 'tag1, tag2, ...' : t('inspector.properties.valuePlaceholder')}
          onChange={(event) => setValue(event.target.value)} onKeyDown={keys} />;
    }
  };
  return (
    <div className="inspector-add-form" data-testid="add-property-form">
      <input autoFocus className="inspector-input inspector-add-form__name" placeholder={t('inspector.properties.propertyName')} value={name} data-testid="add-property-name" {...NO_TEXT_AIDS}
        onChange={(event) => setName(event.target.value)} onKeyDown={keys} />
      <select className="inspector-add-form__kind" value={kind} data-testid="add-property-kind"
        onChange={(event) => {
          const next = event.target.value as PropertyKind;
          setKind(next);
          setValue(next === 'boolean' ? 'false' : '');
        }}>
        {PROPERTY_KIND_MENU.map((item) => <option key={item.kind} value={item.kind}>{t(item.labelKey)}</option>)}
      </select>
      {valueInput()}
      <button type="button" className="inspector-icon-button" title={t('inspector.properties.addProperty')} disabled={!ready} data-testid="add-property-confirm" onClick={confirm}><Check size={14} /></button>
      <button type="button" className="inspector-icon-button" title={t('common.cancel')} onClick={onCancel}><X size={14} /></button>
    </div>
  );
}

function dispatchSave(action: SaveAction, key: string, props: PropertiesPanelProps) {
  if (action.kind === 'update') props.onUpdateProperty?.(key, action.value);
  else if (action.kind === 'delete') props.onDeleteProperty?.(key);
}

export function PropertiesPanel(props: PropertiesPanelProps) {
  const { entry, frontmatter, entries, locale, t } = props;
  const [editingKey, setEditingKey] = useState<string | null>(null);
  const [addOpen, setAddOpen] = useState(false);
  const [overrides, setOverrides] = useState(() => getDisplayModeOverrides());
  const [pending, setPending] = useState<string | null>(null);
  const choices = vaultChoices(entries);
  const typeName = entry.isA;
  const visible = visibleProperties(frontmatter, typeName);
  const derived = typeDerivedProperties(typeName, typeName ? choices.typeNotes.get(typeName) : undefined, frontmatter);
  const suggestions = props.onAddProperty ? suggestedProperties(visible, derived, frontmatter, pending) : [];
  const missingType = typeName && typeName.trim() !== '' && !choices.availableTypes.includes(typeName.trim()) ? typeName.trim() : null;
  const endEdit = () => setEditingKey(null);
  const rereadOverrides = () => setOverrides(getDisplayModeOverrides());

  const addRef = useRef(props.onAddProperty);
  addRef.current = props.onAddProperty;
  useEffect(() => on('velto:focus-note-icon-property', () => {
    if (!addRef.current) return;
    setPending('icon');
    setEditingKey('suggested:icon');
  }), []);

  const handleSaveValue = (key: string, text: string) => {
    endEdit();
    dispatchSave(saveActionFor(effectiveDisplayMode(key, frontmatter[key], getDisplayModeOverrides()), text), key, props);
  };
  const handleSaveList = (key: string, items: string[]) => dispatchSave(listSaveAction(items), key, props);
  const handleSaveTypeDerived = (key: string, text: string) => {
    endEdit();
    if (text.trim() === '') return;
    dispatchSave(saveActionFor(effectiveDisplayMode(key, text, getDisplayModeOverrides()), text), key, props);
  };
  const handleSaveSuggested = (key: string, text: string) => {
    endEdit();
    setPending(null);
    const suggestion = suggestionFor(key);
    if (text.trim() === '' || !suggestion) return;
    props.onAddProperty?.(suggestion.writeKey, text.trim());
  };
  const handleAdd = (name: string, text: string, kind: PropertyKind) => {
    const key = name.trim();
    if (key !== '' && props.onAddProperty) {
      props.onAddProperty(key, addFormValue(kind, text));
      if (kind !== 'text') {
        setDisplayModeOverride(key, kind);
        rereadOverrides();
      }
    }
    setAddOpen(false);
  };
  const handleModeChange = (key: string, kind: PropertyKind | null) => {
    if (kind) setDisplayModeOverride(key, kind);
    else clearDisplayModeOverride(key);
    rereadOverrides();
  };

  const rowCommon = { statuses: choices.statuses, locale, t, onEndEdit: endEdit };
  const pendingSuggestion = pending ? suggestionFor(pending) : undefined;
  const typeNote = typeName ? choices.typeNotes.get(typeName) : undefined;

  return (
    <div className="inspector-properties" data-testid="properties-panel">
      <div className="inspector-grid">
        {props.onUpdateProperty ? (
          <div className="inspector-grid__row inspector-property" data-testid="type-row">
            <div className="inspector-property__label"><Layers size={12} className="inspector-muted" /><span className="inspector-label">{t('inspector.properties.type')}</span></div>
            <div className="inspector-property__value inspector-type-value">
              <TypeSelector typeName={typeName} types={choices.availableTypes} typeNotes={choices.typeNotes} t={t} onChange={(name) => props.onUpdateProperty?.('type', name)} />
              {missingType ? <MissingTypeWarning typeName={missingType} onCreate={props.onCreateMissingType} t={t} /> : null}
            </div>
          </div>
        ) : typeName ? (
          <div className="inspector-grid__row inspector-property" data-testid="type-row">
            <div className="inspector-property__label"><Layers size={12} /><span className="inspector-label">{t('inspector.properties.type')}</span></div>
            <div className="inspector-property__value">
              {props.onNavigate
                ? <button type="button" className="inspector-type-button" style={{ background: typeAccentLightColor(typeName, typeNote?.color), color: typeAccentColor(typeName, typeNote?.color) }}
                  onClick={() => props.onNavigate?.(typeName.toLowerCase())}>{typeName}</button>
                : <span>{typeName}</span>}
            </div>
          </div>
        ) : null}

        {visible.map(({ key, value }) => (
          <PropertyRow key={key} {...rowCommon} propKey={key} label={propertyLabel(key, t)} value={value} mode={rowMode(key, value, overrides)}
            icon={canonicalKey(key) === '_icon'} editing={editingKey === key} onStartEdit={() => setEditingKey(key)}
            onDelete={props.onDeleteProperty ? () => props.onDeleteProperty?.(key) : undefined}
            onModeChange={(kind) => handleModeChange(key, kind)} tags={choices.tagsByKey.get(key) ?? []}
            onSaveValue={(text) => handleSaveValue(key, text)} onSaveList={(items) => handleSaveList(key, items)}
            onToggle={(next) => props.onUpdateProperty?.(key, next)} />
        ))}

        {derived.map(({ key, value }) => {
          const id = `derived:${key}`;
          const mode = rowMode(key, value, overrides);
          if (editingKey === id) {
            return (
              <PropertyRow key={id} {...rowCommon} propKey={key} label={propertyLabel(key, t)} value={Array.isArray(value) ? [] : ''} mode={mode} editing testId="type-derived-row"
                onStartEdit={() => setEditingKey(id)} tags={choices.tagsByKey.get(key) ?? []}
                onSaveValue={(text) => handleSaveTypeDerived(key, text)} onSaveList={(items) => handleSaveList(key, items)}
                onToggle={(next) => props.onUpdateProperty?.(key, next)} />
            );
          }
          const Icon = KIND_ICONS[mode];
          return (
            <button key={id} type="button" className="inspector-grid__row inspector-faded-row" disabled={!props.onUpdateProperty} data-testid="type-derived-row" data-key={key}
              onClick={() => setEditingKey(id)}>
              <span className="inspector-property__label"><Icon size={12} /><span className="inspector-label">{propertyLabel(key, t)}</span></span>
              <span className="inspector-property__value">—</span>
            </button>
          );
        })}

        {pendingSuggestion ? (
          <PropertyRow key={`suggested:${pendingSuggestion.key}`} {...rowCommon} propKey={pendingSuggestion.key}
            label={pendingSuggestion.key === 'icon' ? t('inspector.properties.icon') : pendingSuggestion.key} value="" mode={pendingSuggestion.kind}
            icon={pendingSuggestion.key === 'icon'} editing={editingKey === `suggested:${pendingSuggestion.key}`} testId="suggested-editing-row"
            onStartEdit={() => setEditingKey(`suggested:${pendingSuggestion.key}`)} tags={[]}
            onEndEdit={() => {
              endEdit();
              setPending(null);
            }}
            onSaveValue={(text) => handleSaveSuggested(pendingSuggestion.key, text)} onSaveList={(items) => handleSaveSuggested(pendingSuggestion.key, items.join(', '))}
            onToggle={(next) => handleSaveSuggested(pendingSuggestion.key, String(next))} />
        ) : null}

        {suggestions.map((s) => {
          const Icon = KIND_ICONS[s.kind];
          return (
            <button key={s.key} type="button" className="inspector-grid__row inspector-faded-row" data-testid="suggested-row" data-key={s.key}
              onClick={() => {
                setPending(s.key);
                setEditingKey(`suggested:${s.key}`);
              }}>
              <span className="inspector-property__label"><Icon size={12} /><span className="inspector-label">{s.key === 'icon' ? t('inspector.properties.icon') : s.key}</span></span>
              <span className="inspector-property__value">—</span>
            </button>
          );
        })}

        {!addOpen ? (
          <button type="button" className="inspector-grid__row inspector-add-property" disabled={!props.onAddProperty} data-testid="add-property" onClick={() => setAddOpen(true)}>
            <Plus size={12} /><span>{t('inspector.properties.addProperty')}</span>
          </button>
        ) : null}
      </div>
      {addOpen ? <AddPropertyForm onAdd={handleAdd} onCancel={() => setAddOpen(false)} statuses={choices.statuses} locale={locale} t={t} /> : null}
    </div>
  );
}

