// The scores of the keyboard overlays: the one fuzzy matcher (commands, quick open, the
// note pickers) and quick open's rank of exact and prefix hits.

export interface FuzzyResult {
  match: boolean;
  score: number;
}

/** The scan of `fuzzyScore` over texts already in lower case. */
function scoreLower(q: string, t: string): FuzzyResult {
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

/**
 * Walks the text once, consuming the query in order. A matched character scores 1, 2 more
 * right after the previous match (or at the text's start), 3 more at the start of a word.
 */
export function fuzzyScore(query: string, text: string): FuzzyResult {
  return scoreLower(query.toLowerCase(), text.toLowerCase());
}

/** 0 exact title, 1 exact alias, 2 title prefix, 3 alias prefix, 4 anything else. */
export function quickOpenRank(query: string, title: string, aliases: readonly string[] = []): number {
  return rankLower(query.trim().toLowerCase(), title.trim().toLowerCase(), aliases.map((alias) => alias.trim().toLowerCase()));
}

function rankLower(q: string, t: string, a: readonly string[]): number {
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

interface LoweredTexts {
  rawTitle: string;
  rawAliases: readonly string[];
  title: string;
  trimmed: string;
  aliases: string[];
}

// Each entry's title and aliases in lower case, made once per entry object: the vault store
// keeps unchanged entries as the same objects, so typing lowers nothing again.
const lowered = new WeakMap<object, LoweredTexts>();

function loweredTexts(entry: QuickOpenCandidate): LoweredTexts {
  let texts = lowered.get(entry);
  if (!texts || texts.rawTitle !== entry.title || texts.rawAliases !== entry.aliases) {
    const title = entry.title.toLowerCase();
    texts = { rawTitle: entry.title, rawAliases: entry.aliases, title, trimmed: title.trim(), aliases: entry.aliases.map((alias) => alias.trim().toLowerCase()) };
    lowered.set(entry, texts);
  }
  return texts;
}

/**
 * Quick open's rows: the newest `limit` without a query, else the best `limit` title
 * matches. The note pickers call it with their own limit so both rank alike.
 */
export function quickOpenResults<T extends QuickOpenCandidate>(entries: readonly T[], query: string, limit = QUICK_OPEN_LIMIT): T[] {
  const offered = entries.filter((e) => e.isA !== 'Config');
  const q = query.trim();
  if (q === '') return [...offered].sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0)).slice(0, limit);
  const lower = q.toLowerCase();
  // The best 20 kept in order as they come (rank, then score; ties in list order): no sort
  // of every hit, which for a one-letter query is the whole vault.
  const best: Array<{ entry: T; rank: number; score: number }> = [];
  const worse = (a: { rank: number; score: number }, b: { rank: number; score: number }) => a.rank > b.rank || (a.rank === b.rank && a.score < b.score);
  for (const entry of offered) {
    const texts = loweredTexts(entry);
    const { match, score } = scoreLower(lower, texts.title);
    if (!match) continue;
    const hit = { entry, rank: rankLower(lower, texts.trimmed, texts.aliases), score };
    if (best.length === limit && !worse(best[best.length - 1], hit)) continue;
    let at = best.length;
    while (at > 0 && worse(best[at - 1], hit)) at -= 1;
    best.splice(at, 0, hit);
    if (best.length > limit) best.pop();
  }
  return best.map((h) => h.entry);
}
