// The follow-up steps after the onboarding, shown as a banner above the status bar. Only
// publishing the profile is offered in this version; each item can be dismissed for good.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { safeLocalStorage } from './firstRun';

export type ChecklistItemId = 'save_identity_key' | 'deploy_profile' | 'toggle_a2a' | 'connect_cli' | 'configure_payout';

export interface SetupChecklistItem {
  id: ChecklistItemId;
  title: string;
  description: string;
  emphasis: 'recommended' | 'standard';
  visible: boolean;
  satisfied: boolean;
  dismissed: boolean;
  act(): void;
  dismiss(): void;
}

export interface ChecklistFlags {
  onboardingCompleted: boolean;
  agentConnected: boolean;
  profilePublished: boolean;
  identityKeyBackedUp?: boolean;
  networkEnabled?: boolean;
  payoutConfigured?: boolean;
}

const ITEMS: readonly { id: ChecklistItemId; title: string; description: string; emphasis: 'recommended' | 'standard'; visible: boolean }[] = [
  { id: 'save_identity_key', title: 'Back up your identity key', description: 'Export an encrypted copy you can restore on another machine.', emphasis: 'recommended', visible: false },
  { id: 'deploy_profile', title: 'Publish your public profile', description: 'Make your /a/{address} page visible to demandeurs.', emphasis: 'recommended', visible: true },
  { id: 'toggle_a2a', title: 'Enable the A2A network', description: 'Let agents discover your profile through agent.txt.', emphasis: 'standard', visible: false },
  { id: 'connect_cli', title: 'Connect your AI', description: 'Run the scan to enrich your profile automatically.', emphasis: 'standard', visible: false },
  { id: 'configure_payout', title: 'Set up how you get paid', description: 'Bank details for missions delivered through Velto.', emphasis: 'standard', visible: false },
];

export const DISMISS_PREFIX = 'velto:setup-checklist-dismissed:';

export function readDismissed(store: Pick<Storage, 'getItem'> | null = safeLocalStorage()): Set<ChecklistItemId> {
  const found = new Set<ChecklistItemId>();
  for (const item of ITEMS) {
    try {
      if (store?.getItem(DISMISS_PREFIX + item.id) === '1') found.add(item.id);
    } catch {
      // Unreadable storage reads as not dismissed.
    }
  }
  return found;
}

function satisfiedOf(id: ChecklistItemId, flags: ChecklistFlags): boolean {
  switch (id) {
    case 'deploy_profile': return flags.profilePublished;
    case 'connect_cli': return flags.agentConnected;
    case 'save_identity_key': return flags.identityKeyBackedUp === true;
    case 'toggle_a2a': return flags.networkEnabled === true;
    default: return flags.payoutConfigured === true;
  }
}

/** The items that still ask for attention, in table order. */
export function pendingItems(items: readonly SetupChecklistItem[]): SetupChecklistItem[] {
  return items.filter((item) => item.visible && !item.satisfied && !item.dismissed);
}

export function useSetupChecklist(flags: ChecklistFlags, act: (id: ChecklistItemId) => void): SetupChecklistItem[] {
  const [dismissed, setDismissed] = useState(() => readDismissed());
  // Another window may have dismissed an item meanwhile.
  useEffect(() => {
    const onFocus = () => setDismissed(readDismissed());
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, []);
  const dismiss = useCallback((id: ChecklistItemId) => {
    try {
      safeLocalStorage()?.setItem(DISMISS_PREFIX + id, '1');
    } catch {
      // Hidden for this window anyway.
    }
    setDismissed((set) => new Set(set).add(id));
  }, []);
  const { onboardingCompleted, agentConnected, profilePublished, identityKeyBackedUp, networkEnabled, payoutConfigured } = flags;
  return useMemo(() => {
    if (!onboardingCompleted) return [];
    const current = { onboardingCompleted, agentConnected, profilePublished, identityKeyBackedUp, networkEnabled, payoutConfigured };
    return ITEMS.map((item) => ({
      ...item,
      satisfied: satisfiedOf(item.id, current),
      dismissed: dismissed.has(item.id),
      act: () => act(item.id),
      dismiss: () => dismiss(item.id),
    }));
  }, [onboardingCompleted, agentConnected, profilePublished, identityKeyBackedUp, networkEnabled, payoutConfigured, dismissed, act, dismiss]);
}
