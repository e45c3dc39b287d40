// The note's outgoing relationships (grouped by key, with inputs to add and remove links),
// the instances of a type note, the inverse relationships and the body backlinks.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ArrowLeft, Plus, X } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { typeAccentColor, typeAccentLightColor, sameKey, type LightValue } from '../properties';
import { resolveWikilinkTarget } from '../vault/wikilinks';
import type { BacklinkItem, ReferencedByItem } from './backlinkIndex';
import { groupDerivedRelationships } from './derivedRelationships';
import { addLinkToValue, linkRefsOf, holdsWikilink, removeLinkFromValue, wikilinkDisplayName, wikilinkForNote, wikilinkForTitle, wikilinkTarget, type LinkEdit } from './links';
import { NoteIcon, typeIcon } from './noteIcons';
import { NoteSearchList } from './NoteSearchList';
import { PICKER_LIMIT, searchNotesForPicker } from './noteSearch';
import { propertyLabel, RELATIONSHIP_KEYS } from './propertiesModel';
import type { FrontmatterValue } from '../vault/frontmatterFields';

const NO_TEXT_AIDS = { spellCheck: false, autoCorrect: 'off', autoCapitalize: 'off', autoComplete: 'off' } as const;
const BLUR_GRACE_MS = 150;
export const INSTANCE_LIMIT = 50;

export interface RelationshipCallbacks {
  onAddProperty?(key: string, value: FrontmatterValue): void;
  onUpdateProperty?(key: string, value: FrontmatterValue): void;
  onDeleteProperty?(key: string): void;
  onCreateAndOpenNote?(title: string): Promise<boolean>;
}

export interface RelationshipsPanelProps extends RelationshipCallbacks {
  frontmatter: Readonly<Record<string, LightValue>>;
  entries: readonly VaultEntry[];
  typeNotes: ReadonlyMap<string, VaultEntry>;
  vaultPath: string | null;
  onNavigate(target: string): void;
  t: Translator;
}

/** The longest folder every entry lies in: the vault when none was given. */
function commonFolder(entries: readonly VaultEntry[]): string {
  if (entries.length === 0) return '';
  let prefix = entries[0].path.slice(0, entries[0].path.lastIndexOf('/'));
  for (const entry of entries) {
    while (prefix !== '' && !entry.path.startsWith(`${prefix}/`)) prefix = prefix.slice(0, Math.max(0, prefix.lastIndexOf('/')));
  }
  return prefix;
}

/** The note a ref names: the one resolution rule, then the path under the vault folder, then the file stem. */
function refNote(entries: readonly VaultEntry[], ref: string): VaultEntry | undefined {
  const target = wikilinkTarget(ref);
  const found = resolveWikilinkTarget(entries, target);
  if (found) return found;
  const last = target.slice(target.lastIndexOf('/') + 1);
  return entries.find((e) => {
    const cut = e.path.lastIndexOf('/Velto/');
    const inner = (cut >= 0 ? e.path.slice(cut + 7) : e.path).replace(/\.md$/, '');
    const stem = e.filename.replace(/\.md$/, '');
    return inner === target || stem === last;
  });
}

function chipColours(note: VaultEntry | undefined, typeNotes: ReadonlyMap<string, VaultEntry>) {
  if (note?.archived) return { color: 'var(--muted-foreground)', background: 'var(--muted)', archived: true };
  const typeNote = note?.isA ? typeNotes.get(note.isA) : undefined;
  return { color: typeAccentColor(note?.isA, typeNote?.color), background: typeAccentLightColor(note?.isA, typeNote?.color), archived: false };
}

interface ChipProps {
  note: VaultEntry | undefined;
  label: string;
  typeNotes: ReadonlyMap<string, VaultEntry>;
  plain?: boolean;
  onClick(): void;
  onRemove?(): void;
  t: Translator;
  testId?: string;
}

