// What one note-list row shows besides its title: the property chips, the dates, and the
// texts a search looks at. Chip labels are cached by entry object and key list, so a
// patched entry is the only one whose chips are built again (and, when a patch changes
// what links resolve to, the chips that name other notes).
import type { VaultEntry } from '../editor/normalize';
import { detectPropertyKind } from '../properties/kinds';
import { isWebUrl, normalizeWebUrl } from '../properties/values';
import { resolveWikilinkTarget, wikilinkTargetText } from '../vault/wikilinks';
import { derivedFrom, type Derived } from './derived';
import { interfaceDateFormat } from '../i18n/locales';
import type { Translator } from '../i18n/translate';

export type Chip =
  | { kind: 'status'; label: string; value: string }
  | { kind: 'note'; label: string; target: VaultEntry | undefined; link: string }
  | { kind: 'url'; label: string; url: string }
  | { kind: 'text'; label: string };

const MISSION_DEFAULT_KEYS = ['payment_status', 'due_date', 'price_eur'];

/** The keys a row shows: the scope's override, else its type note's list, else a mission's defaults. */
export function displayedKeys(entry: VaultEntry, override: readonly string[] | null | undefined, typeNote: VaultEntry | undefined): readonly string[] {
  if (override && override.length > 0) return override;
  if (typeNote && typeNote.listPropertiesDisplay.length > 0) return typeNote.listPropertiesDisplay;
  return entry.isA === 'Mission' ? MISSION_DEFAULT_KEYS : [];
}

export function cutChipText(text: string): string {
  return text.length > 40 ? `${text.slice(0, 37)}…` : text;
}

function humanisedTarget(link: string): string {
  const target = wikilinkTargetText(link);
  const last = target.slice(target.lastIndexOf('/') + 1);
  return last.split('-').filter((w) => w !== '').map((w) => w[0].toUpperCase() + w.slice(1)).join(' ');
}

function aliasOf(link: string): string | null {
  let inner = link.trim();
  if (inner.startsWith('[[') && inner.endsWith(']]')) inner = inner.slice(2, -2);
  const bar = inner.indexOf('|');
  const alias = bar >= 0 ? inner.slice(bar + 1).trim() : '';
  return alias === '' ? null : alias;
}

function findKey<T>(record: Record<string, T>, key: string): string | undefined {
  if (key in record) return key;
  const lower = key.toLowerCase();
  return Object.keys(record).find((k) => k.toLowerCase() === lower);
}

function buildChips(entry: VaultEntry, keys: readonly string[], entries: readonly VaultEntry[]): Chip[] {
  const chips: Chip[] = [];
  for (const key of keys) {
    if (key.toLowerCase() === 'status') {
      if (entry.status) chips.push({ kind: 'status', label: `• ${entry.status}`, value: entry.status });
      continue;
    }
    const relKey = findKey(entry.relationships, key);
    if (relKey !== undefined) {
      for (const link of entry.relationships[relKey]) {
        const target = resolveWikilinkTarget(entries, link);
        chips.push({ kind: 'note', label: aliasOf(link) ?? target?.title ?? humanisedTarget(link), target, link });
      }
      continue;
    }
    const propKey = findKey(entry.properties, key);
    if (propKey === undefined) continue;
    const raw = entry.properties[propKey];
    const values = Array.isArray(raw) ? raw : [raw];
    for (const value of values) {
      if (value === null || value === '') continue;
      const text = String(value);
      if (detectPropertyKind(propKey, value) === 'status') chips.push({ kind: 'status', label: text, value: text });
      else if (typeof value === 'string' && isWebUrl(text)) {
        const url = normalizeWebUrl(text)!;
        chips.push({ kind: 'url', label: new URL(url).host, url });
      } else chips.push({ kind: 'text', label: cutChipText(text) });
    }
  }
  return chips;
}

// What a note chip reads of the other entries (which entry a link names, its title, type
// and icon): a new token whenever a changed entry changes one of those, else the last one.
const sameLinkFields = (a: VaultEntry, b: VaultEntry) => a.path === b.path && a.filename === b.filename && a.title === b.title
  && a.aliases === b.aliases && a.isA === b.isA && a.icon === b.icon;
let linkTargets: Derived<VaultEntry, object> | undefined;
export function linkTargetsToken(entries: readonly VaultEntry[]): object {
  linkTargets = derivedFrom(linkTargets, entries, () => ({}), sameLinkFields);
  return linkTargets.value;
}

const NO_CHIPS = Object.freeze([]) as unknown as Chip[];
// Chips by entry object and key list; chips naming other notes also by the link token.
const chipCache = new WeakMap<VaultEntry, { keys: readonly string[]; links: object | null; chips: Chip[] }>();

