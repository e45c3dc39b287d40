// The git records the backend answers with, as the front-end reads them.

export type SyncStatus = 'idle' | 'syncing' | 'conflict' | 'error' | 'pull_required';

export interface GitPullResult {
  status: string;
  message: string;
  updatedFiles: string[];
  conflictFiles: string[];
}

export interface GitPushResult {
  status: string;
  message: string;
}

export interface GitRemoteStatus {
  branch: string;
  ahead: number;
  behind: number;
  hasRemote: boolean;
}

export interface LastCommitInfo {
  shortHash: string;
  commitUrl: string | null;
}

export type { Invoke } from '../shell/backend';

function record(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

export function toPullResult(value: unknown): GitPullResult {
  const r = record(value);
  return { status: text(r.status), message: text(r.message), updatedFiles: stringList(r.updatedFiles), conflictFiles: stringList(r.conflictFiles) };
}

export function toPushResult(value: unknown): GitPushResult {
  const r = record(value);
  return { status: text(r.status), message: text(r.message) };
}

export function toRemoteStatus(value: unknown): GitRemoteStatus | null {
  if (value === null || typeof value !== 'object') return null;
  const r = record(value);
  const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return { branch: text(r.branch), ahead: count(r.ahead), behind: count(r.behind), hasRemote: r.hasRemote === true };
}

export function toLastCommitInfo(value: unknown): LastCommitInfo | null {
  if (value === null || typeof value !== 'object') return null;
  const r = record(value);
  return { shortHash: text(r.shortHash), commitUrl: typeof r.commitUrl === 'string' ? r.commitUrl : null };
}

export { stringList as toStringList };

/** The last path segment: how a file is named in toasts and rows. */
export function fileLabel(path: string): string {
  const parts = path.split('/');
  return parts[parts.length - 1] || path;
}

/** The path relative to the vault, or the path as given when it lies elsewhere. */
export function relativeToVault(vaultPath: string, path: string): string {
  const root = vaultPath.replace(/\/+$/, '');
  return path.startsWith(`${root}/`) ? path.slice(root.length + 1) : path;
}
