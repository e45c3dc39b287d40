// Publishing the public profile: confirm with a preview, publish, then the live address
// or the error with a retry. It cannot be closed while publishing.
import { useEffect, useState } from 'react';
import { Dialog } from 'radix-ui';
import { Check, Copy, Globe, LoaderCircle, TriangleAlert, Upload } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import { errorText } from '../../shell/backend';
import { openExternalUrl } from '../../properties/values';
import { copyTextWithFallback } from '../clipboard';
import { publicProfileUrl } from './webConfig';
import type { Competency, PushProfileResult } from './profilePublish';

export interface ProfilePreview {
  source: string;
  displayName?: string;
  role?: string;
  progressionHeadline?: string;
  competencies: Competency[];
}

interface Props {
  open: boolean;
  address: string;
  preview: ProfilePreview | null;
  onPublish(): Promise<PushProfileResult>;
  onClose(): void;
  t: Translator;
}

type Step = 'confirm' | 'publishing' | 'success' | 'error';

export function PublishProfileDialog({ open, address, preview, onPublish, onClose, t }: Props) {
  const [step, setStep] = useState<Step>('confirm');
  const [result, setResult] = useState<PushProfileResult | null>(null);
  const [error, setError] = useState('');
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!open) return;
    setStep('confirm');
    setCopied(false);
    setResult(null);
    setError('');
  }, [open]);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), 1_500);
    return () => clearTimeout(timer);
  }, [copied]);

  const publish = async () => {
    setStep('publishing');
    try {
      setResult(await onPublish());
      setStep('success');
    } catch (failure) {
      setError(errorText(failure));
      setStep('error');
    }
  };
  const url = result?.profile_url ?? '';
  const competencies = preview?.competencies ?? [];

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && step !== 'publishing' && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog mission-dialog" data-testid="publish-profile-dialog" data-step={step}
          onEscapeKeyDown={(e) => step === 'publishing' && e.preventDefault()}
          onPointerDownOutside={(e) => step === 'publishing' && e.preventDefault()}>
          {step === 'confirm' ? (
            <>
              <Upload size={20} className="mission-dialog__icon" />
              <Dialog.Title className="dialog__title">{t('publish.dialog.confirm.title')}</Dialog.Title>
              <Dialog.Description className="dialog__description">{t('publish.dialog.confirm.description')}</Dialog.Description>
              <div className="mission-mono" data-testid="publish-preview-url">{publicProfileUrl(address)}</div>
              {preview ? (
                <div className="mission-card mission-preview" data-testid="publish-profile-preview">
                  <div className="mission-preview__name">{preview.displayName} <span className="mission-chip">{preview.source}</span></div>
                  {preview.role ? <div className="mission-preview__role">{preview.role}</div> : null}
                  {preview.progressionHeadline ? <div className="mission-preview__headline">{preview.progressionHeadline}</div> : null}
                  <div className="mission-row__label">{t('publish.dialog.preview.services', { count: competencies.length })}</div>
                  <ul className="mission-preview__list">
                    {competencies.slice(0, 3).map((c, i) => (
                      <li key={`${c.name}-${i}`} data-testid="publish-preview-competency">
                        <div className="mission-preview__competency">{c.name}</div>
                        {c.summary ? <div className="mission-preview__description" data-testid="publish-preview-summary">{c.summary}</div> : null}
                        {c.proof ? <div className="mission-preview__proof"><Check size={11} /> {t('publish.dialog.preview.proofReady')}</div> : null}
                      </li>
                    ))}
                  </ul>
                  {competencies.length > 3 ? <div className="mission-preview__more" data-testid="publish-preview-more">{t('publish.dialog.preview.moreServices', { count: competencies.length - 3 })}</div> : null}
                  <div className="dialog__help">{t('publish.dialog.preview.sourceNotice')}</div>
                </div>
              ) : null}
              <div className="dialog__buttons">
                <button type="button" className="dialog__button" data-testid="publish-cancel" onClick={onClose}>{t('publish.dialog.confirm.cancel')}</button>
                <button type="button" className="dialog__button is-primary" data-testid="publish-confirm" autoFocus onClick={() => void publish()}>{t('publish.dialog.confirm.confirm')}</button>
              </div>
            </>
          ) : step === 'publishing' ? (
            <>
              <LoaderCircle size={20} className="mission-spin mission-dialog__icon" />
              <Dialog.Title className="dialog__title">{t('publish.dialog.publishing.title')}</Dialog.Title>
              <Dialog.Description className="dialog__description">{t('publish.dialog.publishing.description')}</Dialog.Description>
            </>
          ) : step === 'success' ? (
            <>
              <Globe size={20} className="mission-dialog__icon" />
              <Dialog.Title className="dialog__title">{t('publish.dialog.success.title')}</Dialog.Title>
              <Dialog.Description className="dialog__description">{t('publish.dialog.success.description')}</Dialog.Description>
              <div className="mission-inline">
                <a className="mission-mono" href={url} data-testid="publish-result-url" onClick={(e) => {
                  e.preventDefault();
                  openExternalUrl(url);
                }}>{url}</a>
                <button type="button" className="filter-icon-button" data-testid="publish-copy-url" aria-label={t('publish.dialog.success.copyAria')}
                  onClick={() => void copyTextWithFallback(url).then(() => setCopied(true), () => undefined)}>
                  {copied ? <Check size={14} /> : <Copy size={14} />}
                </button>
              </div>
              <div className="dialog__buttons">
                <button type="button" className="dialog__button is-primary" data-testid="publish-done" onClick={onClose}>{t('publish.dialog.success.close')}</button>
              </div>
            </>
          ) : (
            <>
              <TriangleAlert size={20} className="mission-dialog__icon is-danger" />
              <Dialog.Title className="dialog__title">{t('publish.dialog.error.title')}</Dialog.Title>
              <Dialog.Description className="dialog__description">{t('publish.dialog.error.description')}</Dialog.Description>
              <div className="mission-mono is-error" data-testid="publish-error-message">{error}</div>
              <div className="dialog__buttons">
                <button type="button" className="dialog__button" data-testid="publish-error-close" onClick={onClose}>{t('publish.dialog.error.close')}</button>
                <button type="button" className="dialog__button is-primary" data-testid="publish-retry" onClick={() => void publish()}>{t('publish.dialog.error.retry')}</button>
              </div>
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
