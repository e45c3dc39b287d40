// The profile step: the identity's name, company, e-mail, country, industry and photo,
// prefilled from the scan, the company and the system's mail accounts.
import { useMemo, useRef, useState } from 'react';
import { Camera, Check, ChevronDown, UserRound } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { CenteredScreen } from './CenteredScreen';
import type { DetectedMailAccounts, FieldSource, FieldSources, OnboardingProfile, ProfileFormValues, ScanInsights } from './flowModel';
import { ONBOARDING_COUNTRIES, SPECIALTY_DOMAINS, generateInitialsAvatar, isValidEmail } from './profileRules';
import { avatarDataUrlFromFile } from './avatarImage';

const SOURCE_KEYS: Record<FieldSource, string> = {
  ai_scan: 'onboarding.profile.source.aiScan',
  mail_native: 'onboarding.profile.source.mailNative',
  datagouv_lookup: 'onboarding.profile.source.datagouvLookup',
  user_input: 'onboarding.profile.source.userInput',
};

export interface ProfileStepProps {
  t: Translator;
  avatarSeed: string;
  initial: ProfileFormValues;
  sources: FieldSources;
  initialAvatar: string | null;
  insights: ScanInsights;
  leaderNames: string[];
  apeLabel: string | null;
  emails: DetectedMailAccounts;
  onAccept(profile: OnboardingProfile): void;
  onBack?: () => void;
}

