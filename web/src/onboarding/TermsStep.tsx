// The terms step: what activation does, the acceptance of the two documents (readable in
// a dialog) and the start button that hands the accepted texts to the seed.
import { useState } from 'react';
import Markdown from 'react-markdown';
import { Dialog } from 'radix-ui';
import { FileSignature, KeyRound, Loader2, Rocket, ShieldCheck } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { CenteredScreen } from './CenteredScreen';
import type { OnboardingTerms } from './flowModel';
import { LEGAL_VERSION, PRIVACY_EN, TERMS_EN, legalDocument } from './legal';

export interface TermsStepProps {
  t: Translator;
  language: string;
  seedError: string | null;
  onAccept(terms: OnboardingTerms): Promise<void>;
  onBack(): void;
}

export function acceptedTerms(now: Date): OnboardingTerms {
  return { acceptedAt: now.toISOString(), termsVersion: LEGAL_VERSION, privacyVersion: LEGAL_VERSION, termsCanonicalText: TERMS_EN, privacyCanonicalText: PRIVACY_EN };
}

export function TermsStep({ t, language, seedError, onAccept, onBack }: TermsStepProps) {
  const [accepted, setAccepted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [reading, setReading] = useState<'tos' | 'privacy' | null>(null);
  const start = () => {
    setBusy(true);
    void onAccept(acceptedTerms(new Date())).finally(() => setBusy(false));
  };
  const rows = [
    { key: 'identity', icon: <KeyRound size={16} aria-hidden /> },
    { key: 'workspace', icon: <ShieldCheck size={16} aria-hidden /> },
    { key: 'launch', icon: <Rocket size={16} aria-hidden /> },
  ];
  return (
    <CenteredScreen testId="terms-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--form">
        <span className="onboarding-tile"><FileSignature size={22} aria-hidden /></span>
        <h1 className="onboarding-title">{t('onboarding.terms.title')}</h1>
        <p className="onboarding-subtitle">{t('onboarding.terms.subtitle')}</p>
        <ul className="terms-rows">
          {rows.map((row) => <li key={row.key}>{row.icon}{t(`onboarding.terms.next.${row.key}`)}</li>)}
        </ul>
        <div className="terms-accept">
          <input id="terms-accept" type="checkbox" data-testid="terms-accept" checked={accepted} onChange={(event) => setAccepted(event.target.checked)} />
          <label htmlFor="terms-accept">{t('onboarding.terms.accept.prefix')}</label>{' '}
          <button type="button" className="terms-link" data-testid="terms-open-tos" onClick={() => setReading('tos')}>{t('onboarding.terms.accept.tos')}</button>{' '}
          <span>{t('onboarding.terms.accept.middle')}</span>{' '}
          <button type="button" className="terms-link" data-testid="terms-open-privacy" onClick={() => setReading('privacy')}>{t('onboarding.terms.accept.privacy')}</button>.
        </div>
        {seedError ? <p className="onboarding-error" role="alert" data-testid="terms-error">{t('onboarding.terms.error', { error: seedError })}</p> : null}
        <div className="onboarding-footer">
          <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="onboarding-back" disabled={busy} onClick={onBack}>{t('onboarding.back')}</button>
          <button type="button" className="onboarding-button onboarding-button--primary" data-testid="terms-start" disabled={!accepted || busy} onClick={start}>
            {busy ? <Loader2 size={14} className="onboarding-spin" aria-hidden /> : null}
            {t('onboarding.terms.start')}
          </button>
        </div>
      </div>
      <Dialog.Root open={reading !== null} onOpenChange={(open) => { if (!open) setReading(null); }}>
        <Dialog.Portal>
          <Dialog.Overlay className="onboarding-dialog-overlay" />
          <Dialog.Content className="onboarding-dialog" data-testid="terms-document-dialog" onOpenAutoFocus={(event) => event.preventDefault()} aria-describedby={undefined}>
            <Dialog.Title className="onboarding-title">{t(reading === 'privacy' ? 'onboarding.terms.dialog.privacy' : 'onboarding.terms.dialog.tos')}</Dialog.Title>
            <div className="terms-document">
              <Markdown components={{ h1: () => null }}>{reading ? legalDocument(reading, language) : ''}</Markdown>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </CenteredScreen>
  );
}
