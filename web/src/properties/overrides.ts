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

// A tag or status gets one palette key; none removes the choice.
function choiceAccessors(read: () => Choices, write: (next: Choices) => void, field: 'tag_colors' | 'status_colors') {
  return {
    get: (name: string): string | undefined => (Object.prototype.hasOwnProperty.call(read(), name) ? read()[name] : undefined),
    set: (name: string, paletteKey: string | null): void => {
      const next = { ...read() };
      if (paletteKey) next[name] = paletteKey;
      else delete next[name];
      write(next);
      updateVaultUiConfig(field, orNull(next));
    },
  };
}

const tagChoices = choiceAccessors(() => tagColors, (next) => { tagColors = next; }, 'tag_colors');
const statusChoices = choiceAccessors(() => statusColors, (next) => { statusColors = next; }, 'status_colors');

export const getTagColorOverride = tagChoices.get;
export const setTagColorOverride = tagChoices.set;
export const getStatusColorOverride = statusChoices.get;
export const setStatusColorOverride = statusChoices.set;
