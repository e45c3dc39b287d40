// Saved-view filters: a group of conditions evaluated against one entry, with relative
// dates ("3 days ago") and wikilink values. Compiled once per group; per-entry results are
// cached by entry object, so a patched entry is the only one evaluated again.
import { addDays, addMonths, addWeeks, addYears, isValid, parse, startOfDay } from 'date-fns';
import type { VaultEntry } from '../editor/normalize';

export type FilterOp =
  | 'equals' | 'not_equals' | 'contains' | 'not_contains' | 'any_of' | 'none_of'
  | 'is_empty' | 'is_not_empty' | 'before' | 'after';

export interface FilterCondition {
  field: string;
  op: FilterOp;
  value?: unknown;
  regex?: boolean;
}

export type FilterGroup = { all: FilterNode[] } | { any: FilterNode[] };
export type FilterNode = FilterGroup | FilterCondition;

export const REGEX_OPS: ReadonlySet<string> = new Set(['equals', 'not_equals', 'contains', 'not_contains']);

export function isFilterGroup(node: unknown): node is FilterGroup {
  return !!node && typeof node === 'object' && ('all' in node || 'any' in node);
}

// ---- dates ------------------------------------------------------------------------------

const COUNT_WORDS: Readonly<Record<string, number>> = {
  a: 1, an: 1, one: 1, two: 2, three: 3, four: 4, five: 5, six: 6, seven: 7, eight: 8, nine: 9, ten: 10, eleven: 11, twelve: 12,
};
const STEPS: Readonly<Record<string, (date: Date, n: number) => Date>> = { day: addDays, week: addWeeks, month: addMonths, year: addYears };

function countOf(word: string): number | null {
  if (/^\d+$/.test(word)) return Number(word);
  return COUNT_WORDS[word] ?? null;
}

function unitOf(word: string): ((date: Date, n: number) => Date) | null {
  return STEPS[word.endsWith('s') ? word.slice(0, -1) : word] ?? null;
}

/** A date text as a local time: today/yesterday/tomorrow, "in 2 weeks", "3 days ago", YYYY-MM-DD or any date the parser reads. */
export function parseFilterDate(text: unknown, now: Date = new Date()): Date | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const today = startOfDay(now);
  const lower = trimmed.toLowerCase();
  if (lower === 'today') return today;
  if (lower === 'yesterday') return addDays(today, -1);
  if (lower === 'tomorrow') return addDays(today, 1);
  const words = lower.split(/\s+/);
  if (words.length === 3) {
    if (words[0] === 'in') {
      const n = countOf(words[1]);
      const step = unitOf(words[2]);
      if (n !== null && step) return step(today, n);
    }
    if (words[2] === 'ago') {
      const n = countOf(words[0]);
      const step = unitOf(words[1]);
      if (n !== null && step) return step(today, -n);
    }
  }
  if (/^\d{4}-\d{2}-\d{2}$/.test(trimmed)) {
    // date-fns refuses impossible days (the 31st of February) where Date would roll over.
    const day = parse(trimmed, 'yyyy-MM-dd', today);
    return isValid(day) ? day : null;
  }
  const parsed = new Date(trimmed);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

// ---- links ------------------------------------------------------------------------------

interface LinkParts { text: string; target: string; alias: string }

function linkParts(link: string): LinkParts {
  const text = link.trim();
  let inner = text;
  if (inner.startsWith('[[') && inner.endsWith(']]')) inner = inner.slice(2, -2);
  const bar = inner.indexOf('|');
  return { text, target: (bar >= 0 ? inner.slice(0, bar) : inner).trim(), alias: bar >= 0 ? inner.slice(bar + 1).trim() : '' };
}

function sameLink(a: LinkParts, b: LinkParts): boolean {
  const at = a.target.toLowerCase();
  const bt = b.target.toLowerCase();
  const aa = a.alias.toLowerCase();
  const ba = b.alias.toLowerCase();
  return at === bt || (aa !== '' && aa === bt) || (ba !== '' && at === ba);
}

// ---- fields -----------------------------------------------------------------------------

type FieldValue = { list: string[] } | { scalar: unknown };

function findKey<T>(record: Record<string, T>, field: string): T | undefined {
  if (field in record) return record[field];
  const lower = field.toLowerCase();
  for (const key of Object.keys(record)) if (key.toLowerCase() === lower) return record[key];
  return undefined;
}

function resolveField(entry: VaultEntry, field: string): FieldValue {
  switch (field.toLowerCase()) {
    case 'type': case 'isa': return { scalar: entry.isA };
    case 'status': return { scalar: entry.status };
    case 'title': return { scalar: entry.title };
    case 'filename': return { scalar: entry.filename };
    case 'archived': return { scalar: entry.archived };
    case 'favorite': return { scalar: entry.favorite };
    case 'body': return { scalar: entry.snippet };
  }
  const links = findKey(entry.relationships, field);
  if (links !== undefined) return { list: links };
  const property = findKey(entry.properties, field);
  return { scalar: property === undefined ? null : property };
}

const valueText = (value: unknown): string => (value === null || value === undefined ? '' : Array.isArray(value) ? value.join(',') : String(value));

// ---- compiling --------------------------------------------------------------------------

type Test = (entry: VaultEntry, now: Date) => boolean;

