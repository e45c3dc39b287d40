// What the properties grid shows and what its editors write: which frontmatter keys are
// rows, the rows a note's type offers, the suggestions, the labels, and the rules that
// turn a typed text into the value sent to the frontmatter operation.
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { localeCompare } from '../navigation/sorting';
import { canonicalKey, isSystemKey, type LightValue, type PropertyKind } from '../properties';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import { holdsWikilink } from './links';

const ALWAYS_HIDDEN = new Set(['aliases', 'workspace', 'title', 'type', 'is_a', 'is a', '_archived', 'archived', 'archived_at', '_favorite', '_favorite_index', '_organized', 'mission_id', 'payment_intent_id', 'expert_address', 'service_slug', 'currency']);
// A mission's own panel shows these.
const MISSION_HIDDEN = new Set(['service_title', 'client_email', 'scope_summary', 'unit_of_work', 'pricing_tier', 'deliverable_expected', 'due_date', 'price_eur', 'payment_status']);
export const RELATIONSHIP_KEYS = ['belongs_to', 'related_to', 'has'] as const;

export interface PropertyItem {
  key: string;
  value: LightValue;
}

function hidden(key: string, isMission: boolean): boolean {
  if (canonicalKey(key) === '_icon') return false;
  const lower = key.toLowerCase();
  return ALWAYS_HIDDEN.has(lower) || (isMission && MISSION_HIDDEN.has(lower)) || isSystemKey(key);
}

/** The frontmatter's rows: one per canonical key, hidden keys and link values left to other sections. */
export function visibleProperties(frontmatter: Readonly<Record<string, LightValue>>, typeName: string | null): PropertyItem[] {
  const isMission = typeName === 'Mission';
  const seen = new Set<string>();
  const out: PropertyItem[] = [];
  for (const [key, value] of Object.entries(frontmatter)) {
    const canonical = canonicalKey(key);
    if (seen.has(canonical)) continue;
    seen.add(canonical);
    if (hidden(key, isMission) || holdsWikilink(value)) continue;
    out.push({ key, value });
  }
  return out;
}

/** The type note's properties the note lacks: offered as faded rows. */
export function typeDerivedProperties(typeName: string | null, typeNote: VaultEntry | undefined, frontmatter: Readonly<Record<string, LightValue>>): PropertyItem[] {
  if (!typeName || typeName === 'Type' || !typeNote) return [];
  const present = new Set(Object.keys(frontmatter).map(canonicalKey));
  const relationship = new Set<string>(RELATIONSHIP_KEYS);
  const props: Record<string, LightValue> = {};
  for (const [key, value] of Object.entries(typeNote.properties)) {
    if (value === null || present.has(canonicalKey(key)) || relationship.has(canonicalKey(key))) continue;
    props[key] = Array.isArray(value) ? value.map(String) : value;
  }
  return visibleProperties(props, typeName);
}

export interface Suggestion {
  key: 'Status' | 'Date' | 'URL' | 'icon';
  kind: PropertyKind;
  /** The key the added property is written under. */
  writeKey: string;
}

const SUGGESTIONS: readonly Suggestion[] = [
  { key: 'Status', kind: 'status', writeKey: 'Status' },
  { key: 'Date', kind: 'date', writeKey: 'Date' },
  { key: 'URL', kind: 'url', writeKey: 'URL' },
  { key: 'icon', kind: 'text', writeKey: '_icon' },
];

export function suggestionFor(key: string): Suggestion | undefined {
  return SUGGESTIONS.find((s) => s.key === key);
}

export function suggestedProperties(visible: readonly PropertyItem[], derived: readonly PropertyItem[], frontmatter: Readonly<Record<string, LightValue>>, editingSuggestion: string | null): Suggestion[] {
  const present = new Set([...visible.map((p) => p.key), ...derived.map((p) => p.key), ...Object.keys(frontmatter)].map((k) => k.toLowerCase()));
  const hasIcon = Object.keys(frontmatter).some((k) => canonicalKey(k) === '_icon');
  return SUGGESTIONS.filter((s) => !present.has(s.key.toLowerCase()) && !(s.key === 'icon' && hasIcon) && s.key !== editingSuggestion);
}

