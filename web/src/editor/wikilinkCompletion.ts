// Candidates of the "[[" and "@" completion menus: built from the vault's entries, ranked
// by how closely the title or an alias matches what was typed, and turned into the target
// a wikilink stores.
import type { VaultEntry } from './normalize';
import { lastPathSegment } from './paths';

export interface LinkCandidate {
  title: string;
  aliases: string[];
  group: string;
  path: string;
  /** Shown instead of the title when two candidates share it. */
  label: string;
}

export const WIKILINK_MIN_QUERY = 2;
export const MENTION_MIN_QUERY = 1;
const MAX_ROWS = 20;

const stem = (filename: string) => filename.replace(/\.md$/i, '');

export function linkCandidates(entries: readonly VaultEntry[]): LinkCandidate[] {
  const seen = new Set<string>();
  const out: LinkCandidate[] = [];
  for (const entry of entries) {
    if (typeof entry.path !== 'string' || entry.path.trim() === '' || seen.has(entry.path)) continue;
    seen.add(entry.path);
    const fileStem = stem(entry.filename || lastPathSegment(entry.path));
    const title = entry.title?.trim() ? entry.title : fileStem;
    const aliases = [...new Set([fileStem, ...entry.aliases])];
    out.push({ title, aliases, group: entry.isA ?? 'Note', path: entry.path, label: title });
  }
  return out;
}

function rank(candidate: LinkCandidate, query: string): number {
  const q = query.trim().toLowerCase();
  const title = candidate.title.trim().toLowerCase();
  const aliases = candidate.aliases.map((a) => a.trim().toLowerCase());
  if (title === q) return 0;
  if (aliases.includes(q)) return 1;
  if (title.startsWith(q)) return 2;
  if (aliases.some((a) => a.startsWith(q))) return 3;
  return 4;
}

function titleOrAliasContains(candidate: LinkCandidate, q: string): boolean {
  return candidate.title.toLowerCase().includes(q) || candidate.aliases.some((a) => a.toLowerCase().includes(q));
}

function rankAndLabel(matches: LinkCandidate[], query: string): LinkCandidate[] {
  const ranked = matches
    .map((candidate, index) => ({ candidate, index, rank: rank(candidate, query) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .slice(0, MAX_ROWS)
    .map((r) => r.candidate);
  const seen = new Set<string>();
  const unique = ranked.filter((c) => (seen.has(c.path) ? false : (seen.add(c.path), true)));
  const counts = new Map<string, number>();
  for (const c of unique) counts.set(c.title, (counts.get(c.title) ?? 0) + 1);
  return unique.map((c) => {
    if ((counts.get(c.title) ?? 0) < 2) return c;
    const parts = c.path.replace(/\\/g, '/').split('/').filter(Boolean);
    const folder = parts.length >= 2 ? parts[parts.length - 2] : '';
    return { ...c, label: `${c.title} (${folder})` };
  });
}

/** Rows of the "[[" menu for a query; none below two characters. */
export function wikilinkSuggestions(candidates: readonly LinkCandidate[], query: string): LinkCandidate[] {
  if (query.length < WIKILINK_MIN_QUERY) return [];
  const q = query.toLowerCase();
  return rankAndLabel(candidates.filter((c) => titleOrAliasContains(c, q)), query);
}

/** Rows of the "@" menu: people only. */
export function mentionSuggestions(candidates: readonly LinkCandidate[], query: string): LinkCandidate[] {
  if (query.length < MENTION_MIN_QUERY) return [];
  const q = query.toLowerCase();
  return rankAndLabel(candidates.filter((c) => c.group === 'Person' && titleOrAliasContains(c, q)), query);
}

/** What a chosen note's wikilink stores: its vault-relative path without ".md". */
export function wikilinkTargetFor(path: string, vaultPath: string | null | undefined): string {
  const normalized = path.replace(/\\/g, '/');
  const root = (vaultPath ?? '').replace(/\\/g, '/').replace(/\/+$/, '');
  if (root !== '' && normalized.startsWith(`${root}/`)) return stem(normalized.slice(root.length + 1));
  return stem(lastPathSegment(normalized));
}
