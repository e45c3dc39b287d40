// Offering git for a vault that has none: "Never for this vault", "Not now", or
// "Initialize Git", which keeps the dialog open with the backend's reason on failure.
import { useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import { errorText } from '../shell/backend';
import '../navigation/viewDialog.css';
import './git.css';

export interface GitInitPromptProps {
  open: boolean;
  onNever(): void;
  onNotNow(): void;
  onInitialize(): Promise<void>;
  t: Translator;
}

export function GitInitPrompt({ open, onNever, onNotNow, onInitialize, t }: GitInitPromptProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const initialize = async () => {
    setBusy(true);
    setError(null);
    try {
      await onInitialize();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && !busy && onNotNow()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog git-dialog" style={{ maxWidth: 460 }} data-testid="git-init-prompt">
          <Dialog.Title className="dialog__title">{t('git.init.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('git.init.description')}</Dialog.Description>
          {error ? <div className="dialog__error" data-testid="git-init-error">{error}</div> : null}
          <div className="dialog__buttons">
            <button type="button" className="dialog__button" disabled={busy} data-testid="git-init-never" onClick={onNever}>{t('git.init.never')}</button>
            <button type="button" className="dialog__button" disabled={busy} data-testid="git-init-not-now" onClick={onNotNow}>{t('git.init.notNow')}</button>
            <button type="button" className="dialog__button is-primary" disabled={busy} data-testid="git-init-submit" onClick={() => void initialize()}>
              {busy ? t('git.init.initializing') : t('git.init.initialize')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
