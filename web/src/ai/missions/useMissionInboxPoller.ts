// The main window's relay inbox polling, and its state for the status bar.
import { useEffect, useRef, useSyncExternalStore } from 'react';
import type { Translator } from '../../i18n/translate';
import { MissionInboxPoller, pollRelayInbox, type RelayInboxState } from './missionInboxPoller';
import { missionNotifier } from './missionNotifier';

let shared: RelayInboxState = { isPolling: false, lastPollAt: null, ingestedSinceMount: 0, failures: 0, failingError: null };
const listeners = new Set<() => void>();
const publish = (state: RelayInboxState) => {
  shared = state;
  for (const listener of [...listeners]) listener();
};

/** Whether the relay inbox is reachable: `failingError` is set after repeated failures. */
export function useRelayInboxState(): RelayInboxState {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => shared,
  );
}

interface Options {
  vaultPath: string | null;
  enabled?: boolean;
  t: Translator;
  reloadVault(): unknown;
  toast(text: string): void;
}

export function useMissionInboxPoller({ vaultPath, enabled = true, t, reloadVault, toast }: Options): void {
  const live = useRef({ t, reloadVault, toast });
  live.current = { t, reloadVault, toast };
  const pollerRef = useRef<MissionInboxPoller | null>(null);
  if (!pollerRef.current) {
    pollerRef.current = new MissionInboxPoller(() => ({
      poll: pollRelayInbox,
      onMissionsIngested: (count) => {
        void live.current.reloadVault();
        void missionNotifier.missionsIngested(count, live.current.t);
      },
      onMissionCycleActivity: (count) => {
        void live.current.reloadVault();
        void missionNotifier.cycleActivity(count, live.current.t);
      },
      onFailureNotice: (error) => live.current.toast(live.current.t('missions.inbox.pollFailed', { error })),
      onStateChange: publish,
    }));
  }
  const active = enabled && !!vaultPath;
  useEffect(() => {
    if (active) void missionNotifier.permission();
  }, [active]);
  useEffect(() => {
    const poller = pollerRef.current!;
    poller.setVault(active ? vaultPath : null);
    return () => poller.stop();
  }, [active, vaultPath]);
}
