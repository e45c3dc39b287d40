// When the "hide git-ignored files" setting changes, the lists are reloaded and the page is
// told which paths are still visible; an open note that became hidden is closed.
import type { VaultEntry } from '../editor/normalize';
import { pathsEqual } from '../editor/paths';

export const GITIGNORED_VISIBILITY_CHANGED = 'velto:gitignored-visibility-changed';
export const GITIGNORED_VISIBILITY_APPLIED = 'velto:gitignored-visibility-applied';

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

function hideOf(event: Event): boolean | null {
  const detail = (event as CustomEvent<{ hide?: unknown }>).detail;
  return detail && typeof detail.hide === 'boolean' ? detail.hide : null;
}

export function installGitignoredVisibility(deps: GitignoredVisibilityDeps): () => void {
  const target = deps.target ?? window;

  const onChanged = async (event: Event) => {
    const hide = hideOf(event);
    if (hide === null) return;
    await Promise.all([deps.reloadVault(), deps.reloadFolders(), deps.reloadViews()]);
    target.dispatchEvent(new CustomEvent(GITIGNORED_VISIBILITY_APPLIED, {
      detail: { hide, visiblePaths: deps.currentEntries().map((e) => e.path) },
    }));
  };

  const onApplied = (event: Event) => {
    const detail = (event as CustomEvent<{ hide?: unknown; visiblePaths?: unknown }>).detail;
    if (!detail || detail.hide !== true || !Array.isArray(detail.visiblePaths)) return;
    const active = deps.activeTabPath();
    if (!active) return;
    if (detail.visiblePaths.some((p) => typeof p === 'string' && pathsEqual(p, active))) return;
    deps.closeAllTabs();
    deps.showToast(deps.closedHiddenText());
  };

  const changed = (event: Event) => void onChanged(event);
  target.addEventListener(GITIGNORED_VISIBILITY_CHANGED, changed);
  target.addEventListener(GITIGNORED_VISIBILITY_APPLIED, onApplied);
  return () => {
    target.removeEventListener(GITIGNORED_VISIBILITY_CHANGED, changed);
    target.removeEventListener(GITIGNORED_VISIBILITY_APPLIED, onApplied);
  };
}
