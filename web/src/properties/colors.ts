// Colours of types, tags and statuses, and the labels statuses are shown with.
import { translate } from '../i18n/translate';
import { isColorValue } from './values';
import { getStatusColorOverride, getTagColorOverride } from './overrides';

export interface PaletteEntry {
  key: string;
  label: string;
  color: string;
  lightColor: string;
}

export interface Accent {
  background: string;
  text: string;
}

const PALETTE_KEYS = ['red', 'orange', 'yellow', 'green', 'blue', 'purple', 'teal', 'pink', 'gray'] as const;

export const accentPalette: readonly PaletteEntry[] = PALETTE_KEYS.map((key) => ({
  key,
  label: key[0].toUpperCase() + key.slice(1),
  color: `var(--accent-${key})`,
  lightColor: `var(--accent-${key}-light)`,
}));

function paletteEntry(key: string | null | undefined): PaletteEntry | undefined {
  if (!key) return undefined;
  const k = key.trim().toLowerCase();
  return accentPalette.find((entry) => entry.key === k);
}

const TYPE_COLORS: Readonly<Record<string, string>> = {
  Project: 'red', Experiment: 'red',
  Responsibility: 'purple', Procedure: 'purple',
  Person: 'yellow', Event: 'yellow',
  Topic: 'green',
  Type: 'blue',
};

export function typeAccentColor(typeName: string | null | undefined, customColour?: string | null): string {
  const custom = paletteEntry(customColour);
  if (custom) return custom.color;
  if (customColour && isColorValue(customColour)) return customColour;
  const builtIn = paletteEntry(typeName ? TYPE_COLORS[typeName] : undefined);
  return builtIn ? builtIn.color : 'var(--muted-foreground)';
}

export function typeAccentLightColor(typeName: string | null | undefined, customColour?: string | null): string {
  const custom = paletteEntry(customColour);
  if (custom) return custom.lightColor;
  if (customColour && isColorValue(customColour)) return `color-mix(in srgb, ${customColour} 14%, transparent)`;
  const builtIn = paletteEntry(typeName ? TYPE_COLORS[typeName] : undefined);
  return builtIn ? builtIn.lightColor : 'var(--muted)';
}

const accentOf = (entry: PaletteEntry): Accent => ({ background: entry.lightColor, text: entry.color });

/** A stable palette colour for any text (the same on every start). */
export function hashAccent(text: string): Accent {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return accentOf(accentPalette[((h % 9) + 9) % 9]);
}

export function tagAccent(tag: string): Accent {
  const chosen = paletteEntry(getTagColorOverride(tag));
  return chosen ? accentOf(chosen) : hashAccent(tag);
}

const pair = (background: string, text: string): Accent => ({ background, text });
const STATUS_ROWS: ReadonlyArray<[string, Accent]> = [
  ...['Active', 'Open', 'Published'].map((s) => [s, pair('var(--accent-green-light)', 'var(--accent-green)')] as [string, Accent]),
  ['Done', pair('var(--accent-blue-light)', 'var(--accent-blue)')],
  ['Paused', pair('var(--accent-orange-light)', 'var(--accent-orange)')],
  ...['Archived', 'Closed', 'Not started'].map((s) => [s, pair('var(--accent-blue-light)', 'var(--muted-foreground)')] as [string, Accent]),
  ...['Dropped', 'Blocked', 'Cancelled'].map((s) => [s, pair('var(--accent-red-light)', 'var(--accent-red)')] as [string, Accent]),
  ...['Draft', 'Mixed', 'Pending'].map((s) => [s, pair('var(--accent-yellow-light)', 'var(--accent-yellow)')] as [string, Accent]),
  ['In progress', pair('var(--accent-purple-light)', 'var(--accent-purple)')],
  ['draft', pair('var(--accent-blue-light)', 'var(--muted-foreground)')],
  ['paid', pair('var(--status-paid-bg)', 'var(--status-paid-fg)')],
  ['manual', pair('var(--accent-blue-light)', 'var(--accent-blue)')],
  ['free', pair('var(--accent-green-light)', 'var(--accent-green)')],
  ['in_review', pair('var(--status-in-review-bg)', 'var(--status-in-review-fg)')],
  ['certified', pair('var(--status-certified-bg)', 'var(--status-certified-fg)')],
  ['delivered', pair('var(--status-delivered-bg)', 'var(--status-delivered-fg)')],
  ['failed', pair('var(--status-failed-bg)', 'var(--status-failed-fg)')],
];
const STATUS_EXACT = new Map(STATUS_ROWS);
// Built in row order, so where two rows share a lower-case text the later one wins.
const STATUS_LOWER = new Map(STATUS_ROWS.map(([s, accent]) => [s.toLowerCase(), accent]));

export const STATUS_FALLBACK: Accent = pair('var(--accent-blue-light)', 'var(--muted-foreground)');

export function statusAccent(status: string): Accent | undefined {
  const chosen = paletteEntry(getStatusColorOverride(status));
  if (chosen) return accentOf(chosen);
  return STATUS_EXACT.get(status) ?? STATUS_LOWER.get(status.toLowerCase());
}

export function statusAccentOrFallback(status: string): Accent {
  return statusAccent(status) ?? STATUS_FALLBACK;
}

export const SUGGESTED_STATUSES: ReadonlyArray<{ status: string; key: string }> = [
  { status: 'Not started', key: 'status.suggested.notStarted' },
  { status: 'In progress', key: 'status.suggested.inProgress' },
  { status: 'Active', key: 'status.suggested.active' },
  { status: 'Done', key: 'status.suggested.done' },
  { status: 'Blocked', key: 'status.suggested.blocked' },
  { status: 'Paused', key: 'status.suggested.paused' },
  { status: 'Draft', key: 'status.suggested.draft' },
  { status: 'Archived', key: 'status.suggested.archived' },
];

export const MISSION_STATUSES = ['draft', 'paid', 'in_review', 'certified', 'delivered', 'failed'] as const;

export function statusLabel(status: string, locale: string): string {
  const suggested = SUGGESTED_STATUSES.find((s) => s.status === status);
  return suggested ? translate(locale, suggested.key) : status;
}

export function missionAwareStatusLabel(status: string, locale: string): string {
  return (MISSION_STATUSES as readonly string[]).includes(status) ? translate(locale, `mission.status.${status}`) : statusLabel(status, locale);
}

/** The one look of property pills. */
export const PROPERTY_PILL_STYLE = Object.freeze({
  borderRadius: 9999,
  padding: '0 10px',
  height: 24,
  fontSize: 12,
  fontWeight: 500,
});
