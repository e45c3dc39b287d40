// The user's choices for property kinds, tag colours and status colours. They belong to
// the vault's UI configuration: the in-memory copies follow every change of it, and every
// change made here is written back through it.
import { getVaultUiConfig, subscribeVaultUiConfig, updateVaultUiConfig, DEFAULT_VAULT_UI_CONFIG, type VaultUiConfig } from '../inspector/vaultUiConfig';
import type { PropertyKind } from './kinds';

type Choices = Record<string, string>;

// Before a vault's configuration arrives, the older installation-wide keys still apply.
const LEGACY_KEYS = {
  displayModes: 'velto:display-mode-overrides',
  tagColors: 'velto:tag-color-overrides',
  statusColors: 'velto:status-color-overrides',
} as const;

function readLegacy(key: string): Choices {
  try {
    const text = window.localStorage.getItem(key);
    if (!text) return {};
    const parsed: unknown = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter(([, v]) => typeof v === 'string')) as Choices;
  } catch {
    return {};
  }
}

let displayModes: Choices = {};
let tagColors: Choices = {};
let statusColors: Choices = {};

function copyOf(record: Choices | null | undefined): Choices {
  return { ...(record ?? {}) };
}

export function setDisplayModeOverridesFromConfig(record: Choices | null): void {
  displayModes = copyOf(record);
}

export function setTagColorsFromConfig(record: Choices | null): void {
  tagColors = copyOf(record);
}

export function setStatusColorsFromConfig(record: Choices | null): void {
  statusColors = copyOf(record);
}

function followConfig(config: VaultUiConfig): void {
  setDisplayModeOverridesFromConfig(config.property_display_modes);
  setTagColorsFromConfig(config.tag_colors);
  setStatusColorsFromConfig(config.status_colors);
}

/** Starts from the vault's record when one is loaded, else from the legacy keys. */
export function resetOverridesFromStorage(): void {
  const config = getVaultUiConfig();
  if (config !== DEFAULT_VAULT_UI_CONFIG) {
    followConfig(config);
    return;
  }
  displayModes = readLegacy(LEGACY_KEYS.displayModes);
  tagColors = readLegacy(LEGACY_KEYS.tagColors);
  statusColors = readLegacy(LEGACY_KEYS.statusColors);
}

resetOverridesFromStorage();
subscribeVaultUiConfig(() => followConfig(getVaultUiConfig()));

const orNull = (record: Choices) => (Object.keys(record).length > 0 ? { ...record } : null);

/** The current kind choices (the in-memory record itself; do not change it). */
export function displayModeOverrides(): Readonly<Record<string, PropertyKind>> {
  return displayModes as Record<string, PropertyKind>;
}

export function getDisplayModeOverrides(): Record<string, PropertyKind> {
  return { ...displayModes } as Record<string, PropertyKind>;
}

export function setDisplayModeOverride(key: string, kind: PropertyKind): void {
  const next = { ...displayModes, [key]: kind };
  displayModes = next;
  updateVaultUiConfig('property_display_modes', orNull(next));
}

export function clearDisplayModeOverride(key: string): void {
  const next = { ...displayModes };
  delete next[key];
  displayModes = next;
  updateVaultUiConfig('property_display_modes', orNull(next));
}

export function getTagColorOverride(tag: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(tagColors, tag) ? tagColors[tag] : undefined;
}

export function setTagColorOverride(tag: string, paletteKey: string | null): void {
  const next = { ...tagColors };
  if (paletteKey) next[tag] = paletteKey;
  else delete next[tag];
  tagColors = next;
  updateVaultUiConfig('tag_colors', orNull(next));
}

export function getStatusColorOverride(status: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(statusColors, status) ? statusColors[status] : undefined;
}

export function setStatusColorOverride(status: string, paletteKey: string | null): void {
  const next = { ...statusColors };
  if (paletteKey) next[status] = paletteKey;
  else delete next[status];
  statusColors = next;
  updateVaultUiConfig('status_colors', orNull(next));
}
