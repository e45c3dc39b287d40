// How paths reported by the file watcher and paths the app writes are compared: one
// spelling per file, so a change event and a write mark for the same note always meet.

/**
 * Backslashes become "/", a leading /private/tmp becomes /tmp (the same folder reached
 * through its link), and trailing slashes go unless the path is a single character.
 */
export function normalizeWatchPath(path: string): string {
  let p = path.replace(/\\/g, '/');
  if (p === '/private/tmp' || p.startsWith('/private/tmp/')) p = p.slice('/private'.length);
  if (p.length > 1) {
    p = p.replace(/\/+$/, '');
    if (p === '') p = '/';
  }
  return p;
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
