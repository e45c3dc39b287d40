// Find and replace over the raw note text: the matching rules, the status and the
// replacements, pure so that they run on a whole note without an editor.

export interface FindOptions {
  caseSensitive: boolean;
  regex: boolean;
}

export interface FindMatch {
  from: number;
  to: number;
  text: string;
}

export type FindError = 'invalidRegex' | 'regexMustMatchText';

export interface FindResult {
  matches: FindMatch[];
  error: FindError | null;
}

const SPECIAL = /[.*+?^${}()|[\]\\/-]/g;

function patternOf(query: string, options: FindOptions): RegExp | null {
  const source = options.regex ? query : query.replace(SPECIAL, '\\$&');
  try {
    return new RegExp(source, options.caseSensitive ? 'g' : 'gi');
  } catch {
    return null;
  }
}

/** Every non-overlapping match of the query in the text, or why there are none. */
export function findMatches(text: string, query: string, options: FindOptions): FindResult {
  if (!query) return { matches: [], error: null };
  const pattern = patternOf(query, options);
  if (!pattern) return { matches: [], error: 'invalidRegex' };
  // A pattern that can match nothing would "find" every position of the note.
  if (options.regex && new RegExp(pattern.source, pattern.flags.replace('g', '')).test('')) {
    return { matches: [], error: 'regexMustMatchText' };
  }
  const matches: FindMatch[] = [];
  for (const m of text.matchAll(pattern)) {
    if (m[0] === '') return { matches: [], error: 'regexMustMatchText' };
    matches.push({ from: m.index, to: m.index + m[0].length, text: m[0] });
  }
  return { matches, error: null };
}

/** A replacement template filled in as String.prototype.replace does ($$, $&, $`, $', $n, $<name>). */
function expand(template: string, m: RegExpExecArray, text: string): string {
  const groups = m.length - 1;
  return template.replace(/\$(\$|&|`|'|\d{1,2}|<([^>]*)>)/g, (token, what: string, name: string | undefined) => {
    if (what === '$') return '$';
    if (what === '&') return m[0];
    if (what === '`') return text.slice(0, m.index);
    if (what === "'") return text.slice(m.index + m[0].length);
    if (name !== undefined) return m.groups ? (m.groups[name] ?? '') : token;
    let n = Number(what);
    if (what.length === 2 && n > groups) n = Number(what[0]);
    if (n < 1 || n > groups) return token;
    const rest = what.length === 2 && Number(what) > groups ? what[1] : '';
    return (m[n] ?? '') + rest;
  });
}

/**
 * The text that replaces one match: as typed, or in regex mode with the match's groups
 * filled in, the pattern read in the context of the whole text.
 */
export function replacementFor(text: string, match: FindMatch, query: string, replacement: string, options: FindOptions): string {
  if (!options.regex) return replacement;
  const pattern = patternOf(query, options);
  if (!pattern) return replacement;
  const sticky = new RegExp(pattern.source, pattern.flags.replace('g', '') + 'y');
  sticky.lastIndex = match.from;
  const m = sticky.exec(text);
  return m ? expand(replacement, m, text) : replacement;
}

/** The changes that replace every listed match in one edit. */
export function replaceAllChanges(text: string, matches: readonly FindMatch[], query: string, replacement: string, options: FindOptions): Array<{ from: number; to: number; insert: string }> {
  if (!options.regex) return matches.map((m) => ({ from: m.from, to: m.to, insert: replacement }));
  const pattern = patternOf(query, options);
  if (!pattern) return [];
  const changes: Array<{ from: number; to: number; insert: string }> = [];
  for (const m of text.matchAll(pattern)) {
    changes.push({ from: m.index, to: m.index + m[0].length, insert: expand(replacement, m as RegExpExecArray, text) });
  }
  return changes;
}
