// Cloning a remote repository into a new vault folder, then opening it.
import type { Invoke } from '../shell/backend';
import { useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import { errorText } from '../shell/backend';
import type { Translator } from '../i18n/translate';
import { clonedPathFromAnswer, cloneTargetSuggestion, isPlaceableClonePath, vaultLabelFromPath } from './vaultList';
import '../navigation/viewDialog.css';

export const REPOSITORY_URL_PLACEHOLDER = 'git@github.com:you/notes.git or https://github.com/you/notes.git';

interface CloneVaultDialogProps {
  open: boolean;
  onClose(): void;
  invoke: Invoke;
  /** The clone landed at path (expanded): register and open it. */
  onCloned(path: string, label: string): Promise<unknown> | void;
  t: Translator;
}

export function CloneVaultDialog({ open, onClose, invoke, onCloned, t }: CloneVaultDialogProps) {
  const [url, setUrl] = useState('');
  const [target, setTarget] = useState('');
  const [error, setError] = useState('');
  const [cloning, setCloning] = useState(false);
  const touched = useRef(false);
  const lastSuggestion = useRef('');

  const reset = () => {
    setUrl('');
    setTarget('');
    setError('');
    touched.current = false;
    lastSuggestion.current = '';
  };
  const close = () => {
    if (cloning) return;
    reset();
    onClose();
  };

  const changeUrl = (value: string) => {
    setUrl(value);
    if (!touched.current || target === '' || target === lastSuggestion.current) {
      const suggestion = cloneTargetSuggestion(value);
      lastSuggestion.current = suggestion;
      setTarget(suggestion);
    }
  };

  const trimmedUrl = url.trim();
  const trimmedTarget = target.trim();
  const canSubmit = trimmedUrl !== '' && trimmedTarget !== '' && !cloning;

  const submit = async () => {
    if (!canSubmit) return;
    // A relative folder would land wherever the app was started from.
    if (!isPlaceableClonePath(trimmedTarget)) {
      setError(t('vaults.clone.pathInvalid'));
      return;
    }
    setError('');
    setCloning(true);
    let answer: unknown;
    try {
      answer = await invoke('clone_git_repo', { url: trimmedUrl, localPath: trimmedTarget });
    } catch (failure) {
      setCloning(false);
      setError(t('vaults.clone.failed', { error: errorText(failure) }));
      return;
    }
    setCloning(false);
    // The answer names the folder with "~" expanded: the vault is known by that path.
    const path = clonedPathFromAnswer(answer) ?? trimmedTarget;
    const label = vaultLabelFromPath(trimmedTarget, 'Vault');
    reset();
    onClose();
    await onCloned(path, label);
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog"
          style={{ width: 'min(520px, calc(100vw - 32px))', maxWidth: 520 }}
          data-testid="clone-vault-dialog"
          onEscapeKeyDown={(event) => cloning && event.preventDefault()}
          onPointerDownOutside={(event) => cloning && event.preventDefault()}
        >
          <Dialog.Title className="dialog__title">{t('vaults.clone.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('vaults.clone.description')}</Dialog.Description>
          <form onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}>
            <label className="dialog__label" htmlFor="clone-vault-url">{t('vaults.clone.urlLabel')}</label>
            <input id="clone-vault-url" autoFocus className="dialog__input" placeholder={REPOSITORY_URL_PLACEHOLDER} value={url} disabled={cloning}
              spellCheck={false} autoComplete="off" data-testid="clone-vault-url" onChange={(event) => changeUrl(event.target.value)} />
            <label className="dialog__label" htmlFor="clone-vault-path">{t('vaults.clone.pathLabel')}</label>
            <input id="clone-vault-path" className="dialog__input" placeholder="~/Vaults/my-vault" value={target} disabled={cloning}
              spellCheck={false} autoComplete="off" data-testid="clone-vault-path"
              onChange={(event) => {
                touched.current = true;
                setTarget(event.target.value);
              }} />
            <div className="dialog__help">
              {t('vaults.clone.helpStart')} <code>gh auth</code> {t('vaults.clone.helpEnd')}
            </div>
            {cloning ? <div className="dialog__help" data-testid="clone-vault-progress">{t('vaults.clone.progress')}</div> : null}
            {error ? <div className="dialog__error" role="alert" data-testid="clone-vault-error">{error}</div> : null}
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" disabled={cloning} onClick={close}>{t('common.cancel')}</button>
              <button type="submit" className="dialog__button is-primary" disabled={!canSubmit} data-testid="clone-vault-submit">
                {cloning ? t('vaults.clone.submitting') : t('vaults.clone.submit')}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
