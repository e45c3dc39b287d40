// Live updates of the open vault in the desktop app: the backend's "vault-changed" events
// are filtered to the vault, coalesced for 350 ms, cleared of the app's own writes and
// handed to the reload after an outside change.
import type { Invoke } from '../shell/backend';
import { useEffect, useRef } from 'react';
import { invokeCommand, isNativeHost, listen, type Unlisten } from '../shell/backend';
import { normalizeWatchPath, resolveInVault } from './vaultPaths';

export const VAULT_CHANGED_EVENT = 'vault-changed';
export const REFRESH_DEBOUNCE_MS = 350;

export interface VaultChangedPayload {
  vaultPath?: unknown;
  paths?: unknown;
}

export interface VaultWatcherDeps {
  vaultPath: string;
  /** The reload after an outside change; an empty list asks for a full refresh. */
  refreshAfterVaultChange: (paths: string[]) => Promise<unknown> | unknown;
  /** Removes the paths the app wrote itself. */
  filterExternalPaths: (paths: string[]) => Promise<string[]> | string[];
  /**
   * The watcher runs: a change made before it did (between the vault's listing and the
   * start, which may wait behind slower commands) has sent no event.
   */
  onStarted?: () => void;
  listen?: (event: string, handler: (payload: VaultChangedPayload) => void) => Promise<Unlisten>;
  invoke?: Invoke;
}

/** Starts watching; the returned function stops (safe to call before the subscription lands). */
export function startVaultWatcher(deps: VaultWatcherDeps): () => void {
  const vaultPath = deps.vaultPath;
  if (vaultPath.trim() === '') return () => {};
  const subscribe = deps.listen ?? ((event, handler) => listen<VaultChangedPayload>(event, handler));
  const invoke: Invoke = deps.invoke ?? invokeCommand;
  const root = normalizeWatchPath(vaultPath.trim());

  let stopped = false;
  let unlisten: Unlisten | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let fullRefresh = false;
  const queued = new Set<string>();

  const runRefresh = async () => {
    timer = null;
    const full = fullRefresh;
    const paths = [...queued];
    fullRefresh = false;
    queued.clear();
    try {
      if (full) {
        await deps.refreshAfterVaultChange([]);
        return;
      }
      const external = await deps.filterExternalPaths(paths);
      if (stopped || external.length === 0) return;
      await deps.refreshAfterVaultChange(external);
    } catch (error) {
      console.warn('[vault] Refresh after a vault change failed:', error);
    }
  };

  const onEvent = (payload: VaultChangedPayload) => {
    if (stopped) return;
    const eventVault = typeof payload?.vaultPath === 'string' ? payload.vaultPath : '';
    if (normalizeWatchPath(eventVault.trim()) !== root) return;
    const paths = Array.isArray(payload.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
    if (!Array.isArray(payload.paths) || payload.paths.length === 0) {
      fullRefresh = true;
    } else {
      for (const path of paths) {
        const resolved = resolveInVault(root, path);
        if (resolved !== null) queued.add(resolved);
      }
    }
    if (!fullRefresh && queued.size === 0) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => void runRefresh(), REFRESH_DEBOUNCE_MS);
  };

  subscribe(VAULT_CHANGED_EVENT, onEvent).then(
    (fn) => {
      if (stopped) {
        fn();
        return;
      }
      unlisten = fn;
      invoke('start_vault_watcher', { path: vaultPath }).then(
        () => {
          if (!stopped) deps.onStarted?.();
        },
        (error) => {
          console.warn('[vault] Failed to start the vault watcher:', error);
        },
      );
    },
    (error) => console.warn('[vault] Failed to subscribe to vault changes:', error),
  );

  return () => {
    if (stopped) return;
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    queued.clear();
    fullRefresh = false;
    if (unlisten) unlisten();
    unlisten = null;
    invoke('stop_vault_watcher', {}).catch(() => {
      /* a watcher that is already gone needs no stopping */
    });
  };
}

/**
 * The App root's binding (desktop app only). The callbacks are read through refs so that a
 * new callback identity does not restart the watcher. `catchUpAfter` holds back the one full
 * refresh that follows the watcher's start: at launch the watcher runs while the vault's
 * first listing is still on its way, and a second listing of the whole vault then would be
 * parsed and applied before the first rows are drawn.
 */
export function useVaultWatcher(
  vaultPath: string | null,
  refreshAfterVaultChange: VaultWatcherDeps['refreshAfterVaultChange'],
  filterExternalPaths: VaultWatcherDeps['filterExternalPaths'],
  catchUpAfter: () => Promise<void> = () => Promise.resolve(),
): void {
  const refreshRef = useRef(refreshAfterVaultChange);
  const filterRef = useRef(filterExternalPaths);
  const catchUpRef = useRef(catchUpAfter);
  useEffect(() => {
    refreshRef.current = refreshAfterVaultChange;
    filterRef.current = filterExternalPaths;
    catchUpRef.current = catchUpAfter;
  });
  useEffect(() => {
    if (!vaultPath || !isNativeHost()) return undefined;
    let live = true;
    const stop = startVaultWatcher({
      vaultPath,
      refreshAfterVaultChange: (paths) => refreshRef.current(paths),
      filterExternalPaths: (paths) => filterRef.current(paths),
      // One full refresh once the watcher runs catches what changed before it did (after
      // the first load, which it would otherwise race).
      onStarted: () => void catchUpRef.current()
        .then(() => (live ? refreshRef.current([]) : undefined))
        .catch((error) => {
          console.warn('[vault] Refresh after a vault change failed:', error);
        }),
    });
    return () => {
      live = false;
      stop();
    };
  }, [vaultPath]);
}
