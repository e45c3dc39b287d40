// Opening a note named by a file path (the MCP bridge's open_note and open_tab, agent
// messages), as opposed to a wikilink target: the path as given, then under the vault.
import type { VaultEntry } from '../editor/normalize';
import { joinVaultPath } from '../editor/paths';
import { getEntryByPath } from './vaultData';

export function entryAtPath(entries: readonly VaultEntry[], vaultPath: string | null, path: string): VaultEntry | undefined {
  return getEntryByPath(entries, path) ?? (vaultPath ? getEntryByPath(entries, joinVaultPath(vaultPath, path)) : undefined);
}

/**
 * The entry at path; when the list does not know it (an agent may just have written it) the
 * vault is reloaded once and the fresh list asked the same way. A failed reload counts as none.
 */
export async function findNoteByPath(
  entries: readonly VaultEntry[],
  vaultPath: string | null,
  path: string,
  reloadVault: () => Promise<readonly VaultEntry[]>,
): Promise<VaultEntry | undefined> {
  const known = entryAtPath(entries, vaultPath, path);
  if (known) return known;
  const fresh = await reloadVault().catch(() => null);
  return fresh ? entryAtPath(fresh, vaultPath, path) : undefined;
}
