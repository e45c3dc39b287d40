// The scores of the keyboard overlays: the one fuzzy matcher (commands, quick open, the
// note pickers) and quick open's rank of exact and prefix hits.
import { diff } from './derived';

export interface FuzzyResult {
  match: boolean;
  score: number;
}

/**
 * The scan of `fuzzyScore` over texts already in lower case: the score, or -1 when the
 * query is not all there in order. Each query character is taken at its first place after
 * the previous one, which `indexOf` finds without a step per character of the text.
 */
function matchScore(q: string, t: string): number {
  let score = 0;
  let previous = -2;
  for (let qi = 0; qi < q.length; qi += 1) {
    const i = t.indexOf(q[qi], previous + 1);
    if (i < 0) return -1;
    score += 1;
    if (qi === 0 ? i === 0 : i === previous + 1) score += 2;
    if (i === 0) score += 3;
    else {
      const before = t.charCodeAt(i - 1);
      if (before === 32 || before === 9 || before === 45) score += 3;
    }
    previous = i;
  }
  return score;
}

function scoreLower(q: string, t: string): FuzzyResult {
  const score = matchScore(q, t);
  return score < 0 ? { match: false, score: 0 } : { match: true, score };
}

/**
 * Walks the text once, consuming the query in order. A matched character scores 1, 2 more
 * right after the previous match (or at the text's start), 3 more at the start of a word;
 * a text the query is not in scores 0.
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
  /** No aliases and no blanks around the title: a query the title does not begin with ranks 4. */
  plain: boolean;
  /** The title's letters, digits, blank and hyphen (charMask). */
  mask: number;
}

/**
 * Which of a-z, 0-9, blank and hyphen a lowered text holds, one bit each (other characters
 * none). A title without one of a query's characters does not match it, which one AND says
 * without the scan.
 */
function charMask(text: string): number {
  let mask = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c >= 97 && c <= 122) mask |= 1 << (c - 97);
    else if (c >= 48 && c <= 57) mask |= 1 << (26 + ((c - 48) % 4));
    else if (c === 32) mask |= 1 << 30;
    else if (c === 45) mask |= 1 << 31;
  }
  return mask;
}

// Each entry's title and aliases in lower case, made once per entry object: the vault store
// keeps unchanged entries as the same objects, so typing lowers nothing again.
const lowered = new WeakMap<object, LoweredTexts>();

function loweredTexts(entry: QuickOpenCandidate): LoweredTexts {
  let texts = lowered.get(entry);
  if (!texts || texts.rawTitle !== entry.title || texts.rawAliases !== entry.aliases) {
    const title = entry.title.toLowerCase();
    const trimmed = title.trim();
    texts = { rawTitle: entry.title, rawAliases: entry.aliases, title, trimmed, aliases: entry.aliases.map((alias) => alias.trim().toLowerCase()), plain: entry.aliases.length === 0 && trimmed === title, mask: charMask(title) };
    lowered.set(entry, texts);
  }
  return texts;
}

// The lowered texts of a list's entries in list order, kept per list: a keystroke in quick
// open or a note picker reads them without a lookup per entry.
// A list that differs from the last one made by a few entries (a patch while the user
// types) copies its texts and lowers only those: looking each entry up costs more.
const listTexts = new WeakMap<readonly object[], LoweredTexts[]>();
let lastList: { entries: readonly QuickOpenCandidate[]; texts: readonly LoweredTexts[] } | null = null;

function textsOfList(entries: readonly QuickOpenCandidate[]): LoweredTexts[] {
  let texts = listTexts.get(entries);
  if (!texts || texts.length !== entries.length) {
    const changed = lastList ? diff(lastList.entries, entries) : null;
    if (lastList && changed) {
      texts = lastList.texts.slice();
      for (const i of changed) texts[i] = loweredTexts(entries[i]);
    } else {
      texts = entries.map(loweredTexts);
    }
    listTexts.set(entries, texts);
    lastList = { entries, texts };
  }
  return texts;
}

/**
 * Lowers a list's titles and aliases ahead of its first query: quick open does it once it
 * is open and drawn, so that the first keystroke does not lower the whole vault.
 */
export function prepareQuickOpen(entries: readonly QuickOpenCandidate[]): void {
  textsOfList(entries);
}

/** The newest `limit` entries (ties in list order), picked in one pass instead of a sort of the vault. */
function newestEntries<T extends QuickOpenCandidate>(entries: readonly T[], limit: number): T[] {
  const kept: T[] = [];
  for (const entry of entries) {
    if (entry.isA === 'Config') continue;
    const at = entry.modifiedAt ?? 0;
    if (kept.length === limit && (kept[limit - 1].modifiedAt ?? 0) >= at) continue;
    let place = kept.length;
    while (place > 0 && (kept[place - 1].modifiedAt ?? 0) < at) place -= 1;
    kept.splice(place, 0, entry);
    if (kept.length > limit) kept.pop();
  }
  return kept;
}

/**
 * Quick open's rows: the newest `limit` without a query, else the best `limit` title
 * matches. The note pickers call it with their own limit so both rank alike.
 */
export function quickOpenResults<T extends QuickOpenCandidate>(entries: readonly T[], query: string, limit = QUICK_OPEN_LIMIT): T[] {
  if (limit <= 0) return [];
  const q = query.trim();
  if (q === '') return newestEntries(entries, limit);
  const lower = q.toLowerCase();
  const texts = textsOfList(entries);
  // Every title that begins with the query scores the same: its characters are matched
  // where the query's own are. That score is worked out once, and such a title not scanned.
  const prefixScore = matchScore(lower, lower);
  const needed = charMask(lower);
  // The best `limit` kept in order as they come (rank, then score; ties in list order): no
  // sort of every hit, which for a one-letter query is the whole vault.
  const best: Array<{ entry: T; rank: number; score: number }> = [];
  for (let i = 0; i < entries.length; i += 1) {
    const entry = entries[i];
    if (entry.isA === 'Config') continue;
    let own = texts[i];
    // An entry changed in place (or another one in this place) is lowered again.
    if (own.rawTitle !== entry.title || own.rawAliases !== entry.aliases) own = texts[i] = loweredTexts(entry);
    const last = best.length === limit ? best[limit - 1] : null;
    let rank: number;
    let score: number;
    if (own.title.startsWith(lower)) {
      rank = own.trimmed === lower ? 0 : own.aliases.includes(lower) ? 1 : 2;
      score = prefixScore;
    } else if (own.plain) {
      // Ranked 4 before it is scanned: once the kept rows rank better, it is not scanned.
      if (last && last.rank < 4) continue;
      if ((own.mask & needed) !== needed) continue;
      score = matchScore(lower, own.title);
      if (score < 0) continue;
      rank = 4;
    } else {
      if ((own.mask & needed) !== needed) continue;
      score = matchScore(lower, own.title);
      if (score < 0) continue;
      rank = rankLower(lower, own.trimmed, own.aliases);
    }
    if (last && (last.rank < rank || (last.rank === rank && last.score >= score))) continue;
    let place = best.length;
    while (place > 0 && (best[place - 1].rank > rank || (best[place - 1].rank === rank && best[place - 1].score < score))) place -= 1;
    best.splice(place, 0, { entry, rank, score });
    if (best.length > limit) best.pop();
  }
  return best.map((h) => h.entry);
}
