// Which kind of editor and look a property gets: detected from its key and value, unless
// the user chose a kind for that exact key spelling.
import { canonicalKey } from './keys';
import { isColorKey, isColorValue, isWebUrl, looksLikeDate } from './values';
import { displayModeOverrides } from './overrides';

export const PROPERTY_KINDS = ['text', 'number', 'date', 'boolean', 'status', 'url', 'tags', 'color', 'person', 'money'] as const;
export type PropertyKind = (typeof PROPERTY_KINDS)[number];

/** Menu rows in their order: translation key of the label and the line icon's name. */
export const PROPERTY_KIND_MENU: ReadonlyArray<{ kind: PropertyKind; labelKey: string; icon: string }> = [
  { kind: 'text', labelKey: 'property.kind.text', icon: 'type' },
  { kind: 'number', labelKey: 'property.kind.number', icon: 'hash' },
  { kind: 'date', labelKey: 'property.kind.date', icon: 'calendar' },
  { kind: 'boolean', labelKey: 'property.kind.boolean', icon: 'toggle-left' },
  { kind: 'status', labelKey: 'property.kind.status', icon: 'circle' },
  { kind: 'url', labelKey: 'property.kind.url', icon: 'link' },
  { kind: 'tags', labelKey: 'property.kind.tags', icon: 'tag' },
  { kind: 'color', labelKey: 'property.kind.color', icon: 'palette' },
  { kind: 'person', labelKey: 'property.kind.person', icon: 'user' },
  { kind: 'money', labelKey: 'property.kind.money', icon: 'euro' },
];

export function isPropertyKind(value: unknown): value is PropertyKind {
  return typeof value === 'string' && (PROPERTY_KINDS as readonly string[]).includes(value);
}

export const STATUS_WORDS: readonly string[] = ['active', 'done', 'paused', 'archived', 'dropped', 'open', 'closed', 'not started', 'draft', 'mixed', 'published', 'in progress', 'blocked', 'cancelled', 'pending'];
const STATUS_KEYS = ['status'];
const DATE_KEYS = ['date', 'deadline', 'due', 'start', 'end', 'scheduled'];
const TAG_KEYS = ['tags', 'keywords', 'categories', 'labels'];
const PERSON_KEYS = ['client', 'owner', 'assignee', 'author', 'expert'];
const MONEY_KEYS = ['price', 'prix', 'cost', 'amount', 'fee', 'salary', 'tarif', 'budget'];

/** A key matches a word list when it contains one of its words ("due_date", "weekend"). */
function keyMatches(key: string, words: readonly string[]): boolean {
  const k = key.toLowerCase();
  return words.some((word) => k.includes(word));
}

export function detectPropertyKind(key: string, value: unknown): PropertyKind {
  if (value === null || value === undefined) return 'text';
  if (typeof value === 'number') return keyMatches(key, MONEY_KEYS) ? 'money' : 'number';
  if (typeof value === 'boolean') return 'boolean';
  if (canonicalKey(key) === '_icon') return 'text';
  if (keyMatches(key, TAG_KEYS)) return 'tags';
  if (Array.isArray(value)) return 'text';
  const v = String(value);
  if (keyMatches(key, PERSON_KEYS)) return 'person';
  if (keyMatches(key, STATUS_KEYS) || (!keyMatches(key, DATE_KEYS) && STATUS_WORDS.includes(v.toLowerCase()))) return 'status';
  if (looksLikeDate(v)) return 'date';
  if (isColorValue(v) && (v.startsWith('#') || isColorKey(key))) return 'color';
  if (isWebUrl(v)) return 'url';
  return 'text';
}

export function effectiveDisplayMode(key: string, value: unknown, overrides: Readonly<Record<string, PropertyKind>> = displayModeOverrides()): PropertyKind {
  const chosen = Object.prototype.hasOwnProperty.call(overrides, key) ? overrides[key] : undefined;
  return chosen ?? detectPropertyKind(key, value);
}
