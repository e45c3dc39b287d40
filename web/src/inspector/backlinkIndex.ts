// Who points at a note: the notes whose relationships name it ("referenced by", with the
// key) and the notes whose body links to it (backlinks). Built once per entries list and
// looked up by path, so a section never scans the vault.
import type { VaultEntry } from '../editor/normalize';
import { getEntryByPath } from '../vault/vaultData';
import { wikilinkTarget } from './links';

export interface ReferencedByItem {
  entry: VaultEntry;
  viaKey: string;
}

export interface BacklinkItem {
  entry: VaultEntry;
  context: string;
}

/**
 * The index holds paths, not entry objects: a reader turns them into the entries of the
 * list it looks in, so an index carried to a newer list shows that list's titles, types
 * and archived marks.
 */
export interface BacklinkIndex {
  referencedBy: ReadonlyMap<string, ReadonlyArray<{ path: string; viaKey: string }>>;
  backlinks: ReadonlyMap<string, readonly string[]>;
}

type Linkable = Pick<VaultEntry, 'path' | 'filename' | 'title' | 'aliases' | 'relationships' | 'outgoingLinks'>;

function stemOf(entry: Linkable): string {
  const name = entry.filename || entry.path.slice(entry.path.lastIndexOf('/') + 1);
  return name.endsWith('.md') ? name.slice(0, -3) : name;
}

function pathSuffixes(path: string): string[] {
  const bare = (path.endsWith('.md') ? path.slice(0, -3) : path).replace(/^\/+/, '').toLowerCase();
  const suffixes: string[] = [];
  let at = 0;
  while (at >= 0) {
    suffixes.push(bare.slice(at));
    const next = bare.indexOf('/', at);
    at = next < 0 ? -1 : next + 1;
  }
  return suffixes;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

class Lookup {
  private readonly names = new Map<string, Linkable[]>();
  private suffixes: Map<string, Linkable[]> | null = null;

  constructor(private readonly entries: readonly Linkable[]) {
    for (const entry of entries) {
      const seen = new Set<string>();
      for (const name of [stemOf(entry), entry.title, ...entry.aliases]) {
        if (seen.has(name)) continue;
        seen.add(name);
        push(this.names, name, entry);
      }
    }
  }

  // Path suffixes are needed only for targets holding a "/": built on the first one.
  private suffixMap(): Map<string, Linkable[]> {
    if (!this.suffixes) {
      this.suffixes = new Map();
      for (const entry of this.entries) for (const suffix of pathSuffixes(entry.path)) push(this.suffixes, suffix, entry);
    }
    return this.suffixes;
  }

  /** Exact names (case-sensitive) of the target or its last segment; path suffixes in lower case. */
  find(target: string): Linkable[] {
    const last = target.slice(target.lastIndexOf('/') + 1);
    const found: Linkable[] = [...(this.names.get(target) ?? [])];
    if (last !== target) for (const e of this.names.get(last) ?? []) if (!found.includes(e)) found.push(e);
    if (target.includes('/')) for (const e of this.suffixMap().get(target.toLowerCase()) ?? []) if (!found.includes(e)) found.push(e);
    return found;
  }
}

export function buildBacklinkIndex(entries: readonly Linkable[]): BacklinkIndex {
  const lookup = new Lookup(entries);
  const referencedBy = new Map<string, Array<{ path: string; viaKey: string }>>();
  const backlinks = new Map<string, string[]>();
  for (const source of entries) {
    for (const [key, refs] of Object.entries(source.relationships)) {
      if (key === 'Type') continue;
      const reached = new Set<Linkable>();
      for (const ref of refs) {
        for (const note of lookup.find(wikilinkTarget(ref))) {
          if (note === source || reached.has(note)) continue;
          reached.add(note);
          push(referencedBy, note.path, { path: source.path, viaKey: key });
        }
      }
    }
    const linked = new Set<Linkable>();
    for (const target of source.outgoingLinks) {
      for (const note of lookup.find(target)) {
        if (note === source || linked.has(note)) continue;
        linked.add(note);
        push(backlinks, note.path, source.path);
      }
    }
  }
  return { referencedBy, backlinks };
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

function sameRelationships(a: Record<string, string[]>, b: Record<string, string[]>): boolean {
  const ak = Object.keys(a);
  const bk = Object.keys(b);
  return ak.length === bk.length && ak.every((k, i) => k === bk[i] && sameList(a[k], b[k]));
}

/** Whether two entries feed the index alike: what a typing patch leaves alone. */
function sameLinkShape(a: Linkable, b: Linkable): boolean {
  return a === b || (a.path === b.path && a.filename === b.filename && a.title === b.title && sameList(a.aliases, b.aliases)
    && sameList(a.outgoingLinks, b.outgoingLinks) && sameRelationships(a.relationships, b.relationships));
}

const indexes = new WeakMap<readonly Linkable[], BacklinkIndex>();
let last: { entries: readonly Linkable[]; index: BacklinkIndex } | null = null;

/** The index of this list: cached per list, carried over from the last list when no entry changed its links or names. */
export function backlinkIndexFor(entries: readonly Linkable[]): BacklinkIndex {
  let index = indexes.get(entries);
  if (index) return index;
  if (last && last.entries.length === entries.length && entries.every((entry, i) => sameLinkShape(last!.entries[i], entry))) {
    index = last.index;
  } else {
    index = buildBacklinkIndex(entries);
  }
  indexes.set(entries, index);
  last = { entries, index };
  return index;
}

/** The notes whose relationships name this note, with the key. */
export function referencedByFor(note: Pick<VaultEntry, 'path'> | null | undefined, entries: readonly VaultEntry[]): ReferencedByItem[] {
  if (!note) return [];
  const items = backlinkIndexFor(entries).referencedBy.get(note.path) ?? [];
  const out: ReferencedByItem[] = [];
  for (const item of items) {
    const entry = getEntryByPath(entries, item.path);
    if (entry) out.push({ entry, viaKey: item.viaKey });
  }
  return out;
}

/** The notes whose body links to this note, without those already in its referenced-by list. */
export function backlinksFor(note: Pick<VaultEntry, 'path'> | null | undefined, entries: readonly VaultEntry[], referencedBy: readonly ReferencedByItem[]): BacklinkItem[] {
  if (!note) return [];
  const referencing = new Set(referencedBy.map((item) => item.entry.path));
  const out: BacklinkItem[] = [];
  for (const path of backlinkIndexFor(entries).backlinks.get(note.path) ?? []) {
    if (referencing.has(path)) continue;
    const entry = getEntryByPath(entries, path);
    if (entry) out.push({ entry, context: '' });
  }
  return out;
}
