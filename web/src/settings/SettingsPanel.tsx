// The settings panel: a form copy of the settings written by Save, the controls that save at
// once (theme, git-ignored files, All Notes visibility), the identity read-only, and the
// sections' navigation that follows the scroll.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Bot, CreditCard, FolderGit2, Fingerprint, Palette, RefreshCw, Shield, Type, Workflow, X } from 'lucide-react';
import { createTranslator, localeLabel, type Translator } from '../i18n/translate';
import { SUPPORTED_LOCALES, SYSTEM_LANGUAGE, type LocaleCode } from '../i18n/locales';
import { AGENT_CATALOG, agentStatus, type AgentStatusMap } from '../ai/agentCatalog';
import { copyTextWithFallback } from '../ai/clipboard';
import { invokeCommand } from '../shell/backend';
import { applyAndStoreTheme } from '../theme/themeMode';
import { captureEvent, recordAllNotesVisibilityChanges } from '../telemetry/telemetry';
import type { SettingsPatch } from '../shell/appSettings';
import { formFromSettings, PULL_INTERVALS, rebaseForm, savePatch, thresholdOr, type Settings, type SettingsForm } from './settingsModel';
import './settings.css';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface SettingsPanelProps {
  open: boolean;
  settings: Settings | null;
  agentStatuses: AgentStatusMap | null;
  locale: LocaleCode;
  systemLocale: LocaleCode;
  identityAddress: string | null;
  vaultPath: string | null;
  onSave(patch: SettingsPatch): Promise<void>;
  onCopyMcpConfig?: () => void;
  isGitVault: boolean;
  explicitOrganizationEnabled: boolean;
  onSaveExplicitOrganization(enabled: boolean): void;
  onClose(): void;
  /** The section shown first (the AI workspace's "AI settings" opens at the agents). */
  initialSection?: SettingsSectionId;
}

interface IdentitySummary {
  address: string;
  displayName: string;
  fingerprint: string;
}
const NO_IDENTITY: IdentitySummary = { address: '', displayName: '', fingerprint: '' };

function useIdentitySummary(vaultPath: string | null): IdentitySummary {
  const [summary, setSummary] = useState(NO_IDENTITY);
  useEffect(() => {
    let alive = true;
    setSummary(NO_IDENTITY);
    if (!vaultPath) return undefined;
    invokeCommand('read_velto_identity_summary', { vaultPath }).then(
      (value) => {
        if (!alive || !value) return;
        const text = (key: string) => (typeof value[key] === 'string' ? (value[key] as string) : '');
        setSummary({ address: text('address'), displayName: text('displayName'), fingerprint: text('publicKeyHex') });
      },
      (error) => console.warn('[settings] Failed to read the identity:', error),
    );
    return () => {
      alive = false;
    };
  }, [vaultPath]);
  return summary;
}

export function shortFingerprint(hex: string): string {
  return hex.length > 32 ? `${hex.slice(0, 16)}…${hex.slice(-16)}` : hex;
}

const SECTIONS = [
  { id: 'identity', key: 'settings.section.identity.heading', icon: Fingerprint },
  { id: 'sync', key: 'settings.sync.title', icon: RefreshCw },
  { id: 'git', key: 'settings.autogit.title', icon: FolderGit2 },
  { id: 'appearance', key: 'settings.appearance.title', icon: Palette },
  { id: 'titles', key: 'settings.titles.title', icon: Type },
  { id: 'ai', key: 'settings.aiAgents.title', icon: Bot },
  { id: 'workflow', key: 'settings.workflow.title', icon: Workflow },
  { id: 'billing', key: 'settings.section.billing.heading', icon: CreditCard },
  { id: 'privacy', key: 'settings.privacy.title', icon: Shield },
] as const;
type SectionId = (typeof SECTIONS)[number]['id'];
export type SettingsSectionId = SectionId;

function Row({ label, description, children, id }: { label: string; description?: string; children: ReactNode; id?: string }) {
  return (
    <div className="settings-row">
      <div className="settings-row__text">
        <label className="settings-row__label" htmlFor={id}>{label}</label>
        {description ? <div className="settings-row__description">{description}</div> : null}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  );
}

function Switch({ checked, disabled, onChange, testId, label }: { checked: boolean; disabled?: boolean; onChange(value: boolean): void; testId: string; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className="settings-switch"
      data-testid={testId}
      onClick={() => onChange(!checked)}
    >
      <span className="settings-switch__thumb" />
    </button>
  );
}

