// The sort button of a list or of a neighbourhood group, with its menu of options.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { ArrowDown, ArrowUp } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { defaultDirection, propertyKeyOf } from './sorting';
import type { SortOption, SortPreference } from './types';

const BUILT_IN: ReadonlyArray<{ option: SortOption; key: string }> = [
  { option: 'modified', key: 'noteList.sort.modified' },
  { option: 'created', key: 'noteList.sort.created' },
  { option: 'title', key: 'noteList.sort.title' },
  { option: 'status', key: 'noteList.sort.status' },
];

const MENU_WIDTH = 170;
const MENU_MAX = 280;
const MENU_MIN = 160;
const EDGE = 8;
const GAP = 4;

export function optionLabel(option: SortOption, t: Translator): string {
  const builtIn = BUILT_IN.find((b) => b.option === option);
  return builtIn ? t(builtIn.key) : propertyKeyOf(option) ?? option;
}

interface SortMenuProps {
  value: SortPreference;
  /** The property keys offered besides the built-in options, read when the menu opens. */
  propertyKeys(): readonly string[];
  onChange(preference: SortPreference): void;
  t: Translator;
  testId?: string;
}

export function SortMenu({ value, propertyKeys, onChange, t, testId = 'sort-menu' }: SortMenuProps) {
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<{ top: number; left: number; maxHeight: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const options: SortOption[] = open ? [...BUILT_IN.map((b) => b.option), ...propertyKeys().map((k) => `property:${k}` as SortOption)] : [];
  const label = optionLabel(value.option, t);

  useLayoutEffect(() => {
    if (!open || !button.current) return;
    const rect = button.current.getBoundingClientRect();
    const below = window.innerHeight - rect.bottom - GAP - EDGE;
    const above = rect.top - GAP - EDGE;
    const left = Math.max(EDGE, Math.min(rect.right - MENU_WIDTH, window.innerWidth - MENU_WIDTH - EDGE));
    if (below < MENU_MIN && below < above) {
      const maxHeight = Math.max(MENU_MIN, Math.min(MENU_MAX, above));
      setPosition({ top: rect.top - GAP - maxHeight, left, maxHeight });
    } else {
      setPosition({ top: rect.bottom + GAP, left, maxHeight: Math.max(MENU_MIN, Math.min(MENU_MAX, below)) });
    }
  }, [open]);

  useEffect(() => {
    if (!open) return undefined;
    menu.current?.querySelector<HTMLElement>('[data-sort-row] button')?.focus();
    const onDown = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, position]);

  const close = useCallback(() => {
    setOpen(false);
    button.current?.focus();
  }, []);

  const choose = (preference: SortPreference) => {
    close();
    onChange(preference);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const rows = [...(menu.current?.querySelectorAll<HTMLElement>('[data-sort-row] > button:first-child') ?? [])];
    const index = rows.findIndex((r) => r.parentElement?.contains(document.activeElement));
    const focus = (i: number) => rows[Math.max(0, Math.min(rows.length - 1, i))]?.focus();
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      focus(index + 1);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      focus(index - 1);
    } else if (event.key === 'Home') {
      event.preventDefault();
      focus(0);
    } else if (event.key === 'End') {
      event.preventDefault();
      focus(rows.length - 1);
    }
  };

  const Arrow = value.direction === 'asc' ? ArrowUp : ArrowDown;
  return (
    <>
      <button
        ref={button}
        type="button"
        className="list-header__button list-header__sort"
        data-testid={testId}
        title={t('noteList.sort.by', { label })}
        aria-label={t('noteList.sort.by', { label })}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Arrow size={12} />
        <span>{label}</span>
      </button>
      {open && position
        ? createPortal(
          <div
            ref={menu}
            role="menu"
            className="popover-menu sort-menu"
            data-testid={`${testId}-popup`}
            style={{ top: position.top, left: position.left, width: MENU_WIDTH, maxHeight: position.maxHeight }}
            onKeyDown={onKeyDown}
          >
            {options.map((option, i) => {
              const current = option === value.option;
              const direction = current ? value.direction : defaultDirection(option);
              return (
                <div key={option}>
                  {i === BUILT_IN.length ? <div className="popover-menu__separator" /> : null}
                  <div className={current ? 'sort-menu__row is-current' : 'sort-menu__row'} data-sort-row={option}>
                    <button type="button" role="menuitemradio" aria-checked={current} className="sort-menu__select" onClick={() => choose({ option, direction })}>
                      {optionLabel(option, t)}
                    </button>
                    <button type="button" className={current && value.direction === 'asc' ? 'sort-menu__dir is-on' : 'sort-menu__dir'} aria-label={t('noteList.sort.ascending')} title={t('noteList.sort.ascending')} onClick={() => choose({ option, direction: 'asc' })}>
                      <ArrowUp size={12} />
                    </button>
                    <button type="button" className={current && value.direction === 'desc' ? 'sort-menu__dir is-on' : 'sort-menu__dir'} aria-label={t('noteList.sort.descending')} title={t('noteList.sort.descending')} onClick={() => choose({ option, direction: 'desc' })}>
                      <ArrowDown size={12} />
                    </button>
                  </div>
                </div>
              );
            })}
          </div>,
          document.body,
        )
        : null}
    </>
  );
}
