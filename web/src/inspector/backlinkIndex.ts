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

/** The path as its suffixes compare: without ".md" and leading "/", lower-cased. */
function barePath(path: string): string {
  return (path.endsWith('.md') ? path.slice(0, -3) : path).replace(/^\/+/, '').toLowerCase();
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

const NONE: readonly Linkable[] = [];

class Lookup {
  private readonly names = new Map<string, Linkable[]>();
  // A path suffix ends with the path's last segment: entries by that segment, lower-cased,
  // built on the first target holding a "/".
  private byLastSegment: Map<string, Array<{ entry: Linkable; bare: string }>> | null = null;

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

  private bySuffix(target: string): Linkable[] {
    if (!this.byLastSegment) {
      this.byLastSegment = new Map();
      for (const entry of this.entries) {
        const bare = barePath(entry.path);
        push(this.byLastSegment, bare.slice(bare.lastIndexOf('/') + 1), { entry, bare });
      }
    }
    const t = target.toLowerCase();
    const candidates = this.byLastSegment.get(t.slice(t.lastIndexOf('/') + 1)) ?? [];
    return candidates.filter((c) => c.bare === t || c.bare.endsWith(`/${t}`)).map((c) => c.entry);
  }

  /** Exact names (case-sensitive) of the target or its last segment; path suffixes in lower case. */
  find(target: string): readonly Linkable[] {
    const slash = target.lastIndexOf('/');
    // Most links are a bare name: their answer is the name's list as it stands.
    if (slash < 0) return this.names.get(target) ?? NONE;
    const last = target.slice(slash + 1);
    const found: Linkable[] = [...(this.names.get(target) ?? [])];
    if (last !== target) for (const e of this.names.get(last) ?? []) if (!found.includes(e)) found.push(e);
    for (const e of this.bySuffix(target)) if (!found.includes(e)) found.push(e);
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