export function RelationRefChip({ note, label, typeNotes, plain, onClick, onRemove, t, testId }: ChipProps) {
  const { color, background, archived } = chipColours(note, typeNotes);
  const typeNote = note?.isA ? typeNotes.get(note.isA) : undefined;
  const TypeIcon = typeIcon(note?.isA, typeNote?.icon);
  return (
    <div role="button" tabIndex={0} className={`inspector-chip${plain ? ' is-plain' : ''}${archived ? ' is-archived' : ''}`} data-testid={testId ?? 'relation-chip'}
      style={{ color, background: plain ? undefined : background }} title={archived ? t('inspector.relationship.archivedTooltip') : undefined}
      onClick={onClick} onKeyDown={(event) => event.key === 'Enter' && onClick()}>
      {note?.icon ? <NoteIcon icon={note.icon} size={14} /> : null}
      <span className="inspector-chip__label">{label}</span>
      {archived ? <span className="inspector-chip__archived">{t('inspector.relationship.archived')}</span> : null}
      <span className="inspector-chip__spacer" />
      {onRemove ? (
        <button type="button" className="inspector-chip__remove" title={t('inspector.relationship.remove')} aria-label={t('inspector.relationship.remove')} data-testid="relation-chip-remove"
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}><X size={12} /></button>
      ) : null}
      <TypeIcon size={14} color={color} weight="fill" style={{ opacity: 0.5, flexShrink: 0 }} />
    </div>
  );
}

interface PickerFieldState {
  text: string;
  setText(text: string): void;
  index: number;
  setIndex(index: number): void;
  results: ReturnType<typeof searchNotesForPicker>;
  canCreate: boolean;
  count: number;
}

function usePickerField(entries: readonly VaultEntry[], createAllowed: boolean): PickerFieldState {
  const [text, setTextState] = useState('');
  const [index, setIndex] = useState(0);
  const trimmed = text.trim();
  const results = useMemo(() => (trimmed === '' ? [] : searchNotesForPicker(entries, trimmed, PICKER_LIMIT)), [entries, trimmed]);
  const canCreate = createAllowed && trimmed !== '' && !resolveWikilinkTarget(entries, trimmed);
  return {
    text,
    setText: (next) => {
      setTextState(next);
      // The selection goes back to the first row whenever the query changes.
      setIndex(0);
    },
    index,
    setIndex,
    results,
    canCreate,
    count: results.length + (canCreate ? 1 : 0),
  };
}

function PickerDropdown({ field, onPick, onCreate, t }: { field: PickerFieldState; onPick(entry: VaultEntry): void; onCreate(): void; t: Translator }) {
  if (field.text.trim() === '' || field.count === 0) return null;
  return (
    <div className="inspector-picker" data-testid="relation-picker">
      {field.results.length > 0 ? (
        <NoteSearchList items={field.results} selectedIndex={field.index} className="inspector-picker__list" rowTestId="relation-picker-row"
          onItemHover={field.setIndex} onItemClick={(item) => onPick(item.entry)} />
      ) : null}
      {field.canCreate ? (
        <div className={`inspector-picker__create${field.index === field.results.length ? ' is-selected' : ''}`} data-testid="relation-create-open"
          onMouseDown={(event) => event.preventDefault()} onMouseEnter={() => field.setIndex(field.results.length)} onClick={onCreate}>
          <Plus size={12} />
          <span>{t('inspector.relationship.createAndOpen')}</span>
          <strong>{field.text.trim()}</strong>
        </div>
      ) : null}
    </div>
  );
}

function moveSelection(field: PickerFieldState, down: boolean) {
  if (field.count === 0) return;
  field.setIndex(down ? Math.min(field.count - 1, field.index + 1) : Math.max(0, field.index - 1));
}

export interface AddRelationRefInputProps {
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  onAdd(link: string): void;
  onCreateAndOpenNote?(title: string): Promise<boolean>;
  t: Translator;
}

