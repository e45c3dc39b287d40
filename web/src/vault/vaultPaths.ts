// How paths reported by the file watcher and paths the app writes are compared: one
// spelling per file, so a change event and a write mark for the same note always meet.
import { normalizePathForCompare } from '../editor/paths';

/**
 * The compared form of `pathsEqual` (backslashes as "/", /private/tmp as /tmp, no
 * trailing slashes), except that a root stays "/" instead of becoming empty.
 */
export function normalizeWatchPath(path: string): string {
  const p = normalizePathForCompare(path);
  return p === '' && path !== '' ? '/' : p;
}

function isAbsolute(path: string): boolean {
  return path.startsWith('/') || /^[A-Za-z]:\//.test(path);
}

/**
 * The normalised absolute form of a path inside the vault at root, or null when it lies
 * outside. A relative path is taken from the vault root.
 */
export function resolveInVault(root: string, path: string): string | null {
  const base = normalizeWatchPath(root.trim());
  if (base === '') return null;
  const given = normalizeWatchPath(path);
  const resolved = isAbsolute(given) ? given : normalizeWatchPath(base === '/' ? `/${given}` : `${base}/${given}`);
  if (resolved === base) return resolved;
  const prefix = base.endsWith('/') ? base : `${base}/`;
  return resolved.startsWith(prefix) ? resolved : null;
}
