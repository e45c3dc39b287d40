// The main window's side of invites and mission links: while its vault is ready it lends
// the invite flow a way to resolve, reload and open, and it polls the relay inbox.
import { useEffect, useRef } from 'react';
import type { VaultEntry } from '../../editor/normalize';
import type { Translator } from '../../i18n/translate';
import { invokeCommand } from '../../shell/backend';
import { entryAtPath } from '../../vault/openNoteByPath';
import { inviteLinks } from './inviteLinks';
import { useMissionInboxPoller } from './useMissionInboxPoller';
import { profilePublish } from './profilePublish';
import { testBridge } from '../../shell/commands/testBridge';

interface Options {
  vaultPath: string | null;
  vaultReady: boolean;
  entries: readonly VaultEntry[];
  reloadVault(): Promise<readonly VaultEntry[] | unknown>;
  openEntry(entry: VaultEntry): Promise<unknown> | void;
  toast(text: string): void;
  t: Translator;
}

export function findMissionEntry(entries: readonly VaultEntry[], missionId: string): VaultEntry | undefined {
  return entries.find((e) => e.isA === 'Mission' && String(e.properties.mission_id ?? '').trim() === missionId);
}

export function useMissionHost({ vaultPath, vaultReady, entries, reloadVault, openEntry, toast, t }: Options): void {
  const live = useRef({ entries, reloadVault, openEntry, toast });
  live.current = { entries, reloadVault, openEntry, toast };
  inviteLinks.t = t;

  useEffect(() => {
    if (!vaultPath || !vaultReady) return undefined;
    const openMission = async (missionId: string, list: readonly VaultEntry[] = live.current.entries) => {
      const entry = findMissionEntry(list, missionId);
      if (entry) await live.current.openEntry(entry);
      return !!entry;
    };
    inviteLinks.setHost({
      resolveToken: (token, key) => invokeCommand('invite_resolve_token', { vaultPath, token, key }),
      async openResolved(result) {
        const fresh = await live.current.reloadVault();
        const list = Array.isArray(fresh) ? (fresh as VaultEntry[]) : live.current.entries;
        const entry = result.path ? entryAtPath(list, vaultPath, result.path) : undefined;
        if (entry) await live.current.openEntry(entry);
        else if (result.missionId) await openMission(result.missionId, list);
      },
      openMission: (missionId) => openMission(missionId),
      toast: (text) => live.current.toast(text),
    });
    return () => inviteLinks.setHost(null);
  }, [vaultPath, vaultReady]);

  // The checklist's publish action, also reachable by the automation bridge.
  useEffect(() => {
    const bridge = testBridge();
    bridge.startProfilePublish = () => profilePublish.start(vaultPath, (text) => live.current.toast(text), t);
    return () => {
      delete bridge.startProfilePublish;
    };
  }, [vaultPath, t]);

  useMissionInboxPoller({ vaultPath, t, reloadVault, toast });
}
