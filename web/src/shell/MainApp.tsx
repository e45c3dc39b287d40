// The main window's application at this stage of the front-end: the vault's notes, the
// open note, the build label, and the theme and language choices.
import { useEffect, useMemo, useState } from 'react';
import { errorText, invokeCommand } from './backend';
import { useAppSettings } from './appSettings';
import { localeLabel } from '../i18n/translate';
import { SUPPORTED_LOCALES, SYSTEM_LANGUAGE, parseUiLanguage } from '../i18n/locales';
import { useNoteTabs } from '../editor/noteTabs';
import { prefetchNoteContent } from '../editor/noteContentCache';
import { useVaultUiConfig } from '../inspector/vaultUiConfig';
import { useVaultSession } from '../vault/useVaultSession';
import './mainApp.css';

interface VaultList {
  vaults: Array<{ label: string; path: string }>;
  active_vault: string | null;
}

const LIST_LIMIT = 60;

export function useBuildNumber(): string {
  const [build, setBuild] = useState('');
  useEffect(() => {
    invokeCommand<string>('get_build_number').then(
      (value) => setBuild(typeof value === 'string' ? value : 'b?'),
      () => setBuild('b?'),
    );
  }, []);
  return build;
}

export default function MainApp() {
  const { t, locale, systemLocale, settings, setUiLanguage, toggleTheme, themeMode } = useAppSettings();
  const build = useBuildNumber();
  const [vaultPath, setVaultPath] = useState<string | null>(null);
  const [vaultLabel, setVaultLabel] = useState('');
  const [error, setError] = useState<string | null>(null);
  const tabs = useNoteTabs();
  useVaultUiConfig(vaultPath);
  const vault = useVaultSession(vaultPath, tabs, { showToast: setError, t });
  const { entries } = vault;

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const list = await invokeCommand<VaultList>('load_vault_list');
        const active = list?.active_vault ?? null;
        if (!alive || !active) return;
        setVaultPath(active);
        setVaultLabel(list.vaults.find((v) => v.path === active)?.label ?? active);
      } catch (e) {
        if (alive) setError(errorText(e));
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  const shown = useMemo(() => entries.filter((e) => e.isA !== 'Type').slice(0, LIST_LIMIT), [entries]);
  const active = tabs.tabs[0];
  const choice = parseUiLanguage(settings?.ui_language ?? null);
  const pickerValue = choice === null || choice === SYSTEM_LANGUAGE ? SYSTEM_LANGUAGE : choice;

  return (
    <div className="app-shell" data-testid="main-app">
      <header className="foundation-bar">
        <strong className="foundation-bar__name">Velto</strong>
        <span className="foundation-bar__vault" title={vaultPath ?? ''}>{vaultLabel || t('status.vault.default')}</span>
        <span className="foundation-bar__spacer" />
        <label className="foundation-bar__field">
          <span>{t('settings.language.label')}</span>
          <select
            data-testid="language-picker"
            value={pickerValue}
            onChange={(event) => {
              setUiLanguage(event.target.value).catch((e) => setError(errorText(e)));
            }}
          >
            <option value={SYSTEM_LANGUAGE}>{t('settings.language.system', { language: localeLabel(systemLocale, locale) })}</option>
            {SUPPORTED_LOCALES.map((code) => (
              <option key={code} value={code}>{localeLabel(code, locale)}</option>
            ))}
          </select>
        </label>
        <button type="button" className="foundation-button" data-testid="theme-toggle" onClick={() => toggleTheme().catch((e) => setError(errorText(e)))}>
          {themeMode === 'dark' ? t('command.settings.useLightMode') : t('command.settings.useDarkMode')}
        </button>
        <span className="foundation-bar__build" data-testid="build-number">{build}</span>
      </header>
      <div className="app">
        <aside className="app__note-list foundation-list" data-testid="note-list">
          <div className="foundation-list__title">{t('noteList.title.notes')}</div>
          <ul>
            {shown.map((entry) => (
              <li key={entry.path} data-note-path={entry.path} data-note-status={vault.getNoteStatus(entry.path)}>
                <button
                  type="button"
                  className={entry.path === tabs.activeTabPath ? 'foundation-list__item is-active' : 'foundation-list__item'}
                  onMouseEnter={() => entry.fileKind !== 'binary' && prefetchNoteContent(entry)}
                  onClick={() => tabs.handleSelectNote(entry)}
                >
                  <span className="foundation-list__item-title">{entry.title}</span>
                  <span className="foundation-list__item-snippet">{entry.snippet}</span>
                </button>
              </li>
            ))}
          </ul>
        </aside>
        <main className="app__editor foundation-editor" data-testid="editor">
          {active ? (
            <article>
              <h1 className="foundation-editor__title">{active.entry.title}</h1>
              <pre className="foundation-editor__text font-editor-mono" data-testid="note-content">{active.content}</pre>
            </article>
          ) : (
            <div className="centered-muted">{t('editor.empty.selectNote')}</div>
          )}
        </main>
      </div>
      {error && <div className="toast" role="status">{error}</div>}
    </div>
  );
}