export function AddRelationRefInput({ entries, vaultPath, onAdd, onCreateAndOpenNote, t }: AddRelationRefInputProps) {
  const [active, setActive] = useState(false);
  const field = usePickerField(entries, !!onCreateAndOpenNote);
  const dismiss = () => {
    field.setText('');
    setActive(false);
  };
  const pick = (entry: VaultEntry) => {
    onAdd(wikilinkForNote(entry.path, vaultPath));
    dismiss();
  };
  const create = () => {
    const title = field.text.trim();
    if (!onCreateAndOpenNote || title === '') return;
    // The link is the one typed here: made from the list as it was, before the new note exists.
    const link = wikilinkForTitle(title, entries, vaultPath);
    dismiss();
    void onCreateAndOpenNote(title).then((created) => {
      if (created) setTimeout(() => onAdd(link), 0);
    });
  };
  if (!active) {
    return <button type="button" className="inspector-add-ref" data-testid="relation-add" onClick={() => setActive(true)}>{t('inspector.relationship.add')}</button>;
  }
  return (
    <div className="inspector-add-ref__field">
      <input autoFocus className="inspector-input" placeholder={t('inspector.relationship.noteTitle')} value={field.text} data-testid="relation-add-input" {...NO_TEXT_AIDS}
        onChange={(event) => field.setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            moveSelection(field, event.key === 'ArrowDown');
          } else if (event.key === 'Enter') {
            event.preventDefault();
            if (field.text.trim() === '') return;
            if (field.canCreate && field.index === field.results.length) create();
            else if (field.results[field.index]) pick(field.results[field.index].entry);
            else {
              onAdd(wikilinkForTitle(field.text, entries, vaultPath));
              dismiss();
            }
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            dismiss();
          }
        }} />
      <button type="button" className="inspector-add-ref__dismiss" aria-label={t('common.cancel')} onClick={dismiss}><X size={10} /></button>
      <PickerDropdown field={field} onPick={pick} onCreate={create} t={t} />
    </div>
  );
}

interface AddRelationshipFormProps {
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  onSubmit(name: string, link: string): void;
  onCreateAndOpenNote?(title: string): Promise<boolean>;
  t: Translator;
}

export function AddRelationshipForm({ entries, vaultPath, onSubmit, onCreateAndOpenNote, t }: AddRelationshipFormProps) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [focused, setFocused] = useState(false);
  const field = usePickerField(entries, !!onCreateAndOpenNote);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
  }, []);
  const close = () => {
    setOpen(false);
    setName('');
    field.setText('');
  };
  const ready = name.trim() !== '' && field.text.trim() !== '';
  const submit = () => {
    if (!ready) return;
    onSubmit(name.trim(), wikilinkForTitle(field.text.trim(), entries, vaultPath));
    close();
  };
  const create = () => {
    const title = field.text.trim();
    const key = name.trim();
    if (!onCreateAndOpenNote || title === '' || key === '') return;
    const link = wikilinkForTitle(title, entries, vaultPath);
    close();
    void onCreateAndOpenNote(title).then((created) => {
      if (created) setTimeout(() => onSubmit(key, link), 0);
    });
  };
  if (!open) {
    return <button type="button" className="inspector-add-relationship" data-testid="add-relationship" onClick={() => setOpen(true)}>{t('inspector.relationship.addRelationship')}</button>;
  }
  const escape = (event: React.KeyboardEvent) => {
    if (event.key !== 'Escape') return false;
    event.preventDefault();
    event.stopPropagation();
    close();
    return true;
  };
  return (
    <div className="inspector-relationship-form" data-testid="add-relationship-form">
      <input autoFocus className="inspector-input" placeholder={t('inspector.relationship.name')} value={name} data-testid="add-relationship-name" {...NO_TEXT_AIDS}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (escape(event)) return;
          if (event.key === 'Enter') {
            event.preventDefault();
            submit();
          }
        }} />
      <div className="inspector-add-ref__field">
        <input className="inspector-input" placeholder={t('inspector.relationship.noteTitle')} value={field.text} data-testid="add-relationship-target" {...NO_TEXT_AIDS}
          onFocus={() => {
            if (blurTimer.current) clearTimeout(blurTimer.current);
            setFocused(true);
          }}
          onBlur={() => {
            blurTimer.current = setTimeout(() => setFocused(false), BLUR_GRACE_MS);
          }}
          onChange={(event) => field.setText(event.target.value)}
          onKeyDown={(event) => {
            if (escape(event)) return;
            if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              event.preventDefault();
              moveSelection(field, event.key === 'ArrowDown');
            } else if (event.key === 'Enter') {
              event.preventDefault();
              if (field.canCreate && field.index === field.results.length && field.text.trim() !== '') create();
              else if (field.results[field.index] && field.text.trim() !== field.results[field.index].title) field.setText(field.results[field.index].title);
              else submit();
            }
          }} />
        {focused ? <PickerDropdown field={field} onPick={(entry) => field.setText(entry.title)} onCreate={create} t={t} /> : null}
      </div>
      <div className="inspector-relationship-form__buttons">
        <button type="button" className="inspector-button inspector-button--primary" disabled={!ready} data-testid="add-relationship-submit" onClick={submit}>{t('inspector.relationship.add')}</button>
        <button type="button" className="inspector-button" onClick={close}>{t('common.cancel')}</button>
      </div>
    </div>
  );
}

