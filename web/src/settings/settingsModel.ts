// The settings record as the window holds it, and the panel's form over it: normalisation,
// the form's defaults, and what a Save writes.
import { AGENT_CATALOG, DEFAULT_AI_AGENT, isAgentId, usableProviders, type AiAgentId } from '../ai/agentCatalog';
import { parseUiLanguage, SYSTEM_LANGUAGE, uiLanguageSettingValue, type LocaleCode } from '../i18n/locales';
import { readStoredTheme, type ThemeMode } from '../theme/themeMode';

export type Settings = Record<string, unknown>;

const KEPT_FLAGS = [
  'git_enabled', 'ai_features_enabled', 'hide_gitignored_files',
  'all_notes_show_pdfs', 'all_notes_show_images', 'all_notes_show_unsupported',
] as const;

function trimmedOrNull(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  return text === '' ? null : text;
}

function normalizedConversations(value: unknown): Settings[] | null {
  if (!Array.isArray(value)) return null;
  const items = value.flatMap((item) => {
    if (!item || typeof item !== 'object') return [];
    const record = item as Settings;
    const id = trimmedOrNull(record.id);
    const title = trimmedOrNull(record.title);
    if (!id || !title) return [];
    return [{ archived: record.archived === true, id, target_id: trimmedOrNull(record.target_id), title }];
  });
  return items.length > 0 ? items : null;
}

/** Every record passing through the window's store: unknown keys are kept as they are. */
export function normalizeSettings(raw: unknown): Settings {
  const settings: Settings = raw && typeof raw === 'object' && !Array.isArray(raw) ? { ...(raw as Settings) } : {};
  settings.release_channel = settings.release_channel === 'alpha' ? 'alpha' : null;
  settings.theme_mode = settings.theme_mode === 'light' || settings.theme_mode === 'dark' ? settings.theme_mode : null;
  settings.ui_language = uiLanguageSettingValue(settings.ui_language);
  settings.note_width_mode = settings.note_width_mode === 'normal' || settings.note_width_mode === 'wide' ? settings.note_width_mode : null;
  const agent = typeof settings.default_ai_agent === 'string' ? settings.default_ai_agent.trim() : null;
  settings.default_ai_agent = isAgentId(agent) ? agent : null;
  settings.default_ai_target = trimmedOrNull(settings.default_ai_target);
  const providers = settings.ai_model_providers === undefined || settings.ai_model_providers === null ? [] : usableProviders(settings.ai_model_providers);
  settings.ai_model_providers = providers.length > 0 ? providers : null;
  settings.ai_workspace_conversations = normalizedConversations(settings.ai_workspace_conversations);
  for (const key of KEPT_FLAGS) {
    if (settings[key] === undefined) settings[key] = null;
  }
  return settings;
}

// ---- the form ---------------------------------------------------------------------------

export interface FileVisibility {
  pdfs: boolean;
  images: boolean;
  unsupported: boolean;
}

export interface SettingsForm {
  pullInterval: number;
  gitFeaturesEnabled: boolean;
  autoGitEnabled: boolean;
  autoGitIdleThresholdSeconds: number;
  autoGitInactiveThresholdSeconds: number;
  autoAdvanceInboxAfterOrganize: boolean;
  aiFeaturesEnabled: boolean;
  defaultAiAgent: AiAgentId;
  releaseChannel: 'stable' | 'alpha';
  themeMode: ThemeMode;
  uiLanguage: LocaleCode | typeof SYSTEM_LANGUAGE;
  initialH1AutoRename: boolean;
  hideGitignoredFiles: boolean;
  allNotesFileVisibility: FileVisibility;
  crashReporting: boolean;
  analytics: boolean;
  explicitOrganization: boolean;
}

export const PULL_INTERVALS = [1, 2, 5, 10, 15, 30] as const;

/** A threshold in seconds: a finite number of at least 1, rounded, else the fallback. */
export function thresholdOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 1 ? Math.round(value) : fallback;
}