const LABEL_KEYS: Readonly<Record<string, string>> = {
  mission_status: 'missionStatus', service_title: 'serviceTitle', scope_summary: 'scopeSummary', unit_of_work: 'unitOfWork',
  pricing_tier: 'pricingTier', deliverable_expected: 'deliverableExpected', due_date: 'dueDate', price_eur: 'priceEur',
  client_email: 'clientEmail', payment_status: 'paymentStatus', paid_at: 'paidAt', certified_at: 'certifiedAt',
  delivered_at: 'deliveredAt', failed_at: 'failedAt', mission_id: 'missionId', payment_intent_id: 'paymentIntentId',
  expert_address: 'expertAddress', expert_test: 'expertTest', contact_address: 'contactAddress', contactaddress: 'contactAddress',
  a2a_address: 'a2aAddress', a2aaddress: 'a2aAddress', service_slug: 'serviceSlug', stakes: 'stakes',
  belongs_to: 'belongsTo', related_to: 'relatedTo', has: 'has',
};

/** A key as the grid labels it: a fixed label for the known ones, else the key spelled as words. */
export function propertyLabel(key: string, t: Translator): string {
  const fixed = LABEL_KEYS[key.toLowerCase()];
  if (fixed) return t(`property.label.${fixed}`);
  const words = key.replace(/^_/, '').replace(/[_-]/g, ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

/**
 * A typed text as a value: "true"/"false" become booleans, and a text becomes a number only
 * when the number reads back as the same text, so "007", "1e3" and "0x10" stay texts.
 */
export function parseTypedValue(text: string): FrontmatterValue {
  const trimmed = text.trim();
  if (/^(true|false)$/i.test(trimmed)) return trimmed.toLowerCase() === 'true';
  if (trimmed !== '') {
    const n = Number(trimmed);
    if (Number.isFinite(n) && String(n) === trimmed) return n;
  }
  return text;
}

export type SaveAction = { kind: 'update'; value: FrontmatterValue } | { kind: 'delete' } | { kind: 'none' };

/** What saving a typed text does under the key's display mode. */
export function saveActionFor(mode: PropertyKind, text: string): SaveAction {
  if (mode !== 'number') return { kind: 'update', value: parseTypedValue(text) };
  const trimmed = text.trim();
  if (trimmed === '') return { kind: 'delete' };
  const n = Number(trimmed);
  return { kind: 'update', value: Number.isFinite(n) ? n : text };
}

/** A list as written: none deletes the key, one item is a text, more a list. */
export function listSaveAction(items: readonly string[]): SaveAction {
  if (items.length === 0) return { kind: 'delete' };
  return { kind: 'update', value: items.length === 1 ? items[0] : [...items] };
}

const commaParts = (text: string) => text.split(',').map((p) => p.trim()).filter((p) => p !== '');

/** The value the add form sends for its kind. */
export function addFormValue(kind: PropertyKind, text: string): FrontmatterValue {
  switch (kind) {
    case 'boolean':
      return text.trim().toLowerCase() === 'true';
    case 'number': {
      if (text.trim() === '') return '';
      const n = Number(text.trim());
      return Number.isFinite(n) ? n : text;
    }
    case 'tags':
      return commaParts(text);
    default: {
      if (!text.includes(',')) return text.trim();
      const parts = commaParts(text);
      return parts.length === 1 ? parts[0] : parts;
    }
  }
}

export function isFiniteNumberText(text: string): boolean {
  return text.trim() !== '' && Number.isFinite(Number(text.trim()));
}

// ---- what the vault offers: types, statuses, tags ---------------------------------------

export interface VaultChoices {
  availableTypes: string[];
  typeNotes: ReadonlyMap<string, VaultEntry>;
  statuses: string[];
  tagsByKey: ReadonlyMap<string, string[]>;
}

function computeChoices(entries: readonly VaultEntry[]): VaultChoices {
  const typeNotes = new Map<string, VaultEntry>();
  const statuses = new Set<string>();
  const tags = new Map<string, Set<string>>();
  for (const entry of entries) {
    if (entry.isA === 'Type' && !typeNotes.has(entry.title)) typeNotes.set(entry.title, entry);
    if (entry.status && entry.status.trim() !== '') statuses.add(entry.status);
    for (const [key, value] of Object.entries(entry.properties)) {
      if (!Array.isArray(value)) continue;
      let set = tags.get(key);
      if (!set) tags.set(key, (set = new Set()));
      for (const item of value) if (item !== null) set.add(String(item));
    }
  }
  const tagsByKey = new Map<string, string[]>();
  for (const [key, set] of tags) tagsByKey.set(key, [...set].sort(localeCompare));
  return { availableTypes: [...typeNotes.keys()].sort(localeCompare), typeNotes, statuses: [...statuses].sort(localeCompare), tagsByKey };
}

function sameProperties(a: VaultEntry['properties'], b: VaultEntry['properties']): boolean {
  if (a === b) return true;
  const ak = Object.keys(a);
  if (ak.length !== Object.keys(b).length) return false;
  return ak.every((k) => {
    const x = a[k];
    const y = b[k];
    if (Array.isArray(x) && Array.isArray(y)) return x.length === y.length && x.every((v, i) => v === y[i]);
    return x === y;
  });
}

function sameChoiceShape(a: VaultEntry, b: VaultEntry): boolean {
  if (a === b) return true;
  if (a.isA !== b.isA || a.status !== b.status || !sameProperties(a.properties, b.properties)) return false;
  return a.isA !== 'Type' || (a.title === b.title && a.color === b.color && a.icon === b.icon && a.path === b.path);
}

const choiceCache = new WeakMap<readonly VaultEntry[], VaultChoices>();
let lastChoices: { entries: readonly VaultEntry[]; choices: VaultChoices } | null = null;

/**
 * Types, statuses and tags of the vault, once per entries list, and carried to a newer list
 * when no entry changed its type, status or properties (a keystroke's patch changes none).
 */
export function vaultChoices(entries: readonly VaultEntry[]): VaultChoices {
  let choices = choiceCache.get(entries);
  if (choices) return choices;
  const prev = lastChoices;
  choices = prev && prev.entries.length === entries.length && entries.every((e, i) => sameChoiceShape(prev.entries[i], e))
    ? prev.choices
    : computeChoices(entries);
  choiceCache.set(entries, choices);
  lastChoices = { entries, choices };
  return choices;
}

// ---- dates ------------------------------------------------------------------------------

/** A date field's text as a calendar day: exactly YYYY-MM-DD, a real date, year 1 or later. */
export function strictIsoDate(text: string): Date | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return undefined;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (year < 1) return undefined;
  const date = new Date(2000, month - 1, day);
  // setFullYear keeps years below 100 as written (the constructor reads them as 19xx).
  date.setFullYear(year, month - 1, day);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : undefined;
}

export function isoDateText(date: Date): string {
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

/** The calendar's range: 1800 to 2200, widened to take in the current date. */
export function calendarRange(current: Date | undefined): { start: Date; end: Date } {
  const startYear = Math.min(1800, current?.getFullYear() ?? 1800);
  const endYear = Math.max(2200, current?.getFullYear() ?? 2200);
  const start = new Date(2000, 0, 1);
  start.setFullYear(startYear, 0, 1);
  const end = new Date(2000, 11, 31);
  end.setFullYear(endYear, 11, 31);
  return { start, end };
}
