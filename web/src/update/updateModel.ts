// The pure rules of the update check: the version as shown, the release channel asked
// for, and the download's progress.

export type UpdateStatus =
  | { state: 'idle' }
  | { state: 'checking' }
  | { state: 'available'; version: string; displayVersion: string; notes?: string }
  | { state: 'downloading'; version: string; displayVersion: string; progress: number }
  | { state: 'ready'; version: string; displayVersion: string }
  | { state: 'error' };

export type CheckResult =
  | { kind: 'up-to-date' }
  | { kind: 'available'; version: string; displayVersion: string }
  | { kind: 'error'; message: string };

/** 2026.06.03-alpha.4 → "Alpha 2026.6.3.4"; 2026.06.03-stable.2 → "2026.6.3"; 2026.6.3+abc → "2026.6.3". */
export function displayVersion(version: string): string {
  const text = version.split('+')[0];
  const match = /^(\d{4})\.(\d{1,2})\.(\d{1,2})(?:-(alpha|stable)\.(\d+))?$/.exec(text);
  if (!match) return text;
  const date = `${Number(match[1])}.${Number(match[2])}.${Number(match[3])}`;
  return match[4] === 'alpha' ? `Alpha ${date}.${Number(match[5])}` : date;
}

/** The channel sent to the backend: the setting, else alpha for an alpha build, else none. */
export function releaseChannelFor(setting: unknown, buildNumber: string): 'alpha' | 'stable' | null {
  const raw = typeof setting === 'string' && setting.trim() !== '' ? setting : buildNumber.startsWith('Alpha ') ? 'alpha' : null;
  const channel = raw?.trim().toLowerCase();
  return channel === 'alpha' || channel === 'stable' ? channel : null;
}

export const channelText = (channel: 'alpha' | 'stable' | null) => (channel === 'alpha' ? 'alpha' : 'stable');

/** Follows the download channel's messages: a total from "Started", chunks from "Progress". */
export class DownloadProgress {
  private total = 0;
  private received = 0;

  /** The progress after one message, or 'done' for the final one. */
  step(message: unknown): number | 'done' {
    const record = message && typeof message === 'object' ? (message as { event?: unknown; data?: Record<string, unknown> }) : {};
    if (record.event === 'Started') {
      const length = record.data?.contentLength;
      this.total = typeof length === 'number' && length > 0 ? length : 0;
      return this.progress();
    }
    if (record.event === 'Progress') {
      const chunk = record.data?.chunkLength;
      this.received += typeof chunk === 'number' && chunk > 0 ? chunk : 0;
      return this.progress();
    }
    return 'done';
  }

  private progress(): number {
    return this.total > 0 ? Math.min(this.received / this.total, 1) : 0;
  }
}
