// The shell shared by the keyboard overlays: a dimmed backdrop over the window that closes
// them when clicked, their box 15 % from the top, and the virtualised list of their rows.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { elementScroll, observeElementOffset, useVirtualizer, type Virtualizer, type VirtualizerOptions } from '@tanstack/react-virtual';
import { afterNextPaint } from '../shell/afterNextPaint';
import './palettes.css';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface PaletteFrameProps {
  onClose(): void;
  /** The box's accessible name. */
  title: string;
  className?: string;
  testId: string;
  /** Attributes for the box itself. */
  boxAttributes?: Record<`data-${string}`, string>;
  children: ReactNode;
}

/**
 * Mounted while the overlay is open: the backdrop over the window, which closes it when
 * pressed, and the box. Not the kit's dialog: mounting that per opening (its dismissable
 * layer, focus scope and guards, presence and portal) cost 4 to 7 ms of an opening's 10 and
 * twice that on the first one, measured against this frame with the same rows; the overlays
 * take their keys, focus and closing themselves.
 */
export function PaletteFrame({ onClose, title, className, testId, boxAttributes, children }: PaletteFrameProps) {
  return (
    <div className="palette-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()} data-testid={`${testId}-backdrop`}>
      <div className={`palette ${className ?? ''}`} role="dialog" aria-modal="true" aria-label={title} data-testid={testId} {...boxAttributes}>{children}</div>
    </div>
  );
}

/** Focuses a field without scrolling it into view: the box is fixed in the window, and the scroll would lay the page out inside the opening's commit. */
export function focusField(field: HTMLInputElement | HTMLTextAreaElement | null): void {
  field?.focus({ preventScroll: true });
}

/** Arrow keys move within the list, without wrapping. */
export function stepHighlight(index: number, count: number, down: boolean): number {
  if (count === 0) return 0;
  return down ? Math.min(count - 1, index + 1) : Math.max(0, index - 1);
}

export const NO_TEXT_AIDS = { spellCheck: false, autoCorrect: 'off', autoCapitalize: 'off', autoComplete: 'off' } as const;

/** A row's height in the virtualised lists (set in palettes.css), and a group heading's. */
export const ROW_PX = 32;
export const GROUP_PX = 24;
/** The list's padding above the first row and below the last. */
const LIST_PAD_PX = 4;
const OVERSCAN_ROWS = 2;

type ListSize = { width: number; height: number };

/**
 * The list's size from the browser's resize observations only. The first one comes after
 * the opening frame's layout; reading the size at once, as the library does by default,
 * would lay out the page inside the opening's commit. Until then the rows are those of
 * `initial`, the size the list has when the box is at its full height.
 */
function observedSize(initial: ListSize) {
  return (instance: ListVirtualizer, report: (size: ListSize) => void) => {
    const element = instance.scrollElement;
    if (!element || typeof ResizeObserver !== 'function') return undefined;
    let last = initial;
    const observer = new ResizeObserver(([entry]) => {
      const box = entry?.contentBoxSize?.[0];
      const size = box ? { width: Math.round(box.inlineSize), height: Math.round(box.blockSize) } : { width: element.clientWidth, height: element.clientHeight };
      if (size.width === last.width && size.height === last.height) return;
      last = size;
      report(size);
    });
    observer.observe(element);
    return () => observer.disconnect();
  };
}

type ListVirtualizer = Virtualizer<HTMLDivElement, Element>;
const rowSize = () => ROW_PX;

// The lists that have scrolled: the others are at the top, where the library's scroll to its
// starting offset, as it takes the list, would only lay the page out inside the commit.
const scrolledLists = new WeakSet<Element>();

const offsetOfList: VirtualizerOptions<HTMLDivElement, Element>['observeElementOffset'] = (instance, report) =>
  observeElementOffset(instance, (offset, isScrolling) => {
    if (instance.scrollElement) scrolledLists.add(instance.scrollElement);
    report(offset, isScrolling);
  });

const scrollList: VirtualizerOptions<HTMLDivElement, Element>['scrollToFn'] = (offset, options, instance) => {
  const list = instance.scrollElement;
  if (!list || (offset + (options.adjustments ?? 0) === 0 && !scrolledLists.has(list))) return;
  scrolledLists.add(list);
  elementScroll(offset, options, instance);
};

export interface PaletteRowsOptions {
  count: number;
  /** Each item's height: ROW_PX, or GROUP_PX for a heading. */
  sizeOf?(index: number): number;
  keyOf?(index: number): string | number;
  /** The list's size with the box at its full height (see palettes.css). */
  initialSize: ListSize;
  /** The highlighted item, kept in view when it moves. */
  active: number;
}

