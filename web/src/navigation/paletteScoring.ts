// The scores of the keyboard overlays: the one fuzzy matcher (commands, quick open, the
// note pickers) and quick open's rank of exact and prefix hits.

export interface FuzzyResult {
  match: boolean;
  score: number;
}

/**
 * Walks the text once, consuming the query in order. A matched character scores 1, 2 more
 * right after the previous match (or at the text's start), 3 more at the start of a word.
 */
export function fuzzyScore(query: string, text: string): FuzzyResult {
  const q = query.toLowerCase();
  const t = text.toLowerCase();
  let qi = 0;
  let score = 0;
  let previous = -2;
  for (let i = 0; i < t.length && qi < q.length; i += 1) {
    if (t[i] !== q[qi]) continue;
    score += 1;
    if (qi === 0 ? i === 0 : i === previous + 1) score += 2;
    if (i === 0 || t[i - 1] === ' ' || t[i - 1] === '\t' || t[i - 1] === '-') score += 3;
    previous = i;
    qi += 1;
  }
  return { match: qi === q.length, score };
}

/** 0 exact title, 1 exact alias, 2 title prefix, 3 alias prefix, 4 anything else. */
export function quickOpenRank(query: string, title: string, aliases: readonly string[] = []): number {
  const q = query.trim().toLowerCase();
  const t = title.trim().toLowerCase();
  const a = aliases.map((alias) => alias.trim().toLowerCase());
  if (t === q) return 0;
  if (a.includes(q)) return 1;
  if (t.startsWith(q)) return 2;
  if (a.some((alias) => alias.startsWith(q))) return 3;
  return 4;
}

interface Rankable {
  label: string;
  keywords: readonly string[];
  group: string;
  enabled: boolean;
}

/**
 * The palette's list for a query: enabled commands, scored on their label, else a keyword
 * (one less), else their group (two less); best first, ties in catalogue order, then
 * grouped in the order the groups first occur. An empty query keeps the fixed group order.
 */
export function rankCommands<T extends Rankable>(commands: readonly T[], query: string, groupOrder: readonly string[]): Array<{ group: string; items: T[] }> {
  const enabled = commands.filter((c) => c.enabled);
  let ordered: T[];
  if (query.trim() === '') {
    ordered = groupOrder.flatMap((g) => enabled.filter((c) => c.group === g));
  } else {
    const scored: Array<{ command: T; score: number; index: number }> = [];
    enabled.forEach((command, index) => {
      const byLabel = fuzzyScore(query, command.label);
      if (byLabel.match) return void scored.push({ command, score: byLabel.score, index });
      for (const keyword of command.keywords) {
        const byKeyword = fuzzyScore(query, keyword);
        if (byKeyword.match) return void scored.push({ command, score: byKeyword.score - 1, index });
      }
      const byGroup = fuzzyScore(query, command.group);
      if (byGroup.match) scored.push({ command, score: byGroup.score - 2, index });
    });
    scored.sort((a, b) => b.score - a.score || a.index - b.index);
    ordered = scored.map((s) => s.command);
  }
  const groups: Array<{ group: string; items: T[] }> = [];
  for (const command of ordered) {
    let group = groups.find((g) => g.group === command.group);
    if (!group) groups.push((group = { group: command.group, items: [] }));
    group.items.push(command);
  }
  return groups;
}

interface QuickOpenCandidate {
  title: string;
  aliases: readonly string[];
  isA: string | null;
  modifiedAt: number | null;
}

export const QUICK_OPEN_LIMIT = 20;

/** Quick open's rows: the newest 20 without a query, else the best 20 title matches. */
export function quickOpenResults<T extends QuickOpenCandidate>(entries: readonly T[], query: string): T[] {
  const offered = entries.filter((e) => e.isA !== 'Config');
  const q = query.trim();
  if (q === '') return [...offered].sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0)).slice(0, QUICK_OPEN_LIMIT);
  const hits: Array<{ entry: T; rank: number; score: number }> = [];
  for (const entry of offered) {
    const { match, score } = fuzzyScore(q, entry.title);
    if (match) hits.push({ entry, rank: quickOpenRank(q, entry.title, entry.aliases), score });
  }
  hits.sort((a, b) => a.rank - b.rank || b.score - a.score);
  return hits.slice(0, QUICK_OPEN_LIMIT).map((h) => h.entry);
}
