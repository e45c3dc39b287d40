// The value editors of the properties grid. Each shows the value and, while its row is the
// one being edited, a field; a field that leaves the page while open (another note opened,
// the panel closed) commits as leaving it would, through the save bound to its own note.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Popover } from 'radix-ui';
import { DayPicker } from 'react-day-picker';
import 'react-day-picker/style.css';
import { ArrowRight, Calendar, Check, Circle, Euro, Hash, Link, Palette, Plus, Tag, ToggleLeft, Type, User, X } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { formatDateForDisplay, hrefForDisplay, isColorValue, missionAwareStatusLabel, openWebUrl, PROPERTY_KIND_MENU, statusAccentOrFallback, toIsoDateText, type PropertyKind } from '../properties';
import { captureEvent } from '../shell/telemetry';
import { ColorSwatch } from './ColorSwatch';
import { IconPicker } from './IconPicker';
import { StatusDropdown } from './StatusDropdown';
import { TagsDropdown } from './TagsDropdown';
import { TagPill } from './badges';
import { calendarRange, isoDateText, strictIsoDate } from './propertiesModel';
import { RELATIONSHIP_KEYS } from './propertiesModel';

export const NO_TEXT_AIDS = { spellCheck: false, autoCorrect: 'off', autoCapitalize: 'off', autoComplete: 'off' } as const;

export const KIND_ICONS: Record<PropertyKind, LucideIcon> = {
  text: Type, number: Hash, date: Calendar, boolean: ToggleLeft, status: Circle, url: Link, tags: Tag, color: Palette, person: User, money: Euro,
};

/** A field's keys: Enter commits, Escape abandons (and goes no further, so no panel closes). */
export function fieldKeys(onEnter: () => void, onEscape: () => void) {
  return (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onEnter();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onEscape();
    }
  };
}

/** Runs `commit` when the component leaves the page while `open`: the field's text is not lost. */
export function useCommitOnLeave(open: boolean, commit: () => void): void {
  const ref = useRef({ open, commit });
  ref.current = { open, commit };
  useEffect(() => () => {
    if (ref.current.open) ref.current.commit();
  }, []);
}

export interface EditorProps {
  value: unknown;
  editing: boolean;
  onStartEdit(): void;
  onCancel(): void;
  onSave(text: string): void;
  t: Translator;
}

const valueText = (value: unknown) => (value === null || value === undefined ? '' : Array.isArray(value) ? value.join(', ') : String(value));

/** One open text field: Enter saves, Escape restores, leaving saves; each at most once. */
function InlineField({ initial, onSave, onCancel, className, testId, inputMode, validate }: {
  initial: string;
  onSave(text: string): void;
  onCancel(): void;
  className?: string;
  testId?: string;
  inputMode?: 'decimal';
  /** False: the text is restored instead of saved. */
  validate?(text: string): boolean;
}) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save && (!validate || validate(text))) onSave(text);
    else onCancel();
  };
  // Unmounted while open: commit as leaving would, but write nothing for an unchanged text.
  useCommitOnLeave(true, () => {
    if (!done.current && text !== initial) finish(true);
  });
  return (
    <input autoFocus className={`inspector-input ${className ?? ''}`} value={text} data-testid={testId ?? 'property-input'} inputMode={inputMode} {...NO_TEXT_AIDS}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={fieldKeys(() => finish(true), () => finish(false))} />
  );
}

function ValueCell({ text, onClick, className, title, testId }: { text: string; onClick(): void; className?: string; title?: string; testId?: string }) {
  return (
    <button type="button" className={`inspector-value ${className ?? ''}`} title={title} data-testid={testId ?? 'property-value'} onClick={onClick}>
      {text === '' ? '—' : text}
    </button>
  );
}

export function TextEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  if (editing) return <InlineField initial={text} onSave={onSave} onCancel={onCancel} />;
  return <ValueCell text={text} title={text || t('inspector.properties.clickToEdit')} onClick={onStartEdit} />;
}

const URL_CLICK_GUARD_MS = 500;