/**
 * The overlay's rows, virtualised: only those in (or just around) the list's view are
 * drawn. Answers the virtualiser and the ref for the list element.
 */
export function usePaletteRows({ count, sizeOf, keyOf, initialSize, active }: PaletteRowsOptions) {
  // A ref, not state: the list is there in the opening's first commit, where the virtualiser
  // takes it, and state would draw the palette once more for it.
  const listRef = useRef<HTMLDivElement | null>(null);
  const [observeElementRect] = useState(() => observedSize(initialSize));
  // The virtualiser takes the list after the opening's first paint: taking it reads the
  // list's scroll height, which inside the opening's commit lays the page out before the
  // rest of the commit changes it again. Until then the rows are those of `initialSize`.
  const [attached, setAttached] = useState(false);
  useEffect(() => afterNextPaint(() => setAttached(true)), []);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => (attached ? listRef.current : null),
    estimateSize: sizeOf ?? rowSize,
    getItemKey: keyOf,
    initialRect: initialSize,
    observeElementRect,
    observeElementOffset: offsetOfList,
    scrollToFn: scrollList,
    overscan: OVERSCAN_ROWS,
    paddingStart: LIST_PAD_PX,
    paddingEnd: LIST_PAD_PX,
  });
  // The highlighted row is scrolled into view when it moves; at the opening it is the first.
  const shown = useRef(active);
  useEffect(() => {
    if (shown.current === active) return;
    shown.current = active;
    if (active < count) virtualizer.scrollToIndex(active, { align: 'auto' });
  }, [active, count, virtualizer]);
  return { virtualizer, listRef };
}

/** The positioned box of one virtual item. */
export function rowPlacement(start: number, size: number): CSSProperties {
  return { position: 'absolute', top: 0, left: 0, right: 0, height: size, transform: `translateY(${start}px)` };
}

/**
 * Runs `prepare` in an idle moment while the overlay is closed (again whenever it is a new
 * function), so that what it makes ahead is not made while the first opening is awaited.
 */
export function usePrepareWhileClosed(open: boolean, prepare: () => void): void {
  useEffect(() => {
    if (open || typeof requestIdleCallback !== 'function') return undefined;
    const handle = requestIdleCallback(prepare, { timeout: 5000 });
    return () => cancelIdleCallback(handle);
  }, [open, prepare]);
}

/**
 * Lays out an overlay's kinds of text once, off screen, in classes of the overlays' box: its
 * field, list rows and headings, and footer. A text size, or a character no font of the list
 * before has, is looked up among the system's fonts the first time it is laid out; here that
 * happens once per page, before any overlay opens.
 */
let textPrepared = false;
export function preparePaletteText(field: string, rows: readonly string[], footer: readonly string[]): void {
  if (textPrepared || typeof document === 'undefined' || !document.body) return;
  textPrepared = true;
  const make = (tag: string, className: string, text = '') => Object.assign(document.createElement(tag), { className, textContent: text });
  const probe = make('div', 'palette');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText = 'position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none';
  const input = Object.assign(document.createElement('input'), { className: 'palette__input', tabIndex: -1, value: field });
  const list = make('div', 'palette__list');
  for (const [i, text] of rows.entries()) {
    if (i === 0) list.append(make('div', 'palette__group', text));
    else {
      const row = make('div', 'palette__row');
      row.append(make('span', 'palette__row-label', text), make('span', 'palette__shortcut', 'Ctrl+Shift+K'), make('span', 'palette__badge', text));
      list.append(row);
    }
  }
  const foot = make('div', 'palette__footer');
  for (const text of footer) foot.append(make('span', '', text));
  probe.append(input, list, foot);
  document.body.append(probe);
  void probe.offsetHeight;
  probe.remove();
}

export interface PaletteKeys {
  count: number;
  setIndex(update: (index: number) => number): void;
  onEnter(): void;
  onClose(): void;
}

/** The overlay's keys while open: Escape closes, the arrows move, Enter chooses. */
export function usePaletteKeys(open: boolean, keys: PaletteKeys): void {
  const ref = useRef(keys);
  ref.current = keys;
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      const k = ref.current;
      if (event.key === 'Escape') {
        event.preventDefault();
        k.onClose();
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        k.setIndex((i) => stepHighlight(i, k.count, event.key === 'ArrowDown'));
      } else if (event.key === 'Enter') {
        event.preventDefault();
        k.onEnter();
      }
    };
    return registerKeyScope(onKey);
  }, [open]);
}