export function chipsOf(entry: VaultEntry, keys: readonly string[], entries: readonly VaultEntry[]): Chip[] {
  if (keys.length === 0) return NO_CHIPS;
  const cached = chipCache.get(entry);
  if (cached && cached.keys === keys && (cached.links === null || cached.links === linkTargetsToken(entries))) return cached.chips;
  const built = buildChips(entry, keys, entries);
  const chips = built.length === 0 ? NO_CHIPS : built;
  chipCache.set(entry, { keys, links: chips.some((c) => c.kind === 'note') ? linkTargetsToken(entries) : null, chips });
  return chips;
}

// The lower-cased title and snippet a search reads, once per entry object.
const searchTexts = new WeakMap<VaultEntry, string>();
function searchTextOf(entry: VaultEntry): string {
  let text = searchTexts.get(entry);
  if (text === undefined) {
    // A newline cannot be in a query (it is one trimmed line), so no match spans both.
    text = `${entry.title.toLowerCase()}\n${entry.snippet.toLowerCase()}`;
    searchTexts.set(entry, text);
  }
  return text;
}

/**
 * Makes the search texts and chips of `entries` ahead of a search, a few milliseconds per
 * idle moment, so the first query tests them instead of lower-casing the whole list while
 * the user waits for its rows. `chipsFor` is the list's own chip reader. Returns the cancel.
 */
export function prepareSearch(entries: readonly VaultEntry[], chipsFor: (entry: VaultEntry) => readonly Chip[]): () => void {
  let index = 0;
  let handle: number | null = null;
  const idle = typeof requestIdleCallback === 'function';
  const step = () => {
    handle = null;
    const until = performance.now() + 4;
    while (index < entries.length && performance.now() < until) {
      for (const end = Math.min(entries.length, index + 256); index < end; index += 1) {
        searchTextOf(entries[index]);
        chipsFor(entries[index]);
      }
    }
    if (index < entries.length) schedule();
  };
  const schedule = () => {
    handle = idle ? requestIdleCallback(step, { timeout: 200 }) : window.setTimeout(step, 16);
  };
  schedule();
  return () => {
    if (handle === null) return;
    if (idle) cancelIdleCallback(handle);
    else window.clearTimeout(handle);
  };
}

/**
 * Whether a row matches a search query (already trimmed and lower-cased). The chips are
 * read only for a row whose title and snippet miss: most rows of a long list are decided
 * by their text, and reading a row's chips looks up its type note and keys.
 */
export function rowMatches(entry: VaultEntry, chips: () => readonly Chip[], query: string): boolean {
  if (query === '') return true;
  if (searchTextOf(entry).includes(query)) return true;
  return chips().some((chip) => chip.label.toLowerCase().includes(query));
}

const MONTH_DAY: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
// A list shows the same notes' dates again on each search and scroll: the calendar labels
// (which do not move with the clock) are formatted once per time and language.
const MONTH_DAY_LABELS_LIMIT = 20_000;
const monthDayLabels = new Map<string, string>();

function monthDayLabel(seconds: number, locale: string): string {
  const key = `${locale} ${seconds}`;
  let label = monthDayLabels.get(key);
  if (label === undefined) {
    if (monthDayLabels.size >= MONTH_DAY_LABELS_LIMIT) monthDayLabels.clear();
    label = interfaceDateFormat(locale, MONTH_DAY).format(new Date(seconds * 1000));
    monthDayLabels.set(key, label);
  }
  return label;
}

/** A Unix-seconds time as "just now", "5m ago", "3h ago", "2d ago" or "Mar 4", in the interface language. */
export function relativeTimeLabel(seconds: number | null | undefined, t: Translator, locale: string, nowMs = Date.now()): string {
  if (seconds === null || seconds === undefined) return '';
  const diff = nowMs / 1000 - seconds;
  if (diff >= 0 && diff < 60) return t('time.justNow');
  if (diff >= 0 && diff < 3600) return t('time.minutesAgo', { count: Math.floor(diff / 60) });
  if (diff >= 0 && diff < 86_400) return t('time.hoursAgo', { count: Math.floor(diff / 3600) });
  if (diff >= 0 && diff < 7 * 86_400) return t('time.daysAgo', { count: Math.floor(diff / 86_400) });
  return monthDayLabel(seconds, locale);
}

/** The properties the column picker offers for a list, in locale order. */
export function offeredProperties(entries: readonly VaultEntry[], compare: (a: string, b: string) => number): string[] {
  const keys = new Set<string>();
  let hasStatus = false;
  for (const e of entries) {
    if (e.status) hasStatus = true;
    for (const k of Object.keys(e.properties)) keys.add(k);
    for (const k of Object.keys(e.relationships)) keys.add(k);
  }
  if (hasStatus) keys.add('status');
  return [...keys].sort(compare);
}

/** The union, first seen first, of the lists of the entries' type notes. */
export function defaultPropertyList(entries: readonly VaultEntry[], typeNoteOf: (type: string) => VaultEntry | undefined): string[] {
  const seen = new Set<string>();
  const types = new Set<string>();
  for (const e of entries) if (e.isA) types.add(e.isA);
  for (const type of types) for (const key of typeNoteOf(type)?.listPropertiesDisplay ?? []) seen.add(key);
  return [...seen];
}