export function formFromSettings(settings: Settings | null, explicitOrganization: boolean): SettingsForm {
  const s = settings ?? {};
  const interval = s.auto_pull_interval_minutes;
  return {
    pullInterval: typeof interval === 'number' && Number.isFinite(interval) ? interval : 5,
    gitFeaturesEnabled: s.git_enabled !== false,
    autoGitEnabled: s.autogit_enabled === true,
    autoGitIdleThresholdSeconds: thresholdOr(s.autogit_idle_threshold_seconds, 90),
    autoGitInactiveThresholdSeconds: thresholdOr(s.autogit_inactive_threshold_seconds, 30),
    autoAdvanceInboxAfterOrganize: s.auto_advance_inbox_after_organize === true,
    aiFeaturesEnabled: s.ai_features_enabled !== false,
    defaultAiAgent: isAgentId(s.default_ai_agent) ? s.default_ai_agent : DEFAULT_AI_AGENT,
    releaseChannel: s.release_channel === 'alpha' ? 'alpha' : 'stable',
    themeMode: s.theme_mode === 'light' || s.theme_mode === 'dark' ? s.theme_mode : readStoredTheme() ?? 'light',
    uiLanguage: (() => {
      const choice = parseUiLanguage(s.ui_language ?? null);
      return choice === null ? SYSTEM_LANGUAGE : choice;
    })(),
    initialH1AutoRename: s.initial_h1_auto_rename_enabled !== false,
    hideGitignoredFiles: s.hide_gitignored_files !== false,
    allNotesFileVisibility: {
      pdfs: s.all_notes_show_pdfs === true,
      images: s.all_notes_show_images === true,
      unsupported: s.all_notes_show_unsupported === true,
    },
    crashReporting: s.crash_reporting_enabled === true,
    analytics: s.analytics_enabled === true,
    explicitOrganization,
  };
}

/** The settings keys each form field writes. */
export function settingsOfForm(form: SettingsForm): Settings {
  return {
    auto_pull_interval_minutes: form.pullInterval,
    git_enabled: form.gitFeaturesEnabled,
    autogit_enabled: form.autoGitEnabled,
    autogit_idle_threshold_seconds: form.autoGitIdleThresholdSeconds,
    autogit_inactive_threshold_seconds: form.autoGitInactiveThresholdSeconds,
    auto_advance_inbox_after_organize: form.autoAdvanceInboxAfterOrganize,
    crash_reporting_enabled: form.crashReporting,
    analytics_enabled: form.analytics,
    release_channel: form.releaseChannel === 'alpha' ? 'alpha' : null,
    theme_mode: form.themeMode,
    ui_language: form.uiLanguage === SYSTEM_LANGUAGE ? null : form.uiLanguage,
    initial_h1_auto_rename_enabled: form.initialH1AutoRename,
    ai_features_enabled: form.aiFeaturesEnabled,
    default_ai_agent: form.defaultAiAgent,
    hide_gitignored_files: form.hideGitignoredFiles,
    all_notes_show_pdfs: form.allNotesFileVisibility.pdfs,
    all_notes_show_images: form.allNotesFileVisibility.images,
    all_notes_show_unsupported: form.allNotesFileVisibility.unsupported,
  };
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The form with the fields the user has not touched taken from a new base: an immediate
 * save or another window's save updates what the user left alone and keeps every edit.
 */
export function rebaseForm(form: SettingsForm, oldBase: SettingsForm, newBase: SettingsForm): SettingsForm {
  const next = { ...form } as Record<keyof SettingsForm, unknown>;
  for (const key of Object.keys(form) as Array<keyof SettingsForm>) {
    if (sameValue(form[key], oldBase[key])) next[key] = newBase[key];
  }
  return next as unknown as SettingsForm;
}

/**
 * What Save writes over the record just read from disk: only the keys whose form value
 * differs from the one the form was built from (so a key another window saved meanwhile
 * survives), then the consent and anonymous-id rules over the resulting record.
 */
export function savePatch(current: Settings, form: SettingsForm, base: SettingsForm): Settings {
  const wanted = settingsOfForm(form);
  const before = settingsOfForm(base);
  const patch: Settings = {};
  for (const [key, value] of Object.entries(wanted)) {
    if (!sameValue(value, before[key])) patch[key] = value;
  }
  const merged = { ...current, ...patch };
  const anyOn = merged.crash_reporting_enabled === true || merged.analytics_enabled === true;
  const consent = current.telemetry_consent === null || current.telemetry_consent === undefined ? null : anyOn;
  if (consent !== (current.telemetry_consent ?? null)) patch.telemetry_consent = consent;
  if (anyOn && (typeof current.anonymous_id !== 'string' || current.anonymous_id === '')) patch.anonymous_id = crypto.randomUUID();
  return patch;
}

/** The label of an agent in the default-agent selector. */
export const AGENT_CHOICES = AGENT_CATALOG;
