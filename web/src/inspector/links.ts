// Wikilink texts as the inspector reads and writes them: the target and label of a link,
// the vault-relative path a picked note is linked by, and the edits of a relationship
// value that keep every item that is not the link being changed.
import type { VaultEntry } from '../editor/normalize';
import { slugifyTitle } from '../editor/markdown';
import { resolveWikilinkTarget } from '../vault/wikilinks';
import type { LightValue } from '../properties';

/** "[[target|alias]]" → "target": the brackets removed, then what comes before the first "|". */
export function wikilinkTarget(text: string): string {
  let t = text;
  if (t.startsWith('[[')) t = t.slice(2);
  if (t.endsWith(']]')) t = t.slice(0, -2);
  const bar = t.indexOf('|');
  return bar >= 0 ? t.slice(0, bar) : t;
}

/** The alias when there is one, else the target's last segment spelled as words. */
export function wikilinkDisplayName(text: string): string {
  let t = text;
  if (t.startsWith('[[')) t = t.slice(2);
  if (t.endsWith(']]')) t = t.slice(0, -2);
  const bar = t.indexOf('|');
  if (bar >= 0) return t.slice(bar + 1);
  const last = t.slice(t.lastIndexOf('/') + 1);
  return last.replace(/-/g, ' ').replace(/(^|\s)(\S)/g, (_, space: string, first: string) => space + first.toUpperCase());
}

export function isWikilinkText(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('[[') && value.endsWith(']]');
}

/** A value that holds a link: a wikilink text, or a list with at least one. */
export function holdsWikilink(value: unknown): boolean {
  return isWikilinkText(value) || (Array.isArray(value) && value.some(isWikilinkText));
}

/** The wikilink texts among a value's items, in order. */
export function linkRefsOf(value: unknown): string[] {
  if (isWikilinkText(value)) return [value];
  return Array.isArray(value) ? value.filter(isWikilinkText) : [];
}

// Windows long-path prefixes: "\\?\UNC\server" is the UNC path "//server", "\\?\C:" is "C:".
function plainPath(path: string): string {
  let p = path;
  if (/^\\\\\?\\UNC\\/i.test(p)) p = `//${p.slice(8)}`;
  else if (p.startsWith('\\\\?\\')) p = p.slice(4);
  return p.replace(/\\/g, '/').replace(/\/+$/, '');
}

const withoutMd = (p: string) => (p.toLowerCase().endsWith('.md') ? p.slice(0, -3) : p);

/** The note's path inside the vault, without ".md"; its file name when it lies outside. */
export function vaultRelativeLinkPath(path: string, vaultPath: string | null | undefined): string {
  const file = plainPath(path);
  const vault = vaultPath ? plainPath(vaultPath) : '';
  if (vault !== '' && file.toLowerCase().startsWith(`${vault.toLowerCase()}/`)) return withoutMd(file.slice(vault.length + 1));
  return withoutMd(file.slice(file.lastIndexOf('/') + 1));
}

/** The link a typed title gives: the note it names, else its path form, else its slug. */
export function wikilinkForTitle(title: string, entries: readonly Pick<VaultEntry, 'path' | 'filename' | 'title' | 'aliases'>[], vaultPath: string | null | undefined): string {
  const trimmed = title.trim();
  const found = resolveWikilinkTarget(entries, trimmed);
  if (found) return `[[${vaultRelativeLinkPath(found.path, vaultPath)}]]`;
  if (trimmed.includes('/')) return `[[${withoutMd(trimmed.replace(/^\/+/, ''))}]]`;
  return `[[${slugifyTitle(trimmed)}]]`;
}

export function wikilinkForNote(path: string, vaultPath: string | null | undefined): string {
  return `[[${vaultRelativeLinkPath(path, vaultPath)}]]`;
}

/** What a relationship edit writes: the key removed, or its new value. */
export type LinkEdit = { kind: 'delete' } | { kind: 'update'; value: string | string[] } | { kind: 'none' };

const itemsOf = (value: LightValue | undefined | null): string[] =>
  value === undefined || value === null ? [] : Array.isArray(value) ? [...value] : [String(value)];

function written(items: string[]): LinkEdit {
  if (items.length === 0) return { kind: 'delete' };
  return { kind: 'update', value: items.length === 1 ? items[0] : items };
}

/** Every copy of the link removed from the whole value; items that are not links stay. */
export function removeLinkFromValue(value: LightValue | undefined | null, link: string): LinkEdit {
  return written(itemsOf(value).filter((item) => item !== link));
}

/** The link appended to the whole value; nothing when the value already holds it. */
export function addLinkToValue(value: LightValue | undefined | null, link: string): LinkEdit {
  const items = itemsOf(value);
  if (items.includes(link)) return { kind: 'none' };
  return written([...items, link]);
}
