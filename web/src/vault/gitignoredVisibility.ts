// When the "hide git-ignored files" setting changes, the lists are reloaded and the page is
// told which paths are still visible; an open note that became hidden is closed.
import type { VaultEntry } from '../editor/normalize';
import { pathsEqual } from '../editor/paths';
import { emit, on } from '../shell/events';

export interface GitignoredVisibilityDeps {
  reloadVault: () => Promise<VaultEntry[]>;
  /** The store's entries after the reload (the last good ones when it failed). */
  currentEntries: () => readonly VaultEntry[];
  reloadFolders: () => Promise<unknown>;
  reloadViews: () => Promise<unknown>;
  activeTabPath: () => string | null;
  closeAllTabs: () => void;
  /** Shows the toast; the text comes from the translation tables. */
  showToast: (text: string) => void;
  closedHiddenText: () => string;
  target?: Window;
}

export function installGitignoredVisibility(deps: GitignoredVisibilityDeps): () => void {
  const target = deps.target ?? window;

  const onChanged = async (hide: unknown) => {
    if (typeof hide !== 'boolean') return;
    await Promise.all([deps.reloadVault(), deps.reloadFolders(), deps.reloadViews()]);
    emit('velto:gitignored-visibility-applied', { hide, visiblePaths: deps.currentEntries().map((e) => e.path) }, target);
  };

  const onApplied = (detail: { hide?: unknown; visiblePaths?: unknown } | null) => {
    if (!detail || detail.hide !== true || !Array.isArray(detail.visiblePaths)) return;
    const active = deps.activeTabPath();
    if (!active) return;
    if (detail.visiblePaths.some((p) => typeof p === 'string' && pathsEqual(p, active))) return;
    deps.closeAllTabs();
    deps.showToast(deps.closedHiddenText());
  };

  // Sent from outside the page too (a test, a page script): the details are checked.
  const stops = [
    on('velto:gitignored-visibility-changed', (detail) => void onChanged(detail?.hide), target),
    on('velto:gitignored-visibility-applied', onApplied, target),
  ];
  return () => stops.forEach((stop) => stop());
}
