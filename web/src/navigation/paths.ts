// Vault-relative paths of entries: every path rule of the lists tests the part of a path
// inside the vault, so a vault that itself lies in a folder named "notes" or
// "attachments" lists like any other.
import type { VaultEntry } from '../editor/normalize';

export function normalizeSlashes(path: string): string {
  return path.replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
}

const relativeCache = new WeakMap<object, { vault: string; rel: string }>();

/** The entry's path inside the vault ("/"-separated, no leading slash). */
// Every pass over the list asks with the same vault path: its spelling is made once.
let lastVault: { raw: string; normal: string } = { raw: '', normal: '' };
function normalVault(vaultPath: string | null | undefined): string {
  const raw = vaultPath ?? '';
  if (raw !== lastVault.raw) lastVault = { raw, normal: normalizeSlashes(raw) };
  return lastVault.normal;
}

export function relativePathOf(entry: Pick<VaultEntry, 'path'>, vaultPath: string | null | undefined): string {
  const vault = normalVault(vaultPath);
  const cached = relativeCache.get(entry);
  if (cached && cached.vault === vault) return cached.rel;
  const path = normalizeSlashes(entry.path);
  const rel = vault !== '' && path.startsWith(`${vault}/`) ? path.slice(vault.length + 1) : path;
  relativeCache.set(entry, { vault, rel });
  return rel;
}

/** The folder of a vault-relative file path ("" at the top level). */
export function folderOfRelative(rel: string): string {
  const slash = rel.lastIndexOf('/');
  return slash < 0 ? '' : rel.slice(0, slash);
}

export function isInFolder(rel: string, folder: string): boolean {
  const f = normalizeSlashes(folder);
  return f === '' ? !rel.includes('/') : rel.startsWith(`${f}/`);
}

export function isUnderAttachments(rel: string): boolean {
  return rel.startsWith('attachments/') || rel.includes('/attachments/');
}

export function vaultRootName(vaultPath: string): string {
  const trimmed = vaultPath.replace(/[/\\]+$/, '');
  return trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
}
