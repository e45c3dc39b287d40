// Who points at a note: the notes whose relationships name it ("referenced by", with the
// key) and the notes whose body links to it (backlinks). Built once per entries list and
// asked note by note, so a section never scans the vault.
import type { VaultEntry } from '../editor/normalize';
import { wikilinkTarget } from './links';

export interface ReferencedByItem {
  entry: VaultEntry;
  viaKey: string;
}

export interface BacklinkItem {
  entry: VaultEntry;
  context: string;
}

type Linkable = Pick<VaultEntry, 'path' | 'filename' | 'title' | 'aliases' | 'relationships' | 'outgoingLinks'>;

/**
 * The index answers with places in the list, not entry objects: an index is carried only to
 * a list whose entries stand in the same places with the same paths and links, and a reader
 * takes the entries of the list it looks in, so it shows that list's titles, types and
 * archived marks.
 */
export interface BacklinkIndex {
  /** The notes whose relationships name this note: once per key, never by "Type", in list order. */
  referencedBy(note: Linkable): Array<{ source: number; viaKey: string }>;
  /** The notes whose body links to this note, in list order. */
  backlinks(note: Linkable): number[];
}

function stemOf(entry: Linkable): string {
  const name = entry.filename || entry.path.slice(entry.path.lastIndexOf('/') + 1);
  return name.endsWith('.md') ? name.slice(0, -3) : name;
}

/** The path as its suffixes compare: without ".md" and leading "/", lower-cased. */
function barePath(path: string): string {
  return (path.endsWith('.md') ? path.slice(0, -3) : path).replace(/^\/+/, '').toLowerCase();
}

/**
 * The links of the vault filed by their target as written. A target reaches a note by one
 * of the note's names (file name without ".md", title, aliases; exact, case-sensitive); a
 * target holding a "/" also by its last segment as a name, or lower-cased as a suffix of
 * the note's path. Filing the targets rather than every note's names keeps the build to
 * the links the vault holds, and the target texts are the entries' own, hashed once.
 */
class TargetIndex {
  // Most targets are reached from one source: their item stands alone, a list only from the
  // second on, which spares the build one array per link target.
  private readonly byTarget = new Map<string, number | number[]>();
  // The links whose target holds a "/", by the lower-cased last segment, which every way
  // such a target reaches a note shares: one record per link, and the comparisons made only
  // for the few records a lookup meets.
  private readonly bySegment = new Map<string, Array<{ target: string; item: number }>>();

  add(target: string, item: number): void {
    const slash = target.lastIndexOf('/');
    if (slash >= 0) {
      const segment = target.slice(slash + 1).toLowerCase();
      const records = this.bySegment.get(segment);
      if (records) records.push({ target, item });
      else this.bySegment.set(segment, [{ target, item }]);
      return;
    }
    const held = this.byTarget.get(target);
    if (held === undefined) this.byTarget.set(target, item);
    // A source is read in one go, so a repeat of it is the last item filed.
    else if (typeof held !== 'number') {
      if (held[held.length - 1] !== item) held.push(item);
    } else if (held !== item) {
      this.byTarget.set(target, [held, item]);
    }
  }

  /** Every item filed under a target that reaches the note (repeats included). */
  collect(note: Linkable): number[] {
    const found: number[] = [];
    const names = [stemOf(note), note.title, ...note.aliases];
    for (let i = 0; i < names.length; i += 1) {
      const name = names[i];
      if (names.indexOf(name) < i) continue;
      const held = this.byTarget.get(name);
      if (held === undefined) continue;
      if (typeof held === 'number') found.push(held);
      else for (const item of held) found.push(item);
    }
    if (this.bySegment.size === 0) return found;
    // A path target reaches the note when it is one of its names, its last segment is one,
    // or, lower-cased, it is a suffix of the note's path.
    const bare = barePath(note.path);
    const keys = new Set([bare.slice(bare.lastIndexOf('/') + 1)]);
    for (const name of names) keys.add(name.slice(name.lastIndexOf('/') + 1).toLowerCase());
    for (const key of keys) {
      for (const { target, item } of this.bySegment.get(key) ?? []) {
        const lower = target.toLowerCase();
        if (names.includes(target) || names.includes(target.slice(target.lastIndexOf('/') + 1)) || bare === lower || bare.endsWith(`/${lower}`)) found.push(item);
      }
    }
    return found;
  }
}

// A relationship item is one number: the source's place in the list and the key's place
// among the source's keys, so both indexes file plain numbers and the build makes no object
// per link. The key itself is read back from the source when a lookup lists it.
const KEY_PLACES = 2 ** 20;

export function buildBacklinkIndex(entries: readonly Linkable[]): BacklinkIndex {
  const links = new TargetIndex();
  const refs = new TargetIndex();
  for (let source = 0; source < entries.length; source += 1) {
    const entry = entries[source];
    const relationships = entry.relationships;
    let order = 0;
    for (const key in relationships) {
      if (key !== 'Type' && order < KEY_PLACES) for (const ref of relationships[key]) refs.add(wikilinkTarget(ref), source * KEY_PLACES + order);
      order += 1;
    }
    const outgoing = entry.outgoingLinks;
    for (let i = 0; i < outgoing.length; i += 1) links.add(outgoing[i], source);
  }
  return {
    referencedBy(note) {
      const items = refs.collect(note).sort((a, b) => a - b);
      const out: Array<{ source: number; viaKey: string }> = [];
      for (let i = 0; i < items.length; i += 1) {
        if (i > 0 && items[i] === items[i - 1]) continue;
        const source = Math.floor(items[i] / KEY_PLACES);
        if (entries[source].path !== note.path) out.push({ source, viaKey: Object.keys(entries[source].relationships)[items[i] % KEY_PLACES] });
      }
      return out;
    },
    backlinks(note) {
      const sources = links.collect(note).sort((a, b) => a - b);
      const out: number[] = [];
      for (let i = 0; i < sources.length; i += 1) {
        if (i > 0 && sources[i] === sources[i - 1]) continue;
        if (entries[sources[i]].path !== note.path) out.push(sources[i]);
      }
      return out;
    },
  };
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
export function referencedByFor(note: Linkable | null | undefined, entries: readonly VaultEntry[]): ReferencedByItem[] {
  if (!note) return [];
  return backlinkIndexFor(entries).referencedBy(note).map((item) => ({ entry: entries[item.source], viaKey: item.viaKey }));
}

/** The notes whose body links to this note, without those already in its referenced-by list. */
export function backlinksFor(note: Linkable | null | undefined, entries: readonly VaultEntry[], referencedBy: readonly ReferencedByItem[]): BacklinkItem[] {
  if (!note) return [];
  const referencing = new Set(referencedBy.map((item) => item.entry.path));
  const out: BacklinkItem[] = [];
  for (const source of backlinkIndexFor(entries).backlinks(note)) {
    const entry = entries[source];
    if (!referencing.has(entry.path)) out.push({ entry, context: '' });
  }
  return out;
}