interface Group {
  key: string;
  refs: string[];
}

function relationshipGroups(frontmatter: Readonly<Record<string, LightValue>>): Group[] {
  return Object.entries(frontmatter)
    .filter(([key, value]) => key !== 'Type' && holdsWikilink(value))
    .map(([key, value]) => ({ key, refs: linkRefsOf(value) }));
}

export function RelationshipsPanel(props: RelationshipsPanelProps) {
  const { frontmatter, entries, typeNotes, onNavigate, t } = props;
  const vaultPath = props.vaultPath ?? commonFolder(entries);
  const groups = relationshipGroups(frontmatter);
  const editable = !!props.onUpdateProperty && !!props.onDeleteProperty;

  // Every edit rewrites the key's whole value, so items that are not links stay put.
  const apply = (key: string, edit: LinkEdit) => {
    if (edit.kind === 'delete') props.onDeleteProperty?.(key);
    else if (edit.kind === 'update') props.onUpdateProperty?.(key, edit.value);
  };
  const addTo = (key: string, link: string) => apply(key, addLinkToValue(frontmatter[key], link));
  const addRelationship = (name: string, link: string) => {
    const existing = Object.keys(frontmatter).find((key) => sameKey(key, name));
    if (existing !== undefined && props.onUpdateProperty) addTo(existing, link);
    else props.onAddProperty?.(name, link);
  };
  const suggested = props.onAddProperty
    ? RELATIONSHIP_KEYS.filter((key) => !groups.some((g) => g.key.toLowerCase() === key))
    : [];

  return (
    <div className="inspector-grid inspector-relationships" data-testid="relationships-panel">
      {groups.map((group) => (
        <div key={group.key} className="inspector-grid__row inspector-relationship-group" data-testid="relationship-group" data-key={group.key}>
          <div className="inspector-label">{propertyLabel(group.key, t)}</div>
          <div className="inspector-relationship-group__refs">
            {group.refs.map((ref, i) => {
              const note = refNote(entries, ref);
              const alias = ref.includes('|') ? wikilinkDisplayName(ref) : null;
              return (
                <RelationRefChip key={`${ref}-${i}`} note={note} label={alias ?? note?.title ?? wikilinkDisplayName(ref)} typeNotes={typeNotes} t={t}
                  onClick={() => onNavigate(wikilinkTarget(ref))}
                  onRemove={editable ? () => apply(group.key, removeLinkFromValue(frontmatter[group.key], ref)) : undefined} />
              );
            })}
            {editable ? <AddRelationRefInput entries={entries} vaultPath={vaultPath} onAdd={(link) => addTo(group.key, link)} onCreateAndOpenNote={props.onCreateAndOpenNote} t={t} /> : null}
          </div>
        </div>
      ))}
      {suggested.map((key) => (
        <div key={key} className="inspector-grid__row inspector-relationship-group is-suggested" data-testid="relationship-suggested" data-key={key}>
          <div className="inspector-label">{propertyLabel(key, t)}</div>
          <div className="inspector-relationship-group__refs">
            <AddRelationRefInput entries={entries} vaultPath={vaultPath} onAdd={(link) => props.onAddProperty?.(key, link)} onCreateAndOpenNote={props.onCreateAndOpenNote} t={t} />
          </div>
        </div>
      ))}
      <div className="inspector-grid__row">
        {props.onAddProperty ? (
          <AddRelationshipForm entries={entries} vaultPath={vaultPath} onSubmit={addRelationship} onCreateAndOpenNote={props.onCreateAndOpenNote} t={t} />
        ) : (
          <button type="button" className="inspector-add-relationship" disabled style={{ opacity: 0.5 }}>{t('inspector.relationship.addRelationship')}</button>
        )}
      </div>
    </div>
  );
}

