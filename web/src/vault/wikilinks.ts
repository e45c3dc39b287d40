// Which vault entry a wikilink target names. The rules run in order over all entries and
// the first match wins: a path suffix, the file name, an alias, the title, then the title
// spelled from a hyphenated name.
import type { VaultEntry } from '../editor/normalize';

type LinkableEntry = Pick<VaultEntry, 'path' | 'filename' | 'title' | 'aliases'>;

/** The target of a link value: surrounding "[[" and "]]" removed, the alias after "|" dropped. */
export function wikilinkTargetText(link: string): string {
  let text = link.trim();
  if (text.startsWith('[[') && text.endsWith(']]')) text = text.slice(2, -2);
  const bar = text.indexOf('|');
  return (bar >= 0 ? text.slice(0, bar) : text).trim();
}

function stemOf(entry: LinkableEntry): string {
  const name = (entry.filename || entry.path.slice(entry.path.lastIndexOf('/') + 1)).toLowerCase();
  return name.endsWith('.md') ? name.slice(0, -3) : name;
}

export function resolveWikilinkTarget<T extends LinkableEntry>(entries: readonly T[], target: string): T | undefined {
  const exact = wikilinkTargetText(target).toLowerCase();
  if (exact === '') return undefined;
  const unrooted = exact.replace(/^\/+/, '');
  const suffixes = unrooted.includes('/')
    ? (unrooted.endsWith('.md') ? [`/${unrooted}`] : [`/${unrooted}`, `/${unrooted}.md`])
    : [];
  const lastSegment = exact.slice(exact.lastIndexOf('/') + 1);
  const humanised = lastSegment.replace(/-/g, ' ');

  const rules: Array<(entry: T) => boolean> = [
    (entry) => {
      const path = entry.path.replace(/\\/g, '/').toLowerCase();
      return suffixes.some((suffix) => path.endsWith(suffix));
    },
    (entry) => {
      const stem = stemOf(entry);
      return stem === exact || stem === lastSegment;
    },
    (entry) => entry.aliases.some((alias) => alias.toLowerCase() === exact),
    (entry) => {
      const title = entry.title.toLowerCase();
      return title === exact || title === lastSegment;
    },
    (entry) => humanised !== exact && entry.title.toLowerCase() === humanised,
  ];
  for (const rule of rules) {
    const found = entries.find(rule);
    if (found) return found;
  }
  return undefined;
}

interface LinkKeys {
  path: string;
  filename: string;
  title: string;
  aliasList: string[];
  stem: string;
  aliases: string[];
  lowerTitle: string;
}

// An entry's lower-cased names, kept while the entry holds the same names: a listing changes
// with every title typed, and lower-casing a large vault's names again each time cost more
// than the rest of the index.
const linkKeyCache = new WeakMap<object, LinkKeys>();

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((item, i) => item === b[i]);

function linkKeysOf(entry: LinkableEntry): LinkKeys {
  const known = linkKeyCache.get(entry);
  if (known && known.path === entry.path && known.filename === entry.filename && known.title === entry.title && sameList(known.aliasList, entry.aliases)) return known;
  const keys: LinkKeys = {
    path: entry.path,
    filename: entry.filename,
    title: entry.title,
    aliasList: [...entry.aliases],
    stem: stemOf(entry),
    aliases: entry.aliases.map((alias) => alias.toLowerCase()),
    lowerTitle: entry.title.toLowerCase(),
  };
  linkKeyCache.set(entry, keys);
  return keys;
}

/**
 * The same rules as `resolveWikilinkTarget` over one listing, each answered from an index
 * built once: a long note resolves hundreds of links, and each scan of every entry (five
 * per unresolved link) cost a note's redraw time with the size of the vault.
 */
export function wikilinkResolver<T extends LinkableEntry>(entries: readonly T[]): (target: string) => T | undefined {
  const stems = new Map<string, number>();
  const aliases = new Map<string, number>();
  const titles = new Map<string, number>();
  const first = (map: Map<string, number>, key: string, i: number) => {
    if (!map.has(key)) map.set(key, i);
  };
  entries.forEach((entry, i) => {
    const keys = linkKeysOf(entry);
    first(stems, keys.stem, i);
    for (const alias of keys.aliases) first(aliases, alias, i);
    first(titles, keys.lowerTitle, i);
  });
  // The first entry in listing order that matches either key of a rule.
  const earliest = (map: Map<string, number>, a: string, b: string) => {
    const i = Math.min(map.get(a) ?? Infinity, map.get(b) ?? Infinity);
    return i === Infinity ? undefined : entries[i];
  };
  return (target) => {
    const exact = wikilinkTargetText(target).toLowerCase();
    if (exact === '') return undefined;
    // Path suffixes only for a target with a folder: rare enough for the plain scan.
    if (exact.replace(/^\/+/, '').includes('/')) return resolveWikilinkTarget(entries, target);
    const lastSegment = exact.slice(exact.lastIndexOf('/') + 1);
    const humanised = lastSegment.replace(/-/g, ' ');
    return earliest(stems, exact, lastSegment)
      ?? earliest(aliases, exact, exact)
      ?? earliest(titles, exact, lastSegment)
      ?? (humanised !== exact ? earliest(titles, humanised, humanised) : undefined);
  };
}