export function UrlEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  const lastOpen = useRef(0);
  if (editing) return <InlineField initial={text} onSave={onSave} onCancel={onCancel} />;
  return (
    <span className="inspector-url">
      <a className="inspector-url__link" href={hrefForDisplay(text)} title={text} data-testid="property-url"
        onClick={(event) => {
          event.preventDefault();
          const now = Date.now();
          if (now - lastOpen.current < URL_CLICK_GUARD_MS) return;
          lastOpen.current = now;
          try {
            new URL(hrefForDisplay(text));
            openWebUrl(hrefForDisplay(text));
          } catch {
            // Not an address: nothing to open.
          }
        }}>{text || '—'}</a>
      <button type="button" className="inspector-url__edit" title={t('inspector.properties.editUrl')} data-testid="property-url-edit" onClick={onStartEdit}>✎</button>
    </span>
  );
}

export function NumberEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  if (editing) {
    return (
      <InlineField initial={text} className="is-number" inputMode="decimal" onCancel={onCancel}
        validate={(typed) => typed.trim() === '' || Number.isFinite(Number(typed.trim()))}
        onSave={(typed) => onSave(typed.trim())} />
    );
  }
  return <ValueCell text={text} className="is-number" title={text || t('inspector.properties.clickToEdit')} onClick={onStartEdit} />;
}

export const isTrue = (value: unknown) => value === true || (typeof value === 'string' && value.toLowerCase() === 'true');

export function BooleanToggle({ value, onToggle, t }: { value: unknown; onToggle(next: boolean): void; t: Translator }) {
  const on = isTrue(value);
  return (
    <label className="inspector-boolean">
      <input type="checkbox" checked={on} data-testid="property-boolean" onChange={() => onToggle(!on)} />
      <span>{on ? t('inspector.properties.yes') : t('inspector.properties.no')}</span>
    </label>
  );
}