function compileCondition(condition: FilterCondition): Test {
  const op = condition.op;
  const field = String(condition.field ?? '');
  if (op === 'is_empty' || op === 'is_not_empty') {
    const wantEmpty = op === 'is_empty';
    return (entry) => {
      const v = resolveField(entry, field);
      const empty = 'list' in v ? v.list.length === 0 : v.scalar === null || v.scalar === '' || v.scalar === false;
      return empty === wantEmpty;
    };
  }
  const text = valueText(condition.value);
  let regex: RegExp | null = null;
  if (condition.regex === true && REGEX_OPS.has(op)) {
    try {
      regex = new RegExp(text, 'i');
    } catch {
      return () => false;
    }
  }
  if (op === 'before' || op === 'after') {
    return (entry, now) => {
      const v = resolveField(entry, field);
      if (!('scalar' in v)) return false;
      const fieldTime = typeof v.scalar === 'number' ? v.scalar * 1000 : parseFilterDate(valueText(v.scalar), now)?.getTime();
      const valueTime = parseFilterDate(text, now)?.getTime();
      if (fieldTime === undefined || valueTime === undefined || Number.isNaN(fieldTime)) return false;
      return op === 'before' ? fieldTime < valueTime : fieldTime > valueTime;
    };
  }
  const lower = text.toLowerCase();
  const listValues = Array.isArray(condition.value) ? condition.value.map(valueText) : null;
  const valueLink = linkParts(text);
  const bracketed = text.trim().startsWith('[[');

  const listTest = (links: string[]): boolean => {
    if (regex) {
      const re = regex;
      const hit = links.some((link) => {
        const parts = linkParts(link);
        return re.test(parts.text) || re.test(parts.target) || (parts.alias !== '' && re.test(parts.alias));
      });
      return op === 'contains' || op === 'equals' ? hit : !hit;
    }
    if (op === 'contains' || op === 'not_contains') {
      const target = valueLink.target.toLowerCase();
      const hit = links.some((link) => (bracketed ? sameLink(linkParts(link), valueLink) : linkParts(link).target.toLowerCase().includes(target)));
      return op === 'contains' ? hit : !hit;
    }
    if (op === 'any_of' || op === 'none_of') {
      if (!listValues) return false;
      const wanted = listValues.map(linkParts);
      const hit = links.some((link) => wanted.some((w) => sameLink(linkParts(link), w)));
      return op === 'any_of' ? hit : !hit;
    }
    return false;
  };

  const scalarTest = (scalar: unknown): boolean => {
    const fieldText = valueText(scalar);
    if (regex) {
      const hit = regex.test(fieldText);
      return op === 'equals' || op === 'contains' ? hit : !hit;
    }
    const f = fieldText.toLowerCase();
    switch (op) {
      case 'equals': return f === lower;
      case 'not_equals': return f !== lower;
      case 'contains': return f.includes(lower);
      case 'not_contains': return !f.includes(lower);
      case 'any_of': case 'none_of': {
        if (!listValues) return false;
        const hit = listValues.some((v) => v.toLowerCase() === f);
        return op === 'any_of' ? hit : !hit;
      }
      default: return false;
    }
  };
  return (entry) => {
    const v = resolveField(entry, field);
    return 'list' in v ? listTest(v.list) : scalarTest(v.scalar);
  };
}

function compileGroup(group: unknown): Test {
  if (!group || typeof group !== 'object') return () => true;
  const g = group as Record<string, unknown>;
  const mode = Array.isArray(g.all) ? 'all' : Array.isArray(g.any) ? 'any' : null;
  if (!mode) return () => true;
  const nodes = (g[mode] as unknown[]).map((node) => (isFilterGroup(node) ? compileGroup(node) : compileCondition(node as FilterCondition)));
  return mode === 'all'
    ? (entry, now) => nodes.every((test) => test(entry, now))
    : (entry, now) => nodes.some((test) => test(entry, now));
}

const compiled = new WeakMap<object, Test>();

function testFor(group: unknown): Test {
  if (!group || typeof group !== 'object') return () => true;
  let test = compiled.get(group);
  if (!test) {
    test = compileGroup(group);
    compiled.set(group, test);
  }
  return test;
}

export function evaluateFilterGroup(group: unknown, entry: VaultEntry, now: Date = new Date()): boolean {
  return testFor(group)(entry, now);
}

// Per-entry results of one group for the current day: entries the store kept unchanged
// keep their answer; relative dates move at midnight, so the day is part of the key.
const results = new WeakMap<object, { day: number; byEntry: WeakMap<VaultEntry, boolean> }>();

// A list pass asks with one clock reading for every entry: its day is worked out once.
let lastNow = { time: NaN, day: 0 };
function dayOf(now: Date): number {
  const time = now.getTime();
  if (time !== lastNow.time) lastNow = { time, day: startOfDay(now).getTime() };
  return lastNow.day;
}

export function matchesFilterGroup(group: unknown, entry: VaultEntry, now: Date = new Date()): boolean {
  if (!group || typeof group !== 'object') return true;
  const day = dayOf(now);
  let slot = results.get(group);
  if (!slot || slot.day !== day) {
    slot = { day, byEntry: new WeakMap() };
    results.set(group, slot);
  }
  const known = slot.byEntry.get(entry);
  if (known !== undefined) return known;
  const answer = testFor(group)(entry, now);
  slot.byEntry.set(entry, answer);
  return answer;
}
