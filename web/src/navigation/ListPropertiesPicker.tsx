// The column picker of the note list: which properties each row shows as chips, in which
// order. Saves to the view, the vault's All Notes or Inbox list, or the type note.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Popover } from 'radix-ui';
import { Columns3, GripVertical } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { keyDisplayLabel } from './relationships';
import { SortableRow, SortableRows } from './SortableRows';

export type PropertyScope = 'view' | 'all' | 'inbox' | 'type';

interface ListPropertiesPickerProps {
  scope: PropertyScope;
  title: string;
  offered: readonly string[];
  current: readonly string[];
  onSave(list: string[]): void;
  open: boolean;
  onOpenChange(open: boolean): void;
  t: Translator;
}

function ChosenRow({ id, checked, onToggle, t }: { id: string; checked: boolean; onToggle(): void; t: Translator }) {
  // The handle takes the keys (Space picks the row up, the arrows move it), so the checkbox
  // keeps its own Space.
  return (
    <SortableRow id={id}>
      {({ ref, style, handlers }) => (
        <li ref={ref} className="props-picker__row" style={style} data-property={id}>
          <button type="button" className="props-picker__handle" aria-label={t('noteList.properties.reorder')} {...handlers}>
            <GripVertical size={12} />
          </button>
          <label>
            <input type="checkbox" checked={checked} onChange={onToggle} />
            <span>{keyDisplayLabel(id) || id}</span>
          </label>
        </li>
      )}
    </SortableRow>
  );
}

/**
 * The whole list after the shown rows were reordered: a search may show only some of the
 * chosen keys, which take the slots they held, in their new order; the hidden ones stay put.
 */
export function mergeReorder(current: readonly string[], shown: readonly string[], reordered: readonly string[]): string[] {
  const visible = new Set(shown);
  let next = 0;
  return current.map((key) => (visible.has(key) ? reordered[next++] : key));
}

export function ListPropertiesPicker({ scope, title, offered, current, onSave, open, onOpenChange, t }: ListPropertiesPickerProps) {
  const [query, setQuery] = useState('');
  const search = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) setQuery('');
  }, [open]);

  const q = query.trim().toLowerCase();
  const matches = (key: string) => q === '' || key.toLowerCase().includes(q) || keyDisplayLabel(key).toLowerCase().includes(q);
  const chosen = current.filter(matches);
  const others = useMemo(() => offered.filter((k) => !current.includes(k)), [offered, current]).filter(matches);

  const toggle = (key: string) => {
    onSave(current.includes(key) ? current.filter((k) => k !== key) : [...current, key]);
  };

  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <Popover.Trigger asChild>
        <button type="button" className="list-header__button" title={title} aria-label={title} data-testid={`list-properties-${scope}`}>
          <Columns3 size={14} />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          className="popover-menu props-picker"
          align="end"
          sideOffset={4}
          data-testid="list-properties-popover"
          // Escape on a picked-up row puts the row back; the popover stays open.
          onEscapeKeyDown={(event) => {
            if ((event.target as Element | null)?.closest?.('[aria-pressed="true"]')) event.preventDefault();
          }}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            search.current?.focus();
          }}
        >
          <div className="props-picker__title">{t('noteList.properties.showInNoteList')}</div>
          <input
            ref={search}
            className="props-picker__search"
            placeholder={t('noteList.properties.searchPlaceholder')}
            aria-label={t('noteList.properties.searchLabel')}
            value={query}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => setQuery(event.target.value)}
          />
          <ul className="props-picker__list">
            <SortableRows ids={chosen} onReorder={(order) => onSave(mergeReorder(current, chosen, order))}>
              {chosen.map((key) => <ChosenRow key={key} id={key} checked onToggle={() => toggle(key)} t={t} />)}
            </SortableRows>
            {others.map((key) => (
              <li key={key} className="props-picker__row" data-property={key}>
                <span className="props-picker__handle" />
                <label>
                  <input type="checkbox" checked={false} onChange={() => toggle(key)} />
                  <span>{keyDisplayLabel(key) || key}</span>
                </label>
              </li>
            ))}
            {chosen.length === 0 && others.length === 0 ? <li className="props-picker__empty">{t('noteList.properties.noMatches')}</li> : null}
          </ul>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
