// The shell shared by the keyboard overlays: a dimmed backdrop over the window that closes
// them when clicked, and their box 15 % from the top.
import { useEffect, useRef, type ReactNode } from 'react';
import './palettes.css';

export function PaletteFrame({ onClose, className, testId, children }: { onClose(): void; className?: string; testId: string; children: ReactNode }) {
  return (
    <div className="palette-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()} data-testid={`${testId}-backdrop`}>
      <div className={`palette ${className ?? ''}`} role="dialog" aria-modal="true" data-testid={testId}>{children}</div>
    </div>
  );
}

/** Keeps the highlighted row in view. */
export function scrollRowIntoView(list: HTMLElement | null, index: number): void {
  const row = list?.querySelector<HTMLElement>(`[data-row-index="${index}"]`);
  row?.scrollIntoView?.({ block: 'nearest' });
}

/** Arrow keys move within the list, without wrapping. */
export function stepHighlight(index: number, count: number, down: boolean): number {
  if (count === 0) return 0;
  return down ? Math.min(count - 1, index + 1) : Math.max(0, index - 1);
}

export const NO_TEXT_AIDS = { spellCheck: false, autoCorrect: 'off', autoCapitalize: 'off', autoComplete: 'off' } as const;

export interface PaletteKeys {
  count: number;
  setIndex(update: (index: number) => number): void;
  onEnter(): void;
  onClose(): void;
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
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);
}