export function ProfileStep({ t, avatarSeed, initial, sources, initialAvatar, insights, leaderNames, apeLabel, emails, onAccept, onBack }: ProfileStepProps) {
  const [values, setValues] = useState(initial);
  const [uploaded, setUploaded] = useState<string | null>(initialAvatar);
  const [avatarError, setAvatarError] = useState<string | null>(null);
  const [left, setLeft] = useState<{ displayName?: boolean; email?: boolean }>({});
  const [emailMenu, setEmailMenu] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const generated = useMemo(() => generateInitialsAvatar(values.displayName.trim() === '' ? '?' : values.displayName, avatarSeed), [values.displayName, avatarSeed]);
  const set = (key: keyof ProfileFormValues, value: string) => setValues((v) => ({ ...v, [key]: value }));
  const nameOk = values.displayName.trim() !== '';
  const emailOk = isValidEmail(values.email);
  const specialtyOk = values.specialty !== '';
  const badge = (field: keyof FieldSources) => (sources[field] ? <span className="onboarding-badge" data-testid={`profile-source-${field}`}>{t(SOURCE_KEYS[sources[field]!])}</span> : null);
  const showInsights = values.bio.trim() !== '' || [insights.domains, insights.skills, insights.strengths, insights.watchouts, insights.diagnosticItems].some((l) => l.length > 0);

  const choosePhoto = async (file: File | undefined) => {
    if (!file) return;
    setAvatarError(null);
    try {
      setUploaded(await avatarDataUrlFromFile(file));
    } catch (error) {
      console.warn('[onboarding] Photo refused:', error);
      setAvatarError(t('onboarding.profile.field.avatar.invalid'));
    }
  };

  const submit = () => {
    if (!nameOk || !emailOk || !specialtyOk) return;
    onAccept({
      displayName: values.displayName.trim(),
      companyName: values.companyName.trim(),
      email: values.email.trim(),
      country: values.country,
      specialty: values.specialty,
      avatarDataUrl: uploaded ?? generated,
      bio: values.bio,
      avatarSeed,
      scanInsights: insights,
    });
  };

  return (
    <CenteredScreen testId="profile-validation-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--banded onboarding-card--form">
        <header className="onboarding-band onboarding-band--bottom">
          <span className="onboarding-tile"><UserRound size={22} aria-hidden /></span>
          <h1 className="onboarding-title">{t('onboarding.profile.title')}</h1>
          <p className="onboarding-subtitle">{t('onboarding.profile.subtitle')}</p>
        </header>
        <div className="onboarding-body">
          <div className="onboarding-field">
            <span className="onboarding-label">{t('onboarding.profile.field.avatar')} {badge('avatar')}</span>
            <div className="profile-avatar">
              <button type="button" className="profile-avatar__image" data-testid="profile-avatar" onClick={() => fileInput.current?.click()} aria-label={t('onboarding.profile.field.avatar')}>
                <img src={uploaded ?? generated} alt="" data-testid="profile-avatar-image" data-uploaded={uploaded ? 'true' : 'false'} />
                <span className="profile-avatar__overlay"><Camera size={20} aria-hidden /></span>
              </button>
              <button type="button" className="onboarding-button onboarding-button--outline onboarding-button--small" onClick={() => fileInput.current?.click()}>
                {t(uploaded ? 'onboarding.profile.field.avatar.replaceButton' : 'onboarding.profile.field.avatar.uploadButton')}
              </button>
              <input
                ref={fileInput}
                type="file"
                hidden
                accept="image/png,image/jpeg,image/webp,image/gif"
                data-testid="profile-avatar-input"
                onChange={(event) => {
                  void choosePhoto(event.target.files?.[0]);
                  event.target.value = '';
                }}
              />
            </div>
            {avatarError ? <p className="onboarding-error" role="alert" data-testid="profile-avatar-error">{avatarError}</p> : null}
          </div>
          <div className="onboarding-field">
            <label className="onboarding-label" htmlFor="profile-display-name">{t('onboarding.profile.field.displayName')} {badge('displayName')}</label>
            {leaderNames.length > 1 ? (
              <select
                className="onboarding-input"
                data-testid="profile-leader-picker"
                value={leaderNames.includes(values.displayName) ? values.displayName : ''}
                onChange={(event) => {
                  set('displayName', event.target.value);
                  setLeft((l) => ({ ...l, displayName: true }));
                }}
              >
                <option value="" disabled>—</option>
                {leaderNames.map((name) => <option key={name} value={name}>{name}</option>)}
              </select>
            ) : null}
            <input
              id="profile-display-name"
              data-testid="profile-display-name"
              className="onboarding-input"
              spellCheck={false}
              value={values.displayName}
              placeholder={t('onboarding.profile.field.displayName.placeholder')}
              onChange={(event) => set('displayName', event.target.value)}
              onBlur={() => setLeft((l) => ({ ...l, displayName: true }))}
            />
            {leaderNames.length > 1 ? <p className="onboarding-helper">{t('onboarding.profile.field.displayName.dirigeantsHint')}</p> : null}
            {left.displayName && !nameOk ? <p className="onboarding-error">{t('onboarding.profile.field.displayName.required')}</p> : null}
          </div>
          <div className="onboarding-field">
            <label className="onboarding-label" htmlFor="profile-company">{t('onboarding.profile.field.companyName')} {badge('companyName')}</label>
            <input
              id="profile-company"
              data-testid="profile-company"
              className="onboarding-input"
              spellCheck={false}
              value={values.companyName}
              placeholder={t('onboarding.profile.field.companyName.placeholder')}
              onChange={(event) => set('companyName', event.target.value)}
            />
          </div>
          <div className="onboarding-field">
            <label className="onboarding-label" htmlFor="profile-email">{t('onboarding.profile.field.email')} {badge('email')}</label>
            <div className="profile-email">
              <input
                id="profile-email"
                data-testid="profile-email"
                type="email"
                className="onboarding-input"
                spellCheck={false}
                value={values.email}
                placeholder={t('onboarding.profile.field.email.placeholder')}
                onChange={(event) => set('email', event.target.value)}
                onBlur={() => setLeft((l) => ({ ...l, email: true }))}
              />
              {emails.all.length > 1 ? (
                <button type="button" className="profile-email__trigger" aria-label={t('onboarding.profile.field.email.detectedAria')} data-testid="profile-email-detected" onClick={() => setEmailMenu((o) => !o)}>
                  <ChevronDown size={14} aria-hidden />
                </button>
              ) : null}
              {emailMenu ? (
                <div className="profile-email__menu" role="menu">
                  {emails.all.map((address) => (
                    <button key={address} type="button" role="menuitem" onClick={() => { set('email', address); setEmailMenu(false); }}>
                      {address === values.email ? <Check size={12} aria-hidden /> : <span className="profile-email__spacer" />}
                      {address}
                    </button>
                  ))}
                </div>
              ) : null}
            </div>
            {left.email && !emailOk ? <p className="onboarding-error">{t('onboarding.profile.field.email.invalid')}</p> : null}
          </div>
          <div className="onboarding-row">
            <div className="onboarding-field">
              <label className="onboarding-label" htmlFor="profile-country">{t('onboarding.profile.field.country')}</label>
              <select id="profile-country" data-testid="profile-country" className="onboarding-input" value={values.country} onChange={(event) => set('country', event.target.value)}>
                {ONBOARDING_COUNTRIES.map((c) => <option key={c.code} value={c.code}>{c.label}</option>)}
              </select>
            </div>
            <div className="onboarding-field">
              <label className="onboarding-label" htmlFor="profile-specialty">{t('onboarding.profile.field.specialty')} {badge('specialty')}</label>
              <select id="profile-specialty" data-testid="profile-specialty" className="onboarding-input" value={values.specialty} onChange={(event) => set('specialty', event.target.value)}>
                <option value="" disabled>{t('onboarding.profile.field.specialty.placeholder')}</option>
                {SPECIALTY_DOMAINS.map((d) => <option key={d.id} value={d.id}>{d.label}</option>)}
              </select>
              {apeLabel ? <p className="onboarding-helper">{t('onboarding.profile.field.specialty.apeHint', { label: apeLabel })}</p> : null}
            </div>
          </div>
          {showInsights ? (
            <div className="profile-insights" data-testid="profile-insights">
              <label className="onboarding-label" htmlFor="profile-bio">{t('onboarding.profile.insights.bio.label')}</label>
              <textarea id="profile-bio" className="onboarding-input" rows={4} spellCheck={false} value={values.bio} placeholder={t('onboarding.profile.insights.bio.placeholder')} onChange={(event) => set('bio', event.target.value)} />
              {insights.domains.length > 0 ? (
                <>
                  <p className="onboarding-label">{t('onboarding.profile.insights.domains.heading')}</p>
                  <div className="profile-insights__domains">{insights.domains.map((d) => <span key={d.id} className="onboarding-badge onboarding-badge--outline">{d.shortLabel || d.id}</span>)}</div>
                </>
              ) : null}
              {insights.skills.length > 0 ? (
                <>
                  <p className="onboarding-label">{t('onboarding.profile.insights.skills.heading')}</p>
                  <ol className="profile-insights__skills">
                    {insights.skills.map((skill, index) => (
                      <li key={`${skill.name}-${index}`}><span className="profile-insights__number">{index + 1}</span><strong>{skill.name}</strong>{skill.summary ? <span>{skill.summary}</span> : null}</li>
                    ))}
                  </ol>
                </>
              ) : null}
            </div>
          ) : null}
        </div>
        <footer className="onboarding-footer onboarding-band onboarding-band--top">
          {onBack ? <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="onboarding-back" onClick={onBack}>{t('onboarding.back')}</button> : <span />}
          <button type="button" className="onboarding-button onboarding-button--primary" data-testid="profile-continue" disabled={!nameOk || !emailOk || !specialtyOk} onClick={submit}>
            {t('onboarding.profile.continue')}
          </button>
        </footer>
      </div>
    </CenteredScreen>
  );
}
