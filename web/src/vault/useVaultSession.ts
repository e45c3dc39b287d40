// The main window's vault wiring in one place: the store for the window's vault, the own
// write tracker's root, the reload after outside changes, the watcher feeding it, and the
// git-ignored visibility switch.
import { useEffect, useMemo, useRef } from 'react';
import type { VaultEntry } from '../editor/normalize';
import { ownWrites } from './ownWrites';
import { createRefreshAfterVaultChange, type RefreshAfterVaultChange } from './refreshAfterVaultChange';
import { installGitignoredVisibility } from './gitignoredVisibility';
import { useVaultData, vaultData, type VaultDataOps, type VaultDataStore, type VaultView } from './vaultData';
import { useVaultWatcher } from './vaultWatcher';

/** What the session needs of the window's open-note state. */
export interface VaultSessionTabs {
  activeTabPathRef: { readonly current: string | null };
  tabs: ReadonlyArray<{ entry: VaultEntry }>;
  closeAllTabs: () => void;
  handleSelectNote: (entry: VaultEntry) => Promise<unknown> | unknown;
}

export interface VaultSessionOptions {
  showToast: (text: string) => void;
  /** The translated texts the session shows. */
  t: (key: string) => string;
  store?: VaultDataStore;
  /** Hands the editor's held keys for a note to the save path (see `RefreshAfterVaultChangeDeps`). */
  handOverEdits?: (path: string) => void;
}

/** Resolves once the frame after the current one has started: what was rendered is painted. */
const afterNextPaint = () => new Promise<void>((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
});

export type VaultSession = VaultView & VaultDataOps & { refreshAfterVaultChange: RefreshAfterVaultChange };

export function useVaultSession(vaultPath: string | null, tabs: VaultSessionTabs, options: VaultSessionOptions): VaultSession {
  const store = options.store ?? vaultData;
  const vault = useVaultData(vaultPath, store);
  const tabsRef = useRef(tabs);
  const optionsRef = useRef(options);
  useEffect(() => {
    tabsRef.current = tabs;
    optionsRef.current = options;
  });

  useEffect(() => {
    ownWrites.setVaultRoot(vaultPath);
  }, [vaultPath]);

  const refreshAfterVaultChange = useMemo(() => createRefreshAfterVaultChange({
    vaultPath: () => store.getState().vaultPath,
    reloadVault: store.reloadVault,
    currentEntries: () => store.getState().entries,
    reloadFolders: store.reloadFolders,
    reloadViews: store.reloadViews,
    activeTabPath: () => tabsRef.current.activeTabPathRef.current,
    activeTabEntry: () => tabsRef.current.tabs[0]?.entry ?? null,
    hasUnsavedChanges: store.isUnsaved,
    handOverEdits: (path) => optionsRef.current.handOverEdits?.(path),
    closeAllTabs: () => tabsRef.current.closeAllTabs(),
    openEntry: (entry) => tabsRef.current.handleSelectNote(entry),
  }), [store]);

  useVaultWatcher(vaultPath, refreshAfterVaultChange, (paths) => ownWrites.filterExternalPaths(paths),
    () => store.whenOpened().then(afterNextPaint));

  useEffect(() => installGitignoredVisibility({
    reloadVault: store.reloadVault,
    currentEntries: () => store.getState().entries,
    reloadFolders: store.reloadFolders,
    reloadViews: store.reloadViews,
    activeTabPath: () => tabsRef.current.activeTabPathRef.current,
    closeAllTabs: () => tabsRef.current.closeAllTabs(),
    showToast: (text) => optionsRef.current.showToast(text),
    closedHiddenText: () => optionsRef.current.t('vault.toast.closedHiddenGitignored'),
  }), [store]);

  return useMemo(() => ({ ...vault, refreshAfterVaultChange }), [vault, refreshAfterVaultChange]);
}
