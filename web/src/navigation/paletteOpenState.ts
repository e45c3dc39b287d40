// Whether the command palette is open, held outside the main window's state: opening it
// redraws the palette alone, not the window around it.
import { useSyncExternalStore } from 'react';

let open = false;
const listeners = new Set<() => void>();

function setOpen(next: boolean): void {
  if (open === next) return;
  open = next;
  for (const listener of listeners) listener();
}

export const openCommandPalette = (): void => setOpen(true);
export const closeCommandPalette = (): void => setOpen(false);
export const isCommandPaletteOpen = (): boolean => open;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useCommandPaletteOpen(): boolean {
  return useSyncExternalStore(subscribe, isCommandPaletteOpen);
}
