// The window's copy of the backend settings (its one settings writer), with the active
// locale and the theme mode derived from them.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { currentWindowLabel, emit as emitToWindows, errorText, invokeCommand, subscribe } from './backend';
import { emit, on } from './events';
import { createTranslator, type Translator } from '../i18n/translate';
import { resolveLocale, uiLanguageSettingValue, type LocaleCode } from '../i18n/locales';
import { applyAndStoreTheme, currentRootTheme, resolveThemeMode, type ThemeMode } from '../theme/themeMode';
import { normalizeSettings, type Settings } from '../settings/settingsModel';

export type { Settings } from '../settings/settingsModel';

/** A patch, or a patch computed from the store's current record. */
export type SettingsPatch = Settings | ((current: Settings) => Settings);

/** Sent to every window after a save: {from: the saving window's label, settings}. */
export const SETTINGS_SAVED_EVENT = 'settings-saved';

export type DateDisplayFormat = 'us' | 'european' | 'friendly' | 'iso';
/** How dates are shown: the settings file has no key for it, so always the friendly way. */
export const DATE_DISPLAY_FORMAT: DateDisplayFormat = 'friendly';

interface AppSettingsValue {
  settings: Settings | null;
  /** Set once `get_settings` answered or failed. */
  loaded: boolean;
  dateDisplayFormat: DateDisplayFormat;
  locale: LocaleCode;
  systemLocale: LocaleCode;
  t: Translator;
  themeMode: ThemeMode;
  saveSettings: (patch: SettingsPatch) => Promise<void>;
  setUiLanguage: (value: string | null) => Promise<void>;
  toggleTheme: () => Promise<void>;
}

const AppSettingsContext = createContext<AppSettingsValue | null>(null);

export function AppSettingsProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [themeMode, setThemeMode] = useState<ThemeMode>(() => currentRootTheme());
  const systemLocale = useMemo(() => resolveLocale('system'), []);
  const locale = useMemo(() => resolveLocale(settings?.ui_language ?? null, [systemLocale]), [settings, systemLocale]);

  // The store's own record: what saves start from. A file that cannot be read leaves the
  // defaults (an empty record), and the next save replaces the file, so a broken file never
  // keeps the user from answering a screen or saving a setting.
  const record = useRef<Settings | null>(null);
  // Saves run one at a time, the first once the load has answered.
  const [loaded] = useState(() => {
    let resolve = () => {};
    const promise = new Promise<void>((r) => (resolve = r));
    return { promise, resolve };
  });
  const saveChain = useRef<Promise<unknown>>(loaded.promise);
  useEffect(() => {
    let alive = true;
    const settle = (value: Settings) => {
      if (!alive) return;
      record.current ??= value;
      setSettings(record.current);
      loaded.resolve();
    };
    invokeCommand('get_settings').then(
      (value) => settle(normalizeSettings(value)),
      (error) => {
        console.warn('[settings] Failed to load settings:', errorText(error));
        settle({});
      },
    );
    // Another window's save: its record is the file now, so this window's next save keeps
    // what that one wrote.
    const unlisten = subscribe<{ from?: unknown; settings?: unknown }>(SETTINGS_SAVED_EVENT, (payload) => {
      if (!payload || typeof payload !== 'object' || payload.from === currentWindowLabel()) return;
      if (!payload.settings || typeof payload.settings !== 'object') return;
      record.current = normalizeSettings(payload.settings as Settings);
      setSettings(record.current);
    });
    return () => {
      alive = false;
      unlisten();
    };
  }, [loaded]);

  // Once the settings are known, and whenever theme_mode changes, the mode is the setting,
  // else the stored mode, else light; it is applied and written back for the start page.
  const themeSetting = settings?.theme_mode;
  useEffect(() => {
    if (settings === null) return;
    const mode = resolveThemeMode(themeSetting);
    applyAndStoreTheme(mode);
    setThemeMode(mode);
  }, [settings, themeSetting]);

  useEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  // A save writes the store's record with the patch's keys replaced, every other key kept.
  // A failed save is logged, changes nothing here, and rejects for the caller to show.
  const saveSettings = useCallback((patch: SettingsPatch) => {
    const run = saveChain.current.catch(() => undefined).then(async () => {
      const current = record.current ?? {};
      const next = normalizeSettings({ ...current, ...(typeof patch === 'function' ? patch(current) : patch) });
      try {
        await invokeCommand('save_settings', { settings: next });
      } catch (error) {
        console.warn('[settings] Failed to save settings:', errorText(error));
        throw error;
      }
      record.current = next;
      setSettings(next);
      emitToWindows(SETTINGS_SAVED_EVENT, { from: currentWindowLabel(), settings: next }).catch((error) =>
        console.warn('[settings] Failed to tell the other windows of the save:', errorText(error)));
      if ((current.hide_gitignored_files !== false) !== (next.hide_gitignored_files !== false)) {
        emit('velto:gitignored-visibility-changed', { hide: next.hide_gitignored_files !== false });
      }
    });
    saveChain.current = run;
    return run;
  }, []);

  useEffect(() => on('velto:toggle-gitignored-visibility', () => {
    saveSettings((current) => ({ hide_gitignored_files: current.hide_gitignored_files === false })).catch(() => undefined);
  }), [saveSettings]);

  const setUiLanguage = useCallback(
    (value: string | null) => saveSettings({ ui_language: uiLanguageSettingValue(value) }),
    [saveSettings],
  );

  const toggleTheme = useCallback(
    () => saveSettings({ theme_mode: currentRootTheme() === 'dark' ? 'light' : 'dark' }),
    [saveSettings],
  );

  const value = useMemo<AppSettingsValue>(() => ({
    settings,
    loaded: settings !== null,
    dateDisplayFormat: DATE_DISPLAY_FORMAT,
    locale,
    systemLocale,
    t: createTranslator(locale),
    themeMode,
    saveSettings,
    setUiLanguage,
    toggleTheme,
  }), [settings, locale, systemLocale, themeMode, saveSettings, setUiLanguage, toggleTheme]);

  return <AppSettingsContext.Provider value={value}>{children}</AppSettingsContext.Provider>;
}

export function useAppSettings(): AppSettingsValue {
  const value = useContext(AppSettingsContext);
  if (!value) throw new Error('useAppSettings must be used inside AppSettingsProvider');
  return value;
}
