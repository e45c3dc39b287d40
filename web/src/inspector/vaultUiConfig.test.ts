import { beforeEach, describe, expect, it } from 'vitest';
import {
  getVaultUiConfig, loadVaultUiConfig, migrateLegacyKeys, normalizeVaultUiConfig,
  readStoredVaultUiConfig, updateVaultUiConfig,
} from './vaultUiConfig';
import { getTagColorOverride } from '../properties';

beforeEach(() => localStorage.clear());

describe('per-vault UI configuration', () => {
  it('normalises unknown choices to their defaults and keeps missing records null', () => {
    localStorage.setItem('velto:vault-config:/v', JSON.stringify({ git_setup_preference: 'later', ai_agent_permission_mode: 'admin', zoom: 1.1 }));
    const config = readStoredVaultUiConfig('/v');
    expect(config).toMatchObject({ git_setup_preference: 'prompt', ai_agent_permission_mode: 'safe', zoom: 1.1, allNotes: null, inbox: null });
    expect(normalizeVaultUiConfig({ git_setup_preference: 'never', ai_agent_permission_mode: 'power_user' })).toMatchObject({ git_setup_preference: 'never', ai_agent_permission_mode: 'power_user' });
    localStorage.setItem('velto:vault-config:/bad', '{not json');
    expect(readStoredVaultUiConfig('/bad')).toEqual(normalizeVaultUiConfig({}));
  });

  it.each([
    ['120', 1.2], ['80', 0.8], ['150', 1.5], ['75', null], ['160', null], ['abc', null],
  ])('takes a legacy zoom of %s over as %s', (legacy, expected) => {
    localStorage.setItem('velto:zoom-level', legacy);
    expect(migrateLegacyKeys(normalizeVaultUiConfig({})).config.zoom).toBe(expected);
  });

  it('moves the legacy keys once, only into null fields, skipping empty or invalid values', () => {
    localStorage.setItem('velto-view-mode', 'split');
    localStorage.setItem('velto:tag-color-overrides', JSON.stringify({ urgent: 'red' }));
    localStorage.setItem('velto:status-color-overrides', '{}');
    localStorage.setItem('velto:display-mode-overrides', JSON.stringify({ due: 'date' }));
    const first = migrateLegacyKeys(normalizeVaultUiConfig({ property_display_modes: { kept: 'text' } }));
    expect(first.migrated).toBe(true);
    expect(first.config).toMatchObject({ view_mode: null, tag_colors: { urgent: 'red' }, status_colors: null, property_display_modes: { kept: 'text' } });
    expect(localStorage.getItem('velto:config-migrated-to-vault')).toBe('1');
    const second = migrateLegacyKeys(normalizeVaultUiConfig({}));
    expect(second).toEqual({ config: normalizeVaultUiConfig({}), migrated: false });
  });

  it('keeps two vaults apart: changes go to the active vault only', () => {
    localStorage.setItem('velto:config-migrated-to-vault', '1');
    loadVaultUiConfig('/A');
    updateVaultUiConfig('tag_colors', { a: 'blue' });
    expect(getTagColorOverride('a')).toBe('blue');
    loadVaultUiConfig('/B');
    expect(getTagColorOverride('a')).toBeUndefined();
    expect(getVaultUiConfig().tag_colors).toBeNull();
    updateVaultUiConfig('tag_colors', { b: 'green' });
    updateVaultUiConfig('zoom', 1.3);
    loadVaultUiConfig('/A');
    expect(getVaultUiConfig()).toMatchObject({ tag_colors: { a: 'blue' }, zoom: null });
    expect(getTagColorOverride('a')).toBe('blue');
    expect(JSON.parse(localStorage.getItem('velto:vault-config:/B')!)).toMatchObject({ tag_colors: { b: 'green' }, zoom: 1.3 });
  });

  it('returns the same record instance until a change', () => {
    localStorage.setItem('velto:config-migrated-to-vault', '1');
    loadVaultUiConfig('/A');
    const before = getVaultUiConfig();
    expect(getVaultUiConfig()).toBe(before);
    updateVaultUiConfig('editor_mode', 'raw');
    expect(getVaultUiConfig()).not.toBe(before);
  });
});
