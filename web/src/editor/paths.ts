// Path comparison and small path helpers shared by everything that opens notes.
import type { VaultEntry } from './normalize';

export function normalizePathForCompare(path: string): string {
  let p = path;
  if (p.startsWith('\\\\?\\UNC\\')) p = `//${p.slice('\\\\?\\UNC\\'.length)}`;
  else if (p.startsWith('\\\\?\\')) p = p.slice('\\\\?\\'.length);
  p = p.replace(/\\/g, '/');
  if (p === '/private/tmp' || p.startsWith('/private/tmp/')) p = p.slice('/private'.length);
  return p.replace(/\/+$/, '');
}

/** True when both paths are non-empty and name the same file. */
export function pathsEqual(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return normalizePathForCompare(a) === normalizePathForCompare(b);
}

export function findEntryByPath<T extends Pick<VaultEntry, 'path'>>(entries: readonly T[], path: string): T | undefined {
  return entries.find((entry) => pathsEqual(entry.path, path));
}

export function lastPathSegment(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/').filter((p) => p !== '');
  return parts.length > 0 ? parts[parts.length - 1] : '';
}

export function joinVaultPath(vaultPath: string, relative: string): string {
  const rel = relative.replace(/^\/+|\/+$/g, '');
  if (rel === '') return vaultPath;
  if (vaultPath === '/') return `/${rel}`;
  return `${vaultPath.replace(/\/+$/, '')}/${rel}`;
}
