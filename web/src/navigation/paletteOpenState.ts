// Whether each keyboard overlay is open, held outside the main window's state: opening one
// redraws that overlay alone, not the window around it.
import { useSyncExternalStore } from 'react';

export interface OpenFlag {
  open(): void;
  close(): void;
  isOpen(): boolean;
  /** The flag for a component: it redraws when the flag changes. */
  use(): boolean;
}

export function createOpenFlag(): OpenFlag {
  let open = false;
  const listeners = new Set<() => void>();
  const set = (next: boolean) => {
    if (open === next) return;
    open = next;
    for (const listener of listeners) listener();
  };
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  const isOpen = () => open;
  return {
    open: () => set(true),
    close: () => set(false),
    isOpen,
    use: () => useSyncExternalStore(subscribe, isOpen),
  };
}

export const commandPaletteFlag = createOpenFlag();
export const quickOpenFlag = createOpenFlag();
export const vaultSearchFlag = createOpenFlag();

export const openCommandPalette = commandPaletteFlag.open;
export const closeCommandPalette = commandPaletteFlag.close;
export const isCommandPaletteOpen = commandPaletteFlag.isOpen;
export const useCommandPaletteOpen = commandPaletteFlag.use;
