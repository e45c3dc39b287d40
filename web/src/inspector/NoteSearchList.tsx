// The one list of note search results: quick open, the relation inputs and the editor's
// wikilink menus draw their rows with it.
import { useEffect, useRef } from 'react';
import { NoteIcon } from './noteIcons';
import type { NoteSearchResult } from './noteSearch';

export interface NoteSearchListProps<T extends NoteSearchResult> {
  items: readonly T[];
  selectedIndex: number;
  itemKey?(item: T): string;
  onItemClick(item: T, index: number): void;
  onItemHover?(index: number): void;
  emptyMessage?: string;
  className?: string;
  testId?: string;
  rowTestId?: string;
}

export function NoteSearchList<T extends NoteSearchResult>({ items, selectedIndex, itemKey, onItemClick, onItemHover, emptyMessage = 'No results', className, testId, rowTestId }: NoteSearchListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    listRef.current?.querySelector<HTMLElement>(`[data-row-index="${selectedIndex}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [selectedIndex]);
  if (items.length === 0) return <div className={`note-search-list__empty ${className ?? ''}`}>{emptyMessage}</div>;
  return (
    <div ref={listRef} className={`note-search-list ${className ?? ''}`} role="listbox" data-testid={testId}>
      {items.map((item, index) => {
        const TypeIcon = item.typeIcon;
        return (
          <div key={itemKey ? itemKey(item) : item.entry.path} role="option" aria-selected={index === selectedIndex}
            className={`note-search-list__row${index === selectedIndex ? ' is-selected' : ''}`} data-row-index={index} data-testid={rowTestId}
            // Keep the focus in the field the list belongs to.
            onMouseDown={(event) => event.preventDefault()}
            onMouseEnter={() => onItemHover?.(index)} onClick={() => onItemClick(item, index)}>
            <TypeIcon size={14} color={item.typeColor} weight="fill" />
            {item.icon ? <NoteIcon icon={item.icon} size={14} /> : null}
            <span className="note-search-list__title">{item.title}</span>
            {item.typeName ? <span className="note-search-list__badge" style={{ color: item.typeColor, background: item.typeLightColor }}>{item.typeName}</span> : null}
          </div>
        );
      })}
    </div>
  );
}
