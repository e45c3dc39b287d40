// The backend of the delete and vault-list flows (vaultsTests.mjs).
import type { RawVaultEntry } from '../../src/shell/commandResults';

declare global {
  interface Window {
    __deleteCalls: (readonly string[])[];
    __deleted: Set<string>;
    /** Paths a delete refuses. */
    __keep: Set<string>;
    __savedLists: unknown[];
    __cloneArgs?: { url: string; localPath: string };
    __checkedVaults: { path: string; settled: boolean }[];
  }
}

/** Deletions are recorded and leave the listing; a path in window.__keep is refused. */
export function installVaultsBackend(): void {
  const h = window.__mockHandlers!;
  window.__deleteCalls = [];
  window.__deleted = new Set();
  window.__keep = new Set();
  window.__savedLists = [];
  type Listing = (args: { path: string }) => RawVaultEntry[] | Promise<RawVaultEntry[]>;
  const listed = (base: Listing): Listing => async (args) => (await base(args)).filter((entry) => !window.__deleted.has(entry.path));
  h.list_vault = listed(h.list_vault!);
  h.reload_vault = listed(h.reload_vault!);
  h.batch_delete_notes = (args) => {
    window.__deleteCalls.push(args.paths);
    const done = args.paths.filter((p) => !window.__keep.has(p));
    for (const p of done) window.__deleted.add(p);
    return done;
  };
  const save = h.save_vault_list!;
  h.save_vault_list = (args) => {
    window.__savedLists.push(args.list);
    return save(args);
  };
  // A clone is a folder on disk from then on: the window's checks of it find it.
  const cloned = new Set<string>();
  h.clone_git_repo = (args) => {
    window.__cloneArgs = args;
    const path = String(args.localPath).replace(/^~\//, '/Users/mock/');
    cloned.add(path);
    return `Cloned to ${path}`;
  };
  const exists = h.check_vault_exists!;
  window.__checkedVaults = [];
  h.check_vault_exists = (args) => {
    const seen = { path: args.path, settled: false };
    window.__checkedVaults.push(seen);
    setTimeout(() => {
      seen.settled = true;
    }, 0);
    return cloned.has(args.path) || exists(args);
  };
}
