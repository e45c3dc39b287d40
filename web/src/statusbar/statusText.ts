// The status bar's pure texts: the sync item's label and tooltip, the identity's short form.
import type { Translator } from '../i18n/translate';

export type SyncStatus = 'idle' | 'syncing' | 'conflict' | 'pull_required' | 'error';

export function syncLabel(status: SyncStatus, lastSyncMs: number | null, nowMs: number, t: Translator): string {
  switch (status) {
    case 'syncing': return t('status.sync.syncing');
    case 'conflict': return t('status.sync.conflict');
    case 'error': return t('status.sync.failed');
    case 'pull_required': return t('status.sync.pullRequired');
    default: {
      if (lastSyncMs === null) return t('status.sync.notSynced');
      const seconds = Math.round((nowMs - lastSyncMs) / 1000);
      return seconds < 60 ? t('status.sync.justNow') : t('status.sync.minutesAgo', { minutes: Math.floor(seconds / 60) });
    }
  }
}

export function syncTooltip(status: SyncStatus, t: Translator): string {
  switch (status) {
    case 'conflict': return t('status.sync.resolveConflicts');
    case 'syncing': return t('status.sync.inProgress');
    case 'pull_required': return t('status.sync.pullAndPush');
    case 'error': return t('status.sync.retry');
    default: return t('status.sync.now');
  }
}

export function syncStatusWord(status: SyncStatus, t: Translator): string {
  switch (status) {
    case 'idle': return t('status.sync.synced');
    case 'pull_required': return t('status.sync.pullRequired');
    case 'conflict': return t('status.sync.conflicts');
    case 'error': return t('status.sync.error');
    default: return t('status.sync.syncing');
  }
}

export const shortAddress = (address: string) => (address.length > 8 ? `${address.slice(0, 8)}…` : address);

/** The public profile page of an address on the product's web host. */
export function profileUrl(host: string, address: string): string {
  return `${host.replace(/\/+$/, '')}/a/${encodeURIComponent(address)}`;
}

export const COMPACT_MAX_WIDTH = 1_000;
export const isCompactWidth = (width: number) => width <= COMPACT_MAX_WIDTH;