export function InstancesSection({ entry, entries, typeNotes, onOpenEntry, t }: { entry: VaultEntry; entries: readonly VaultEntry[]; typeNotes: ReadonlyMap<string, VaultEntry>; onOpenEntry(entry: VaultEntry): void; t: Translator }) {
  const instances = useMemo(
    () => (entry.isA === 'Type' ? entries.filter((e) => e.isA === entry.title).sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0)) : []),
    [entry.isA, entry.title, entries],
  );
  if (entry.isA !== 'Type') return null;
  return (
    <div className="inspector-section" data-testid="instances-section">
      <div className="inspector-overline">{t('inspector.instances.title', { count: instances.length })}</div>
      <div className="inspector-chip-list">
        {instances.slice(0, INSTANCE_LIMIT).map((note) => (
          <RelationRefChip key={note.path} note={note} label={note.title} typeNotes={typeNotes} plain t={t} testId="instance-chip" onClick={() => onOpenEntry(note)} />
        ))}
      </div>
      {instances.length > INSTANCE_LIMIT ? <div className="inspector-muted" data-testid="instances-more">{t('inspector.instances.showing', { shown: INSTANCE_LIMIT, count: instances.length })}</div> : null}
    </div>
  );
}

export function DerivedRelationshipsSection({ items, typeNotes, onOpenEntry, t }: { items: readonly ReferencedByItem[]; typeNotes: ReadonlyMap<string, VaultEntry>; onOpenEntry(entry: VaultEntry): void; t: Translator }) {
  const groups = useMemo(() => groupDerivedRelationships(items, t), [items, t]);
  if (groups.length === 0) return null;
  return (
    <>
      <div className="inspector-separator" />
      <div className="inspector-grid" data-testid="derived-relationships">
        {groups.map((group) => (
          <div key={group.label} className="inspector-grid__row" data-testid="derived-group" data-label={group.label}>
            <div className="inspector-label" title={t('inspector.derived.tooltip', { keys: group.inverseKeys.join(` ${t('inspector.derived.and')} `) })}>
              {group.fixed ? t(`inspector.derived.${group.label === 'Children' ? 'children' : group.label === 'Events' ? 'events' : 'referencedBy'}`) : group.label}
            </div>
            <div className="inspector-chip-list">
              {group.entries.map((note) => (
                <RelationRefChip key={note.path} note={note} label={note.title} typeNotes={typeNotes} plain t={t} testId="derived-chip" onClick={() => onOpenEntry(note)} />
              ))}
            </div>
          </div>
        ))}
      </div>
    </>
  );
}

export function BacklinksSection({ backlinks, onOpenEntry, t }: { backlinks: readonly BacklinkItem[]; onOpenEntry(entry: VaultEntry): void; t: Translator }) {
  if (backlinks.length === 0) return null;
  return (
    <div className="inspector-section" data-testid="backlinks-section">
      <div className="inspector-overline"><ArrowLeft size={12} />{t('inspector.backlinks.title')}</div>
      {backlinks.map(({ entry }) => (
        <button key={entry.path} type="button" className={`inspector-backlink${entry.archived ? ' is-archived' : ''}`} data-testid="backlink" data-path={entry.path}
          title={entry.archived ? t('inspector.relationship.archivedTooltip') : undefined} onClick={() => onOpenEntry(entry)}>
          {entry.icon ? <NoteIcon icon={entry.icon} size={12} /> : null}
          <span>{entry.title}</span>
          {entry.archived ? <span className="inspector-chip__archived">{t('inspector.relationship.archived')}</span> : null}
        </button>
      ))}
    </div>
  );
}
