// The usage event of an opened vault: once per vault shown, when its entries are in and
// the git check has answered, so the note count and the git flag are the vault's own.
import { useEffect, useRef } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { GitPresence } from '../git/maintenance';
import { captureEvent } from './telemetry';

export interface VaultOpenedInputs {
  /** The vault the window shows, or null before one is chosen. */
  vaultPath: string | null;
  /** The vault the loaded entries belong to: right after a switch, still the one before. */
  loadedVault: string;
  loading: boolean;
  gitPresence: GitPresence;
  entries: readonly VaultEntry[];
}

export function useVaultOpenedEvent({ vaultPath, loadedVault, loading, gitPresence, entries }: VaultOpenedInputs): void {
  const recorded = useRef<string | null>(null);
  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  useEffect(() => {
    if (!vaultPath || loadedVault !== vaultPath || loading || gitPresence === 'checking' || recorded.current === vaultPath) return;
    recorded.current = vaultPath;
    const notes = entriesRef.current.filter((e) => (e.fileKind ?? 'markdown') === 'markdown').length;
    captureEvent('vault_opened', { has_git: gitPresence === 'ready' ? 1 : 0, note_count: notes });
  }, [vaultPath, loadedVault, loading, gitPresence]);
}
