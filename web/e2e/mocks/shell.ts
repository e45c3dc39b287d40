// The backend answers of the shell flows (tests.mjs).
import type { MockHandlers } from '../../src/shell/browserBackend';

/** No note is found on disk. */
export function noNoteOnDisk(): void {
  window.__mockHandlers = {
    reload_vault_entry: () => {
      throw 'File does not exist';
    },
  } satisfies MockHandlers;
}

/** The vault list the flow keeps in session storage, its vaults present and empty. */
export function vaultListFromSession(): void {
  const list = sessionStorage.getItem('e2e-vault-list');
  // Both vaults exist: a missing one would rightly give the workspace-missing screen.
  if (list) window.__mockHandlers = { load_vault_list: () => JSON.parse(list), list_vault: () => [], check_vault_exists: () => true } satisfies MockHandlers;
}
