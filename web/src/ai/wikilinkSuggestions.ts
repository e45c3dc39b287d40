// "[[" completion in the AI composer: which notes match the text typed after "[[", and the
// text model the composer edits (chips count as their "[[target]]" text).
import type { VaultEntry } from '../editor/normalize';

export interface SuggestionCandidate {
  title: string;
  label: string;
  group: string;
  path: string;
  target: string;
  entry: VaultEntry;
  haystack: string;
}

const SUGGESTION_LIMIT = 10;

function parentFolder(path: string): string {
  const parts = path.split('/');
  return parts.length >= 2 ? parts[parts.length - 2] : '';
}

export const noteStem = (entry: Pick<VaultEntry, 'filename' | 'path'>) =>
  (entry.filename || entry.path.slice(entry.path.lastIndexOf('/') + 1)).replace(/\.md$/i, '');

const candidateCache = new WeakMap<readonly VaultEntry[], { all: SuggestionCandidate[]; byTitle: SuggestionCandidate[] }>();

/** Every note that can be named, built once per entries array. */
export function suggestionCandidates(entries: readonly VaultEntry[]) {
  let cached = candidateCache.get(entries);
  if (cached) return cached;
  const live = entries.filter((e) => !e.archived);
  const titleCount = new Map<string, number>();
  for (const e of live) titleCount.set(e.title, (titleCount.get(e.title) ?? 0) + 1);
  const all = live.map((entry) => {
    const group = entry.isA ?? 'Note';
    const label = (titleCount.get(entry.title) ?? 0) > 1 ? `${entry.title} (${parentFolder(entry.path)})` : entry.title;
    return {
      title: entry.title, label, group, path: entry.path, target: noteStem(entry), entry,
      haystack: [entry.title, ...entry.aliases, group, entry.path].join('\n').toLowerCase(),
    };
  });
  const byTitle = [...all].sort((a, b) => a.title.localeCompare(b.title));
  cached = { all, byTitle };
  candidateCache.set(entries, cached);
  return cached;
}

export function wikilinkSuggestions(entries: readonly VaultEntry[], query: string): SuggestionCandidate[] {
  const { all, byTitle } = suggestionCandidates(entries);
  const q = query.trim().toLowerCase();
  if (q === '') return byTitle.slice(0, SUGGESTION_LIMIT);
  const found: SuggestionCandidate[] = [];
  for (const candidate of all) {
    if (candidate.haystack.includes(q)) {
      found.push(candidate);
      if (found.length === SUGGESTION_LIMIT) break;
    }
  }
  return found;
}

/** The text typed after an open "[[" that has not been closed, before the caret. */
export function openWikilinkQuery(text: string, caret: number): { start: number; query: string } | null {
  const before = text.slice(0, caret);
  const start = before.lastIndexOf('[[');
  if (start < 0) return null;
  const query = before.slice(start + 2);
  if (query.includes(']]') || query.includes('\n')) return null;
  return { start, query };
}

/** One piece of composer text: plain text, or a wikilink that names a note. */
export type ComposerPiece = { kind: 'text'; text: string } | { kind: 'chip'; target: string; entry: VaultEntry };

const LINK = /\[\[([^[\]\n]+)\]\]/g;

export function composerPieces(text: string, resolve: (target: string) => VaultEntry | undefined): ComposerPiece[] {
  const pieces: ComposerPiece[] = [];
  let last = 0;
  for (const match of text.matchAll(LINK)) {
    const entry = resolve(match[1]);
    if (!entry) continue;
    if (match.index > last) pieces.push({ kind: 'text', text: text.slice(last, match.index) });
    pieces.push({ kind: 'chip', target: match[1], entry });
    last = match.index + match[0].length;
  }
  if (last < text.length) pieces.push({ kind: 'text', text: text.slice(last) });
  return pieces;
}

/** Paths of dropped files as prompt text: file addresses decoded, spaced paths quoted. */
export function droppedPathsText(paths: readonly string[]): string {
  return paths
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map((p) => {
      if (!/^file:\/\//i.test(p)) return p;
      try {
        const url = new URL(p);
        let path = decodeURIComponent(url.pathname);
        if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
        return url.host ? `//${url.host}${path}` : path;
      } catch {
        return p;
      }
    })
    .map((p) => (/\s/.test(p) ? JSON.stringify(p) : p))
    .join(' ');
}

/** The lines of a dropped URI list, comment lines left out. */
export function uriListPaths(list: string): string[] {
  return list.split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '' && !l.startsWith('#'));
}
