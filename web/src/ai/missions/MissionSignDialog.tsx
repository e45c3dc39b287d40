// Signing the deliverable: the expert's name (asked only until one is remembered), the
// sign-off note and the minutes spent reviewing.
import { useEffect, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../../i18n/translate';
import { errorText } from '../../shell/backend';
import { validExpertName } from './missionFields';
import { todayUtc } from './format';
import type { Signature } from './certificate';

interface Props {
  open: boolean;
  rememberedName: string;
  onClose(): void;
  onSign(signature: Signature): Promise<void>;
  t: Translator;
}

const statementFor = (t: Translator, name: string) =>
  t('mission.signDialog.defaultStatement', { expertName: name.trim() || '___', date: todayUtc() });

/** Minutes as a positive decimal integer, else null. */
export function parseMinutes(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const minutes = Number.parseInt(text, 10);
  return Number.isFinite(minutes) && minutes > 0 ? minutes : null;
}

export function MissionSignDialog({ open, rememberedName, onClose, onSign, t }: Props) {
  const remembered = validExpertName(rememberedName) ? rememberedName.trim() : '';
  const [name, setName] = useState(remembered);
  const [statement, setStatement] = useState('');
  const [minutes, setMinutes] = useState('30');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setName(remembered);
    setStatement(statementFor(t, remembered));
    setMinutes('30');
    setError(null);
    setBusy(false);
    // Reset on every opening only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const changeName = (value: string) => {
    setName(value);
    if (statement.includes('___') || statement.trim() === '') setStatement(statementFor(t, value));
  };

  const submit = async () => {
    if (busy) return;
    if (!validExpertName(name)) return setError(t('mission.signDialog.errorExpertName'));
    const parsed = parseMinutes(minutes);
    if (parsed === null) return setError(t('mission.signDialog.errorMinutes'));
    if (statement.trim() === '') return setError(t('mission.signDialog.errorStatement'));
    setError(null);
    setBusy(true);
    try {
      await onSign({ signatureText: statement, auditDurationSeconds: parsed * 60, expertName: name.trim() });
      setBusy(false);
      onClose();
    } catch (failure) {
      setBusy(false);
      setError(errorText(failure) || t('mission.signDialog.errorGeneric'));
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog mission-dialog" data-testid="mission-sign-dialog">
          <Dialog.Title className="dialog__title">{t('mission.signDialog.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('mission.signDialog.intro')}</Dialog.Description>
          <form onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}>
            {remembered === '' ? (
              <>
                <label className="dialog__label" htmlFor="certify-expert-name">{t('mission.signDialog.expertNameLabel')}</label>
                <input id="certify-expert-name" data-testid="certify-expert-name" className="dialog__input" spellCheck={false} autoComplete="off"
                  placeholder={t('mission.signDialog.expertNamePlaceholder')} value={name} onChange={(e) => changeName(e.target.value)} />
                <div className="dialog__help">{t('mission.signDialog.expertNameHelp')}</div>
              </>
            ) : null}
            <label className="dialog__label" htmlFor="certify-signature">{t('mission.signDialog.statementLabel')}</label>
            <textarea id="certify-signature" data-testid="certify-signature" className="dialog__input mission-dialog__textarea" rows={3} spellCheck={false}
              value={statement} onChange={(e) => setStatement(e.target.value)} />
            <label className="dialog__label" htmlFor="certify-duration">{t('mission.signDialog.timeLabel')}</label>
            <input id="certify-duration" data-testid="certify-duration" className="dialog__input" type="text" inputMode="numeric" spellCheck={false}
              value={minutes} onChange={(e) => setMinutes(e.target.value)} />
            <div className="mission-notice">{t('mission.certifyDialog.responsibilityNotice')}</div>
            {error ? <div className="dialog__error" role="alert" data-testid="certify-error">{error}</div> : null}
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" disabled={busy} onClick={onClose}>{t('common.cancel')}</button>
              <button type="submit" className="dialog__button is-primary" disabled={busy} data-testid="certify-submit">
                {busy ? t('mission.signDialog.submitting') : t('mission.signDialog.submit')}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
