// The neighbourhood of one note: its instances, its outgoing relationships, the notes that
// point back at it, and its backlinks, as labelled groups.
import type { VaultEntry } from '../editor/normalize';
import { resolveWikilinkTarget, wikilinkTargetText } from '../vault/wikilinks';
import { localeCompare } from './sorting';
import type { RelationshipGroup } from './types';

/** A frontmatter key as people read it ("belongs_to" reads "belongs to"). */
export function keyDisplayLabel(key: string): string {
  return key.replace(/^_+/, '').replace(/[_\s]+/g, ' ').trim();
}

/** Whether a link value points to the entity. */
export function linkPointsTo(link: string, entity: VaultEntry): boolean {
  const target = wikilinkTargetText(link);
  if (target === '') return false;
  if (target.includes('/')) {
    const wanted = target.toLowerCase().replace(/^\/+/, '').replace(/\.md$/, '');
    return entity.path.replace(/\\/g, '/').toLowerCase().endsWith(`/${wanted}.md`);
  }
  return resolveWikilinkTarget([entity], target) === entity;
}

const recency = (e: VaultEntry) => e.modifiedAt ?? e.createdAt ?? 0;

function finishGroup(label: string, list: readonly VaultEntry[], entity: VaultEntry): RelationshipGroup | null {
  const seen = new Set<string>([entity.path]);
  const entries: VaultEntry[] = [];
  for (const e of list) {
    if (seen.has(e.path)) continue;
    seen.add(e.path);
    entries.push(e);
  }
  entries.sort((a, b) => recency(b) - recency(a));
  return entries.length > 0 ? { label, entries } : null;
}

function backlinkNames(entity: VaultEntry): Set<string> {
  const names = new Set<string>([entity.title, ...entity.aliases]);
  const path = entity.path.replace(/\\/g, '/');
  const file = entity.filename || path.slice(path.lastIndexOf('/') + 1);
  names.add(file.replace(/\.md$/, ''));
  const velto = path.search(/(^|\/)Velto\//);
  const tail = velto >= 0 ? path.slice(path.indexOf('Velto/', velto) + 'Velto/'.length) : path;
  names.add(tail.replace(/\.md$/, ''));
  names.delete('');
  return names;
}

export function buildRelationshipGroups(entity: VaultEntry, entries: readonly VaultEntry[]): RelationshipGroup[] {
  const groups: RelationshipGroup[] = [];
  const push = (group: RelationshipGroup | null) => {
    if (group) groups.push(group);
  };
  if (entity.isA === 'Type') push(finishGroup('Instances', entries.filter((e) => e.isA === entity.title), entity));

  const keys = Object.keys(entity.relationships).filter((k) => k.toLowerCase() !== 'type').sort(localeCompare);
  for (const key of keys) {
    const targets = entity.relationships[key].map((link) => resolveWikilinkTarget(entries, link)).filter((e): e is VaultEntry => e !== undefined);
    push(finishGroup(key, targets, entity));
  }

  const inverse = new Map<string, VaultEntry[]>();
  const add = (label: string, e: VaultEntry) => {
    const list = inverse.get(label);
    if (list) list.push(e);
    else inverse.set(label, [e]);
  };
  for (const other of entries) {
    if (other.path === entity.path) continue;
    const isEvent = other.isA === 'Event';
    const children = isEvent ? 'Events' : 'Children';
    const referenced = isEvent ? 'Events' : 'Referenced by';
    if (other.belongsTo.some((l) => linkPointsTo(l, entity))) add(children, other);
    if (other.relatedTo.some((l) => linkPointsTo(l, entity))) add(referenced, other);
    for (const [key, links] of Object.entries(other.relationships)) {
      if (key === 'Type' || !links.some((l) => linkPointsTo(l, entity))) continue;
      const label = keyDisplayLabel(key);
      const lower = label.toLowerCase();
      if (lower === 'belongs to') add(children, other);
      else if (lower === 'related to') add(referenced, other);
      else add(`← ${label}`, other);
    }
  }
  const FIRST = ['Children', 'Events', 'Referenced by'];
  for (const label of FIRST) push(finishGroup(label, inverse.get(label) ?? [], entity));
  const others = [...inverse.keys()].filter((l) => !FIRST.includes(l)).sort(localeCompare);
  for (const label of others) push(finishGroup(label, inverse.get(label) ?? [], entity));

  const names = backlinkNames(entity);
  const backlinks = entries.filter((other) => other.path !== entity.path && other.outgoingLinks.some((link) => {
    if (names.has(link)) return true;
    const last = link.slice(link.lastIndexOf('/') + 1);
    return names.has(last);
  }));
  push(finishGroup('Backlinks', backlinks, entity));
  return groups;
}
