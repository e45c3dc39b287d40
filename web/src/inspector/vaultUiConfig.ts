// Per-vault interface preferences, kept in local storage one record per vault path and
// served to the whole window through one in-memory store.
import { useCallback, useEffect, useSyncExternalStore } from 'react';

export interface VaultUiConfig {
  zoom: number | null;
  view_mode: 'editor-only' | 'editor-list' | 'all' | null;
  editor_mode: 'raw' | 'preview' | null;
  note_layout: unknown;
  git_setup_preference: 'prompt' | 'never';
  ai_agent_permission_mode: 'safe' | 'power_user';
  tag_colors: Record<string, string> | null;
  status_colors: Record<string, string> | null;
  property_display_modes: Record<string, string> | null;
  inbox: { noteListProperties: string[] | null; explicitOrganization: boolean } | null;
  allNotes: { noteListProperties: string[] | null } | null;
}

export const VAULT_CONFIG_PREFIX = 'velto:vault-config:';
export const MIGRATION_FLAG_KEY = 'velto:config-migrated-to-vault';
const VIEW_MODES = ['editor-only', 'editor-list', 'all'] as const;

export const DEFAULT_VAULT_UI_CONFIG: VaultUiConfig = Object.freeze({
  zoom: null,
  view_mode: null,
  editor_mode: null,
  note_layout: null,
  git_setup_preference: 'prompt',
  ai_agent_permission_mode: 'safe',
  tag_colors: null,
  status_colors: null,
  property_display_modes: null,
  inbox: null,
  allNotes: null,
}) as VaultUiConfig;

export function normalizeVaultUiConfig(raw: Partial<VaultUiConfig> | Record<string, unknown>): VaultUiConfig {
  const merged = { ...DEFAULT_VAULT_UI_CONFIG, ...(raw as Partial<VaultUiConfig>) };
  for (const key of Object.keys(DEFAULT_VAULT_UI_CONFIG) as Array<keyof VaultUiConfig>) {
    if (merged[key] === undefined) (merged as Record<string, unknown>)[key] = DEFAULT_VAULT_UI_CONFIG[key];
  }
  merged.git_setup_preference = merged.git_setup_preference === 'never' ? 'never' : 'prompt';
  merged.ai_agent_permission_mode = merged.ai_agent_permission_mode === 'power_user' ? 'power_user' : 'safe';
  return merged;
}

// ---- store ----------------------------------------------------------------------------

type Listener = () => void;
let current: VaultUiConfig = DEFAULT_VAULT_UI_CONFIG;
let persist: ((config: VaultUiConfig) => void) | null = null;
const listeners = new Set<Listener>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function getVaultUiConfig(): VaultUiConfig {
  return current;
}

export function subscribeVaultUiConfig(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function installVaultUiConfig(config: VaultUiConfig, persistFn: ((config: VaultUiConfig) => void) | null): void {
  current = normalizeVaultUiConfig(config);
  persist = persistFn;
  notify();
}

export function resetVaultUiConfig(): void {
  current = DEFAULT_VAULT_UI_CONFIG;
  persist = null;
  notify();
}

export function updateVaultUiConfig<K extends keyof VaultUiConfig>(field: K, value: VaultUiConfig[K]): void {
  current = normalizeVaultUiConfig({ ...current, [field]: value });
  if (persist) persist(current);
  notify();
}

// ---- storage and migration ------------------------------------------------------------

function storageKey(vaultPath: string): string {
  return `${VAULT_CONFIG_PREFIX}${vaultPath}`;
}

export function readStoredVaultUiConfig(vaultPath: string): VaultUiConfig {
  try {
    const text = window.localStorage.getItem(storageKey(vaultPath));
    if (!text) return normalizeVaultUiConfig({});
    const parsed: unknown = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return normalizeVaultUiConfig({});
    return normalizeVaultUiConfig(parsed as Record<string, unknown>);
  } catch {
    return normalizeVaultUiConfig({});
  }
}

export function writeVaultUiConfig(vaultPath: string, config: VaultUiConfig): void {
  try {
    window.localStorage.setItem(storageKey(vaultPath), JSON.stringify(config));
  } catch (error) {
    console.warn('Failed to save vault config:', error);
  }
}

function readLegacyObject(key: string): Record<string, string> | null {
  try {
    const text = window.localStorage.getItem(key);
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed) && Object.keys(parsed).length > 0) {
      return parsed as Record<string, string>;
    }
  } catch {
    /* unreadable legacy value: not taken over */
  }
  return null;
}

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/**
 * Moves the older installation-wide keys into the record, once per installation.
 * Returns the record to use and whether it is new (and so must be written).
 */
export function migrateLegacyKeys(config: VaultUiConfig): { config: VaultUiConfig; migrated: boolean } {
  if (readStorage(MIGRATION_FLAG_KEY) === '1') return { config, migrated: false };
  const next: VaultUiConfig = { ...config };
  if (next.zoom === null) {
    const zoom = Number(readStorage('velto:zoom-level'));
    if (readStorage('velto:zoom-level') !== null && Number.isFinite(zoom) && zoom >= 80 && zoom <= 150) next.zoom = zoom / 100;
  }
  if (next.view_mode === null) {
    const mode = readStorage('velto-view-mode');
    if ((VIEW_MODES as readonly string[]).includes(mode ?? '')) next.view_mode = mode as VaultUiConfig['view_mode'];
  }
  if (next.tag_colors === null) next.tag_colors = readLegacyObject('velto:tag-color-overrides');
  if (next.status_colors === null) next.status_colors = readLegacyObject('velto:status-color-overrides');
  if (next.property_display_modes === null) next.property_display_modes = readLegacyObject('velto:display-mode-overrides');
  try {
    window.localStorage.setItem(MIGRATION_FLAG_KEY, '1');
  } catch {
    /* the move runs again next time; harmless, only null fields are filled */
  }
  return { config: next, migrated: true };
}

/** Loads a vault's record into the store (steps run on every change of the active vault). */
export function loadVaultUiConfig(vaultPath: string): void {
  resetVaultUiConfig();
  const stored = readStoredVaultUiConfig(vaultPath);
  const { config, migrated } = migrateLegacyKeys(stored);
  // The property kind and colour choices (properties/overrides) follow the store.
  installVaultUiConfig(config, (next) => writeVaultUiConfig(vaultPath, next));
  if (migrated) writeVaultUiConfig(vaultPath, getVaultUiConfig());
}

/** React binding for the main window's root. */
export function useVaultUiConfig(vaultPath: string | null) {
  useEffect(() => {
    if (!vaultPath) return undefined;
    loadVaultUiConfig(vaultPath);
    return () => resetVaultUiConfig();
  }, [vaultPath]);
  const config = useSyncExternalStore(subscribeVaultUiConfig, getVaultUiConfig, getVaultUiConfig);
  const updateConfig = useCallback(<K extends keyof VaultUiConfig>(field: K, value: VaultUiConfig[K]) => {
    updateVaultUiConfig(field, value);
  }, []);
  return { config, updateConfig };
}
