import { describe, expect, it } from 'vitest';
import { formFromSettings, normalizeSettings, rebaseForm, savePatch, thresholdOr } from './settingsModel';

describe('the settings record', () => {
  it('normalises the keys it knows and keeps every other one', () => {
    expect(normalizeSettings({
      release_channel: 'stable', theme_mode: 'dark', ui_language: 'fr', note_width_mode: 'huge',
      default_ai_agent: ' codex ', default_ai_target: '  ', ai_model_providers: [],
      ai_workspace_conversations: [{ id: ' c1 ', title: ' Plan ', archived: 'yes', target_id: '' }, { id: 'c2', title: ' ' }],
      expert_display_name: 'Ann',
    })).toEqual({
      release_channel: null, theme_mode: 'dark', ui_language: 'fr-FR', note_width_mode: null,
      default_ai_agent: 'codex', default_ai_target: null, ai_model_providers: null,
      ai_workspace_conversations: [{ archived: false, id: 'c1', target_id: null, title: 'Plan' }],
      expert_display_name: 'Ann',
      git_enabled: null, ai_features_enabled: null, hide_gitignored_files: null,
      all_notes_show_pdfs: null, all_notes_show_images: null, all_notes_show_unsupported: null,
    });
  });

  it('gives the form its defaults for missing and bad values', () => {
    localStorage.removeItem('velto-theme');
    expect(formFromSettings(null, true)).toEqual({
      pullInterval: 5, gitFeaturesEnabled: true, autoGitEnabled: false, autoGitIdleThresholdSeconds: 90,
      autoGitInactiveThresholdSeconds: 30, autoAdvanceInboxAfterOrganize: false, aiFeaturesEnabled: true,
      defaultAiAgent: 'claude_code', releaseChannel: 'stable', themeMode: 'light', uiLanguage: 'system',
      initialH1AutoRename: true, hideGitignoredFiles: true,
      allNotesFileVisibility: { pdfs: false, images: false, unsupported: false },
      crashReporting: false, analytics: false, explicitOrganization: true,
    });
    expect(formFromSettings({ autogit_idle_threshold_seconds: 0, autogit_inactive_threshold_seconds: 12.6, default_ai_agent: 'robot' }, false))
      .toMatchObject({ autoGitIdleThresholdSeconds: 90, autoGitInactiveThresholdSeconds: 13, defaultAiAgent: 'claude_code', explicitOrganization: false });
    expect([thresholdOr(0, 45), thresholdOr(12.6, 45), thresholdOr(Number.NaN, 45), thresholdOr('9', 45)]).toEqual([45, 13, 45, 45]);
  });
});

describe('what Save writes', () => {
  const stored = {
    auto_pull_interval_minutes: 5, analytics_enabled: false, crash_reporting_enabled: false, telemetry_consent: false, anonymous_id: null,
    default_ai_target: 'agent:codex', ai_model_providers: [{ id: 'p' }], ai_workspace_conversations: [{ id: 'c', title: 't' }],
    note_width_mode: 'wide', expert_display_name: 'Ann',
  };

  it('writes only edited keys, so unedited and other windows\' keys survive', () => {
    const base = formFromSettings(stored, true);
    const form = { ...base, pullInterval: 10, releaseChannel: 'alpha' as const };
    // Another window chose a theme after this form was built.
    const current = { ...stored, theme_mode: 'dark' };
    const patch = savePatch(current, form, base);
    expect(patch).toEqual({ auto_pull_interval_minutes: 10, release_channel: 'alpha' });
    const written = { ...current, ...patch };
    for (const key of ['default_ai_target', 'ai_model_providers', 'ai_workspace_conversations', 'note_width_mode', 'expert_display_name', 'theme_mode'] as const) {
      expect(written[key]).toEqual(current[key]);
    }
    expect(savePatch(current, { ...form, releaseChannel: 'stable' }, { ...base, releaseChannel: 'alpha' })).toMatchObject({ release_channel: null });
  });

  it.each([
    ['analytics on, consent answered', { telemetry_consent: false, anonymous_id: null }, { analytics: true }, { telemetry_consent: true, newId: true }],
    ['both off', { telemetry_consent: true, anonymous_id: 'a', crash_reporting_enabled: true }, { crashReporting: false }, { telemetry_consent: false, newId: false }],
    ['never answered stays null', { telemetry_consent: null, anonymous_id: null }, { crashReporting: true }, { telemetry_consent: undefined, newId: true }],
    ['an id is kept', { telemetry_consent: false, anonymous_id: 'keep' }, { analytics: true }, { telemetry_consent: true, newId: false }],
  ])('consent rule: %s', (_name, record, edit, expected) => {
    const current = { ...stored, ...record };
    const base = formFromSettings(current, true);
    const patch = savePatch(current, { ...base, ...edit }, base);
    expect(patch.telemetry_consent).toBe(expected.telemetry_consent);
    expect(typeof patch.anonymous_id === 'string' && /^[0-9a-f-]{36}$/.test(patch.anonymous_id)).toBe(expected.newId);
  });

  it('takes an immediate save into the form without dropping the user\'s edits', () => {
    const base = formFromSettings(stored, true);
    const form = { ...base, pullInterval: 15 };
    const newBase = formFromSettings({ ...stored, theme_mode: 'dark', auto_pull_interval_minutes: 2 }, true);
    expect(rebaseForm(form, base, newBase)).toMatchObject({ pullInterval: 15, themeMode: 'dark' });
  });
});
