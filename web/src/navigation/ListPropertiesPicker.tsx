// The column picker of the note list: which properties each row shows as chips, in which
// order. Saves to the view, the vault's All Notes or Inbox list, or the type note.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Popover } from 'radix-ui';
import { Columns3, GripVertical } from 'lucide-react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, arrayMove, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import type { Translator } from '../i18n/translate';
import { keyDisplayLabel } from './relationships';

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
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id });
  return (
    <li ref={setNodeRef} className="props-picker__row" style={{ transform: CSS.Transform.toString(transform), transition }} data-property={id}>
      <button type="button" className="props-picker__handle" aria-label={t('noteList.properties.reorder')} {...attributes} {...listeners}>
        <GripVertical size={12} />
      </button>
      <label>
        <input type="checkbox" checked={checked} onChange={onToggle} />
        <span>{keyDisplayLabel(id) || id}</span>
      </label>
    </li>
  );
}

export function ListPropertiesPicker({ scope, title, offered, current, onSave, open, onOpenChange, t }: ListPropertiesPickerProps) {
  const [query, setQuery] = useState('');
  const search = useRef<HTMLInputElement>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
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
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const from = current.indexOf(String(active.id));
    const to = current.indexOf(String(over.id));
    if (from >= 0 && to >= 0) onSave(arrayMove([...current], from, to));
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
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
              <SortableContext items={chosen} strategy={verticalListSortingStrategy}>
                {chosen.map((key) => <ChosenRow key={key} id={key} checked onToggle={() => toggle(key)} t={t} />)}
              </SortableContext>
            </DndContext>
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