export function DateEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  const current = strictIsoDate(toIsoDateText(text));
  const [field, setField] = useState('');
  const [invalid, setInvalid] = useState(false);
  useEffect(() => {
    if (!editing) return;
    setField(current ? isoDateText(current) : '');
    setInvalid(false);
    // Refilled on every opening only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);
  const save = (next: string) => {
    onSave(next);
  };
  const enter = () => {
    const typed = field.trim();
    if (typed === '') {
      if (text !== '') save('');
      else onCancel();
      return;
    }
    const date = strictIsoDate(typed);
    if (!date) {
      setInvalid(true);
      return;
    }
    save(isoDateText(date));
    captureEvent('date_property_direct_entry_saved', { source: 'properties_panel' });
  };
  const range = calendarRange(current);
  return (
    <Popover.Root open={editing} onOpenChange={(open) => (open ? onStartEdit() : onCancel())}>
      <Popover.Trigger asChild>
        <button type="button" className={`inspector-date-pill${text === '' ? ' is-empty' : ''}`} title={text} data-testid="property-date">
          {text === '' ? t('inspector.properties.pickDate') : formatDateForDisplay(text)}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="inspector-date-popover" align="end" side="bottom" sideOffset={4} collisionPadding={8} data-testid="date-popover"
          onEscapeKeyDown={(event) => {
            event.preventDefault();
            onCancel();
          }}>
          <input autoFocus className="inspector-input is-number" inputMode="numeric" placeholder="YYYY-MM-DD" aria-label={t('inspector.properties.pickDate')} aria-invalid={invalid}
            value={field} data-testid="date-input" {...NO_TEXT_AIDS}
            onChange={(event) => {
              setField(event.target.value);
              setInvalid(false);
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                enter();
              }
            }} />
          <DayPicker mode="single" selected={current} defaultMonth={current} captionLayout="dropdown" navLayout="after" startMonth={range.start} endMonth={range.end}
            onSelect={(day) => day && save(isoDateText(day))} />
          {current ? (
            <button type="button" className="inspector-button" data-testid="date-clear" onClick={() => save('')}><X size={12} />{t('inspector.properties.clearDate')}</button>
          ) : null}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

export function StatusPill({ status, locale }: { status: string; locale: string }) {
  const accent = statusAccentOrFallback(status);
  return (
    <span className="inspector-status-pill" style={{ background: accent.background, color: accent.text }}>
      <span className="inspector-status-pill__dot" style={{ background: accent.text }} />
      {missionAwareStatusLabel(status, locale)}
    </span>
  );
}

export function StatusEditor({ value, editing, onStartEdit, onCancel, onSave, vaultStatuses, locale, t }: EditorProps & { vaultStatuses: readonly string[]; locale: string }) {
  const text = valueText(value);
  return (
    <span className="inspector-picker-anchor">
      <button type="button" className="inspector-status" data-testid="property-status" title={text || t('inspector.properties.clickToEdit')} onClick={onStartEdit}>
        {text === '' ? '—' : <StatusPill status={text} locale={locale} />}
      </button>
      {editing ? <StatusDropdown vaultStatuses={vaultStatuses} locale={locale} onSave={onSave} onCancel={onCancel} /> : null}
    </span>
  );
}


export function TagsEditor({ items, editing, onStartEdit, onClose, onSaveList, vaultTags, t }: {
  items: readonly string[];
  editing: boolean;
  onStartEdit(): void;
  onClose(): void;
  onSaveList(items: string[]): void;
  vaultTags: readonly string[];
  t: Translator;
}) {
  // The picker stays open over several toggles: each saves the list as it stands then.
  const current = useRef(items);
  current.current = items;
  return (
    <span className="inspector-tags inspector-picker-anchor" data-testid="property-tags">
      {items.map((tag) => (
        <span key={tag} className="inspector-tag-wrap">
          <TagPill tag={tag} />
          <button type="button" className="inspector-tag__remove" title={t('inspector.properties.removeTag', { tag })} data-testid="property-tag-remove"
            onClick={() => onSaveList(items.filter((x) => x !== tag))}><X size={10} /></button>
        </span>
      ))}
      <button type="button" className="inspector-tag inspector-tag--add" title={t('inspector.properties.addTag')} data-testid="property-tag-add" onClick={onStartEdit}><Plus size={10} /></button>
      {editing ? (
        <TagsDropdown selectedTags={items} vaultTags={vaultTags} onClose={onClose}
          onToggle={(tag) => {
            const list = current.current;
            const next = list.includes(tag) ? list.filter((x) => x !== tag) : [...list, tag];
            current.current = next;
            onSaveList(next);
          }} />
      ) : null}
    </span>
  );
}

export function ListEditor({ propKey, items, onSaveList, t }: { propKey: string; items: readonly string[]; onSaveList(items: string[]): void; t: Translator }) {
  const [editingIndex, setEditingIndex] = useState<number | null>(null);
  const [adding, setAdding] = useState(false);
  const replace = (index: number, text: string) => {
    const trimmed = text.trim();
    setEditingIndex(null);
    const next = trimmed === '' ? items.filter((_, i) => i !== index) : items.map((x, i) => (i === index ? trimmed : x));
    if (next.length !== items.length || next.some((x, i) => x !== items[i])) onSaveList(next);
  };
  return (
    <span className="inspector-tags" data-testid="property-list">
      {items.map((item, index) => (
        editingIndex === index ? (
          <span key={`${item}-${index}`} style={{ width: Math.max(60, item.length * 7 + 16) }}>
            <InlineField initial={item} testId="property-list-input" onSave={(text) => replace(index, text)} onCancel={() => setEditingIndex(null)} />
          </span>
        ) : (
          <span key={`${item}-${index}`} className="inspector-tag-wrap">
            <button type="button" className="inspector-tag-button" onClick={() => setEditingIndex(index)} data-testid="property-list-item"><TagPill tag={item} /></button>
            <button type="button" className="inspector-tag__remove" title={t('inspector.properties.remove')} onClick={() => onSaveList(items.filter((_, i) => i !== index))}><X size={10} /></button>
          </span>
        )
      ))}
      {adding ? (
        <span style={{ width: 100 }}>
          <AddItemField placeholder={`${propKey}...`} onDone={(text) => {
            setAdding(false);
            if (text !== null && text.trim() !== '') onSaveList([...items, text.trim()]);
          }} />
        </span>
      ) : (
        <button type="button" className="inspector-tag inspector-tag--add" title={t('inspector.properties.addItem', { key: propKey.toLowerCase() })} data-testid="property-list-add" onClick={() => setAdding(true)}><Plus size={10} /></button>
      )}
    </span>
  );
}

/** The list's new item: Enter or leaving gives the text, Escape gives null. */
function AddItemField({ placeholder, onDone }: { placeholder: string; onDone(text: string | null): void }) {
  const [text, setText] = useState('');
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  useCommitOnLeave(true, () => {
    if (!done.current && text.trim() !== '') finish(text);
  });
  return (
    <input autoFocus className="inspector-input" placeholder={placeholder} value={text} data-testid="property-list-new" {...NO_TEXT_AIDS}
      onChange={(event) => setText(event.target.value)} onBlur={() => finish(text)}
      onKeyDown={fieldKeys(() => finish(text), () => finish(null))} />
  );
}

export function ColorEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  const [typed, setTyped] = useState(text);
  const done = useRef(false);
  useEffect(() => {
    if (editing) {
      setTyped(text);
      done.current = false;
    }
    // Refilled when editing starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing]);
  const finish = (save: boolean, next = typed) => {
    if (done.current) return;
    done.current = true;
    if (save) onSave(next);
    else onCancel();
  };
  useCommitOnLeave(editing, () => {
    if (!done.current && typed !== text) finish(true);
  });
  if (!editing) {
    return (
      <span className="inspector-color">
        {isColorValue(text) ? <ColorSwatch color={text} onChange={(hex) => onSave(hex)} /> : null}
        <ValueCell text={text} title={text || t('inspector.properties.clickToEdit')} onClick={onStartEdit} />
      </span>
    );
  }
  return (
    <span className="inspector-color">
      {isColorValue(typed) ? <ColorSwatch color={typed} onChange={(hex) => {
        setTyped(hex);
        finish(true, hex);
      }} /> : null}
      <input autoFocus className="inspector-input" value={typed} data-testid="property-input" {...NO_TEXT_AIDS}
        onChange={(event) => setTyped(event.target.value)} onBlur={() => finish(true)}
        onKeyDown={fieldKeys(() => finish(true), () => finish(false))} />
    </span>
  );
}

export function IconEditor({ value, editing, onStartEdit, onCancel, onSave, t }: EditorProps) {
  const text = valueText(value);
  if (editing) return <IconPicker value={text} onSave={onSave} onCancel={onCancel} />;
  return <ValueCell text={text} title={text || t('inspector.properties.clickToEdit')} onClick={onStartEdit} testId="property-icon" />;
}

const relationshipKey = (key: string) => (RELATIONSHIP_KEYS as readonly string[]).includes(key.toLowerCase().replace(/[\s-]+/g, '_'));

export function DisplayModeMenu({ propKey, mode, autoKind, onChange, t }: { propKey: string; mode: PropertyKind; autoKind: PropertyKind; onChange(kind: PropertyKind | null): void; t: Translator }) {
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const Icon = relationshipKey(propKey) ? ArrowRight : KIND_ICONS[mode];
  const label = t('inspector.properties.changeType', { key: propKey });
  const toggle = () => {
    if (place) return setPlace(null);
    const rect = button.current?.getBoundingClientRect();
    if (rect) setPlace({ top: rect.bottom + 4, left: Math.max(8, rect.right - 140) });
  };
  return (
    <>
      <button ref={button} type="button" className="inspector-kind-button" title={label} aria-label={label} data-testid="display-mode-button" onClick={toggle}>
        <Icon size={12} />
      </button>
      {place ? createPortal(
        <>
          <div className="inspector-backdrop" style={{ zIndex: 12000 }} onMouseDown={() => setPlace(null)} />
          <div className="popover-menu inspector-kind-menu" role="menu" style={{ zIndex: 12001, top: place.top, left: place.left }} data-testid="display-mode-menu">
            {PROPERTY_KIND_MENU.map(({ kind, labelKey }) => {
              const KindIcon = KIND_ICONS[kind];
              return (
                <button key={kind} type="button" role="menuitem" className="inspector-kind-menu__item" data-kind={kind}
                  onClick={() => {
                    onChange(kind === autoKind ? null : kind);
                    setPlace(null);
                  }}>
                  <span className="inspector-kind-menu__tick">{kind === mode ? <Check size={12} /> : null}</span>
                  <KindIcon size={12} />
                  <span>{t(labelKey)}</span>
                  {kind === autoKind ? <span className="inspector-muted">{t('inspector.properties.auto')}</span> : null}
                </button>
              );
            })}
          </div>
        </>,
        document.body,
      ) : null}
    </>
  );
}

export function Faded({ children }: { children: ReactNode }) {
  return <span className="inspector-faded">{children}</span>;
}
