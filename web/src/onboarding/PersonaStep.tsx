// The role step: whether the user looks for experts, offers expertise, or both.
import { useState } from 'react';
import { Check, Handshake, Search, Users } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { CenteredScreen } from './CenteredScreen';
import type { Persona } from './flowModel';

export function PersonaStep({ t, initial, onAccept, onBack }: { t: Translator; initial: Persona; onAccept(persona: Persona): void; onBack(): void }) {
  const [persona, setPersona] = useState(initial);
  const [touched, setTouched] = useState(false);
  const any = persona.needsExpert || persona.offersExpertise;
  const cards = [
    { key: 'needsExpert' as const, icon: <Search size={18} aria-hidden /> },
    { key: 'offersExpertise' as const, icon: <Handshake size={18} aria-hidden /> },
  ];
  return (
    <CenteredScreen testId="persona-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--form onboarding-card--padded">
        <span className="onboarding-tile"><Users size={22} aria-hidden /></span>
        <h1 className="onboarding-title">{t('onboarding.persona.title')}</h1>
        <p className="onboarding-subtitle">{t('onboarding.persona.subtitle')}</p>
        <div className="persona-cards">
          {cards.map(({ key, icon }) => (
            <label key={key} className={`persona-card${persona[key] ? ' persona-card--selected' : ''}`} data-testid={`persona-${key}`}>
              <input
                type="checkbox"
                checked={persona[key]}
                onChange={(event) => {
                  setTouched(true);
                  setPersona((p) => ({ ...p, [key]: event.target.checked }));
                }}
              />
              <span className="persona-card__box">{persona[key] ? <Check size={12} aria-hidden /> : null}</span>
              {icon}
              <strong>{t(`onboarding.persona.${key}.label`)}</strong>
              <span>{t(`onboarding.persona.${key}.description`)}</span>
            </label>
          ))}
        </div>
        {touched && !any ? <p className="onboarding-error" role="alert">{t('onboarding.persona.error.atLeastOne')}</p> : null}
        <p className="onboarding-helper">{t('onboarding.persona.editableHint')}</p>
        <div className="onboarding-footer">
          <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="onboarding-back" onClick={onBack}>{t('onboarding.back')}</button>
          <button type="button" className="onboarding-button onboarding-button--primary" data-testid="persona-continue" disabled={!any} onClick={() => onAccept(persona)}>
            {t('onboarding.persona.continue')}
          </button>
        </div>
      </div>
    </CenteredScreen>
  );
}
