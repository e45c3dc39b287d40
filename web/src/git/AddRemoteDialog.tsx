// Connecting a vault that has no remote. The backend checks that the remote's history is
// safe to use and removes the remote again when it is not.
import { useEffect, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import '../navigation/viewDialog.css';
import './git.css';

export interface AddRemoteDialogProps {
  open: boolean;
  /** Answers null once connected, else the error to show. */
  onSubmit(url: string): Promise<string | null>;
  onClose(): void;
  t: Translator;
}

export function AddRemoteDialog({ open, onSubmit, onClose, t }: AddRemoteDialogProps) {
  const [url, setUrl] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [connecting, setConnecting] = useState(false);
  useEffect(() => {
    if (!open) {
      setUrl('');
      setError(null);
      setConnecting(false);
    }
  }, [open]);
  const trimmed = url.trim();
  const submit = async () => {
    if (trimmed === '' || connecting) return;
    setConnecting(true);
    setError(null);
    try {
      setError(await onSubmit(trimmed));
    } finally {
      setConnecting(false);
    }
  };
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog git-dialog" style={{ maxWidth: 520 }} data-testid="add-remote-dialog">
          <Dialog.Title className="dialog__title">{t('git.remote.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('git.remote.description')}</Dialog.Description>
          <form onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}>
            <label className="dialog__label" htmlFor="add-remote-url">{t('git.remote.urlLabel')}</label>
            <input id="add-remote-url" autoFocus className="dialog__input" value={url} spellCheck={false} autoComplete="off"
              placeholder="git@github.com:you/vault.git  ·  https://github.com/you/vault.git"
              data-testid="add-remote-url" onChange={(event) => setUrl(event.target.value)} />
            <div className="dialog__help">{t('git.remote.help')}</div>
            {error ? <div className="dialog__error" data-testid="add-remote-error">{error}</div> : null}
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={onClose}>{t('common.cancel')}</button>
              <button type="submit" className="dialog__button is-primary" disabled={trimmed === '' || connecting} data-testid="add-remote-submit">
                {connecting ? t('git.remote.connecting') : t('git.remote.submit')}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