function Section({ id, title, description, children, sectionRef }: { id: string; title: string; description?: string; children: ReactNode; sectionRef?: (el: HTMLElement | null) => void }) {
  return (
    <section className="settings-section" data-section={id} ref={sectionRef} data-testid={`settings-section-${id}`}>
      <h3 className="settings-section__title">{title}</h3>
      {description ? <p className="settings-section__description">{description}</p> : null}
      {children}
    </section>
  );
}

export function SettingsPanel(props: SettingsPanelProps) {
  if (!props.open) return null;
  return <OpenSettingsPanel {...props} />;
}

function OpenSettingsPanel(props: SettingsPanelProps) {
  const { settings, onSave, onClose, explicitOrganizationEnabled } = props;
  const [base, setBase] = useState<SettingsForm>(() => formFromSettings(settings, explicitOrganizationEnabled));
  const [form, setForm] = useState<SettingsForm>(base);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const baseRef = useRef(base);
  baseRef.current = base;

  // The settings changed (an immediate save, another window): the untouched fields follow.
  useEffect(() => {
    const next = formFromSettings(settings, explicitOrganizationEnabled);
    setForm((current) => rebaseForm(current, baseRef.current, next));
    setBase(next);
  }, [settings, explicitOrganizationEnabled]);

  const formLocale: LocaleCode = form.uiLanguage === SYSTEM_LANGUAGE ? props.systemLocale : form.uiLanguage;
  const t: Translator = useMemo(() => createTranslator(formLocale), [formLocale]);
  const identity = useIdentitySummary(props.vaultPath);
  const address = props.identityAddress || identity.address;

  const update = (patch: Partial<SettingsForm>) => setForm((current) => ({ ...current, ...patch }));
  const saveNow = (patch: Settings) => {
    onSave(patch).catch(() => setSaveError(t('settings.saveFailed')));
  };

  const save = useCallback(async () => {
    if (saving) return;
    setSaving(true);
    setSaveError(null);
    const wasOn = settings?.analytics_enabled === true;
    if (!wasOn && form.analytics) captureEvent('telemetry_opted_in');
    if (wasOn && !form.analytics) captureEvent('telemetry_opted_out');
    try {
      await onSave((current) => savePatch(current, form, baseRef.current));
    } catch {
      setSaveError(t('settings.saveFailed'));
      setSaving(false);
      return;
    }
    if (form.explicitOrganization !== baseRef.current.explicitOrganization) props.onSaveExplicitOrganization(form.explicitOrganization);
    setSaving(false);
    onClose();
  }, [saving, settings, form, onSave, onClose, props, t]);

  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        onClose();
      } else if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        event.stopPropagation();
        void saveRef.current();
      }
    };
    return registerKeyScope(onKey, { phase: 'capture' });
  }, [onClose]);

  const pullRef = useRef<HTMLSelectElement | null>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => pullRef.current?.focus(), 50);
    return () => window.clearTimeout(timer);
  }, []);

  // ---- navigation that follows the scroll ----
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const sectionEls = useRef(new Map<SectionId, HTMLElement>());
  const [activeSection, setActiveSection] = useState<SectionId>('identity');
  useEffect(() => {
    const root = scrollRef.current;
    if (!root || typeof IntersectionObserver === 'undefined') return undefined;
    const visible = new Set<Element>();
    const observer = new IntersectionObserver((records) => {
      for (const record of records) {
        if (record.isIntersecting) visible.add(record.target);
        else visible.delete(record.target);
      }
      const nearest = [...visible].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)[0];
      const id = nearest?.getAttribute('data-nav') as SectionId | null;
      if (id) setActiveSection(id);
    }, { root, rootMargin: '-10% 0px -70% 0px' });
    for (const el of sectionEls.current.values()) observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const sectionRef = (id: SectionId) => (el: HTMLElement | null) => {
    if (el) {
      el.setAttribute('data-nav', id);
      sectionEls.current.set(id, el);
    } else sectionEls.current.delete(id);
  };
  const goTo = (id: SectionId) => {
    setActiveSection(id);
    sectionEls.current.get(id)?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  };
  const initialSection = props.initialSection;
  useEffect(() => {
    if (!initialSection) return;
    setActiveSection(initialSection);
    sectionEls.current.get(initialSection)?.scrollIntoView?.({ block: 'start' });
  }, [initialSection]);

  const gitControlsOn = form.gitFeaturesEnabled && props.isGitVault;
  const gitDescription = !form.gitFeaturesEnabled ? t('settings.autogit.description.gitDisabled')
    : !props.isGitVault ? t('settings.autogit.description.disabled') : t('settings.autogit.description.enabled');
  const statuses = props.agentStatuses;
  const chosen = statuses ? agentStatus(statuses, form.defaultAiAgent) : null;
  const chosenEntry = AGENT_CATALOG.find((entry) => entry.id === form.defaultAiAgent) ?? AGENT_CATALOG[0];

  const thresholdField = (key: 'autoGitIdleThresholdSeconds' | 'autoGitInactiveThresholdSeconds', label: string, testId: string) => (
    <Row label={label} id={testId}>
      <input
        id={testId}
        data-testid={testId}
        type="number"
        min={1}
        step={1}
        spellCheck={false}
        className="settings-input settings-input--compact"
        disabled={!gitControlsOn}
        defaultValue={form[key]}
        key={form[key]}
        onBlur={(event) => {
          const next = thresholdOr(event.currentTarget.valueAsNumber, form[key]);
          event.currentTarget.value = String(next);
          update({ [key]: next } as Partial<SettingsForm>);
        }}
      />
    </Row>
  );

  return (
    <div
      className="settings-backdrop"
      data-testid="settings-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="settings-card" role="dialog" aria-modal="true" aria-label={t('settings.title')} id="app-settings" data-testid="app-settings" lang={formLocale}>
        <header className="settings-header">
          <h2>{t('settings.title')}</h2>
          <button type="button" className="settings-icon-button" title={t('settings.close')} aria-label={t('settings.close')} data-testid="settings-close" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </header>
        <div className="settings-body">
          <nav className="settings-nav" aria-label={t('settings.title')}>
            {SECTIONS.map(({ id, key, icon: Icon }) => (
              <button key={id} type="button" className="settings-nav__item" aria-current={activeSection === id ? 'true' : undefined} data-testid={`settings-nav-${id}`} onClick={() => goTo(id)}>
                <Icon size={14} aria-hidden />
                <span>{t(key)}</span>
              </button>
            ))}
          </nav>
          <div className="settings-content" ref={scrollRef}>
            <Section id="identity" title={t('settings.section.identity.heading')} sectionRef={sectionRef('identity')}>
              <Row label={t('settings.identity.addressLabel')} description={t('settings.identity.addressHelp')}>
                <code className="settings-code" data-testid="settings-identity-address">{address || '—'}</code>
                <button type="button" className="settings-button" disabled={!address} onClick={() => void copyTextWithFallback(address).catch(() => undefined)}>
                  {t('settings.identity.addressCopy')}
                </button>
              </Row>
              <Row label={t('settings.identity.displayNameLabel')} description={t('settings.identity.displayNameHelp')} id="settings-display-name">
                <input id="settings-display-name" className="settings-input" readOnly spellCheck={false} value={identity.displayName} />
              </Row>
              <Row
                label={t('settings.identity.fingerprintLabel')}
                description={identity.fingerprint ? t('settings.identity.fingerprintHelp') : t('settings.identity.fingerprintMissing')}
              >
                <code className="settings-code">{shortFingerprint(identity.fingerprint) || '—'}</code>
              </Row>
            </Section>
            <Section id="sync" title={t('settings.sync.title')} description={t('settings.sync.description')} sectionRef={sectionRef('sync')}>
              <Row label={t('settings.pullInterval')} id="settings-pull-interval">
                <select
                  id="settings-pull-interval"
                  ref={pullRef}
                  data-testid="settings-pull-interval"
                  className="settings-input settings-input--compact"
                  value={form.pullInterval}
                  onChange={(event) => update({ pullInterval: Number(event.target.value) })}
                >
                  {(PULL_INTERVALS as readonly number[]).includes(form.pullInterval) ? null : <option value={form.pullInterval}>{form.pullInterval}</option>}
                  {PULL_INTERVALS.map((n) => <option key={n} value={n}>{n}</option>)}
                </select>
              </Row>
              <Row label={t('settings.releaseChannel')} id="settings-release-channel">
                <select
                  id="settings-release-channel"
                  data-testid="settings-release-channel"
                  className="settings-input settings-input--compact"
                  value={form.releaseChannel}
                  onChange={(event) => update({ releaseChannel: event.target.value === 'alpha' ? 'alpha' : 'stable' })}
                >
                  <option value="stable">{t('settings.releaseStable')}</option>
                  <option value="alpha">{t('settings.releaseAlpha')}</option>
                </select>
              </Row>
            </Section>
            <Section id="git" title={t('settings.autogit.title')} description={gitDescription} sectionRef={sectionRef('git')}>
              <Row label={t('settings.git.enable')} description={t('settings.git.enableDescription')}>
                <Switch label={t('settings.git.enable')} testId="settings-git-enabled" checked={form.gitFeaturesEnabled} onChange={(v) => update({ gitFeaturesEnabled: v })} />
              </Row>
              <Row label={t('settings.autogit.enable')} description={t('settings.autogit.enableDescription')}>
                <Switch label={t('settings.autogit.enable')} testId="settings-autogit-enabled" disabled={!gitControlsOn} checked={form.autoGitEnabled} onChange={(v) => update({ autoGitEnabled: v })} />
              </Row>
              {thresholdField('autoGitIdleThresholdSeconds', t('settings.autogit.idleThreshold'), 'settings-autogit-idle')}
              {thresholdField('autoGitInactiveThresholdSeconds', t('settings.autogit.inactiveThreshold'), 'settings-autogit-inactive')}
            </Section>
            <Section id="appearance" title={t('settings.appearance.title')} description={t('settings.appearance.description')} sectionRef={sectionRef('appearance')}>
              <Row label={t('settings.theme.label')}>
                <div role="radiogroup" aria-label={t('settings.theme.label')} className="settings-segmented">
                  {(['light', 'dark'] as const).map((mode) => (
                    <button
                      key={mode}
                      type="button"
                      role="radio"
                      aria-checked={form.themeMode === mode}
                      data-testid={`settings-theme-${mode}`}
                      onClick={() => {
                        applyAndStoreTheme(mode);
                        update({ themeMode: mode });
                        saveNow({ theme_mode: mode });
                      }}
                    >
                      {t(`settings.theme.${mode}`)}
                    </button>
                  ))}
                </div>
              </Row>
            </Section>
            <Section id="language" title={t('settings.language.title')} description={t('settings.language.description')}>
              <Row label={t('settings.language.label')} description={t('settings.language.summary')} id="settings-language">
                <select
                  id="settings-language"
                  data-testid="settings-language"
                  className="settings-input"
                  value={form.uiLanguage}
                  onChange={(event) => update({ uiLanguage: event.target.value as SettingsForm['uiLanguage'] })}
                >
                  <option value={SYSTEM_LANGUAGE}>{t('settings.language.system', { language: localeLabel(props.systemLocale, formLocale) })}</option>
                  {SUPPORTED_LOCALES.map((code) => <option key={code} value={code}>{localeLabel(code, formLocale)}</option>)}
                </select>
              </Row>
            </Section>
            <Section id="titles" title={t('settings.titles.title')} description={t('settings.titles.description')} sectionRef={sectionRef('titles')}>
              <Row label={t('settings.titles.autoRename')} description={t('settings.titles.autoRenameDescription')}>
                <Switch label={t('settings.titles.autoRename')} testId="settings-h1-rename" checked={form.initialH1AutoRename} onChange={(v) => update({ initialH1AutoRename: v })} />
              </Row>
            </Section>
            <Section id="vault-content" title={t('settings.vaultContent.title')} description={t('settings.vaultContent.description')}>
              <Row label={t('settings.vaultContent.hideGitignored')} description={t('settings.vaultContent.hideGitignoredDescription')}>
                <Switch
                  label={t('settings.vaultContent.hideGitignored')}
                  testId="settings-hide-gitignored"
                  checked={form.hideGitignoredFiles}
                  onChange={(v) => {
                    update({ hideGitignoredFiles: v });
                    saveNow({ hide_gitignored_files: v });
                  }}
                />
              </Row>
              <div className="settings-subheading">{t('settings.allNotesVisibility.title')}</div>
              <p className="settings-section__description">{t('settings.allNotesVisibility.description')}</p>
              {(['pdfs', 'images', 'unsupported'] as const).map((category) => (
                <label key={category} className="settings-check">
                  <input
                    type="checkbox"
                    data-testid={`settings-all-notes-${category}`}
                    checked={form.allNotesFileVisibility[category]}
                    onChange={(event) => {
                      const before = form.allNotesFileVisibility;
                      const after = { ...before, [category]: event.target.checked };
                      recordAllNotesVisibilityChanges(before, after);
                      update({ allNotesFileVisibility: after });
                      saveNow({ all_notes_show_pdfs: after.pdfs, all_notes_show_images: after.images, all_notes_show_unsupported: after.unsupported });
                    }}
                  />
                  <span>
                    <span className="settings-row__label">{t(`settings.allNotesVisibility.${category}`)}</span>
                    <span className="settings-row__description">{t(`settings.allNotesVisibility.${category}Description`)}</span>
                  </span>
                </label>
              ))}
            </Section>
            <Section id="ai" title={t('settings.aiAgents.title')} description={t('settings.aiAgents.description')} sectionRef={sectionRef('ai')}>
              <Row label={t('settings.aiFeatures.enable')} description={t('settings.aiFeatures.enableDescription')}>
                <Switch label={t('settings.aiFeatures.enable')} testId="settings-ai-enabled" checked={form.aiFeaturesEnabled} onChange={(v) => update({ aiFeaturesEnabled: v })} />
              </Row>
              <Row
                label={t('settings.aiAgents.default')}
                id="settings-default-agent"
                description={chosen?.status === 'installed'
                  ? t('settings.aiAgents.ready', { agent: chosenEntry.label, version: chosen.version ? ` ${chosen.version}` : '' })
                  : t('settings.aiAgents.missing', { agent: chosenEntry.label })}
              >
                <select
                  id="settings-default-agent"
                  data-testid="settings-default-agent"
                  className="settings-input"
                  disabled={!form.aiFeaturesEnabled}
                  value={form.defaultAiAgent}
                  onChange={(event) => update({ defaultAiAgent: event.target.value as SettingsForm['defaultAiAgent'] })}
                >
                  {AGENT_CATALOG.map((entry) => {
                    const status = statuses ? agentStatus(statuses, entry.id) : null;
                    const suffix = status?.status === 'installed'
                      ? ` (${t('settings.aiAgents.installed')}${status.version ? ` ${status.version}` : ''})`
                      : ` (${t('settings.aiAgents.notInstalled')})`;
                    return <option key={entry.id} value={entry.id}>{entry.label}{suffix}</option>;
                  })}
                </select>
              </Row>
              {props.onCopyMcpConfig ? (
                <button type="button" className="settings-button" onClick={props.onCopyMcpConfig}>{t('ai.panel.copyMcpConfig')}</button>
              ) : null}
            </Section>
            <Section id="workflow" title={t('settings.workflow.title')} description={t('settings.workflow.description')} sectionRef={sectionRef('workflow')}>
              <Row label={t('settings.workflow.explicit')} description={t('settings.workflow.explicitDescription')}>
                <Switch label={t('settings.workflow.explicit')} testId="settings-explicit-organization" checked={form.explicitOrganization} onChange={(v) => update({ explicitOrganization: v })} />
              </Row>
              <Row label={t('settings.workflow.autoAdvance')} description={t('settings.workflow.autoAdvanceDescription')}>
                <Switch label={t('settings.workflow.autoAdvance')} testId="settings-auto-advance" checked={form.autoAdvanceInboxAfterOrganize} onChange={(v) => update({ autoAdvanceInboxAfterOrganize: v })} />
              </Row>
            </Section>
            <Section id="privacy" title={t('settings.privacy.title')} description={t('settings.privacy.description')} sectionRef={sectionRef('privacy')}>
              {([['crashReporting', 'settings.privacy.crashReporting'], ['analytics', 'settings.privacy.analytics']] as const).map(([field, key]) => (
                <label key={field} className="settings-check">
                  <input type="checkbox" data-testid={`settings-${field}`} checked={form[field]} onChange={(event) => update({ [field]: event.target.checked })} />
                  <span>
                    <span className="settings-row__label">{t(key)}</span>
                    <span className="settings-row__description">{t(`${key}Description`)}</span>
                  </span>
                </label>
              ))}
            </Section>
            <Section id="billing" title={t('settings.section.billing.heading')} sectionRef={sectionRef('billing')}>
              {([['dezavEda', 'subscribeAction'], ['paymentLink', null], ['stripeConnect', 'connectAction']] as const).map(([item, action]) => (
                <Row key={item} label={t(`settings.billing.${item}.title`)} description={t(`settings.billing.${item}.description`)}>
                  <span className="settings-badge">{t('sidebar.disabled.comingSoon')}</span>
                  {action ? <button type="button" className="settings-button" disabled>{t(`settings.billing.${item}.${action}`)}</button> : null}
                </Row>
              ))}
              <p className="settings-section__description">{t('settings.billing.note')}</p>
            </Section>
          </div>
        </div>
        <footer className="settings-footer">
          <span className="settings-footer__hint">{t('settings.footerShortcut')}</span>
          {saveError ? <span className="settings-footer__error" role="alert" data-testid="settings-save-error">{saveError}</span> : null}
          <button type="button" className="settings-button" data-testid="settings-cancel" onClick={onClose}>{t('settings.cancel')}</button>
          <button type="button" className="settings-button settings-button--primary" data-testid="settings-save" disabled={saving} onClick={() => void save()}>{t('settings.save')}</button>
        </footer>
      </div>
    </div>
  );
}
