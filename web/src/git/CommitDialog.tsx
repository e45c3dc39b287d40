// The commit dialog: a message (suggested from the changed files) and Commit & Push, or
// Commit alone when the vault has no remote. Ctrl/Cmd+Enter commits.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import { isMacPlatform } from '../shell/commands/registry';
import type { CommitMode } from './commitFlow';
import '../navigation/viewDialog.css';
import './git.css';

export interface CommitDialogProps {
  open: boolean;
  mode: CommitMode;
  suggestedMessage: string;
  fileCount: number;
  error: string | null;
  onCommit(message: string): void;
  onClose(): void;
  t: Translator;
}

export function CommitDialog({ open, mode, suggestedMessage, fileCount, error, onCommit, onClose, t }: CommitDialogProps) {
  const [message, setMessage] = useState(suggestedMessage);
  const field = useRef<HTMLTextAreaElement | null>(null);
  useEffect(() => {
    if (!open) return undefined;
    setMessage(suggestedMessage);
    const timer = setTimeout(() => field.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [open, suggestedMessage]);
  const push = mode === 'push';
  const trimmed = message.trim();
  const shortcut = isMacPlatform() ? '⌘↵' : 'Ctrl+↵';
  const submit = () => {
    if (trimmed !== '') onCommit(trimmed);
  };
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog git-dialog" style={{ maxWidth: 420 }} data-testid="commit-dialog" data-mode={mode}>
          <div className="git-dialog__title-row">
            <Dialog.Title className="dialog__title">{push ? t('git.commit.titlePush') : t('git.commit.titleLocal')}</Dialog.Title>
            <span className="git-dialog__badge" data-testid="commit-dialog-count">
              {t(fileCount === 1 ? 'git.commit.filesOne' : 'git.commit.filesMany', { count: fileCount })}
            </span>
          </div>
          <Dialog.Description className="dialog__description">{push ? t('git.commit.descriptionPush') : t('git.commit.descriptionLocal')}</Dialog.Description>
          <textarea ref={field} className="git-dialog__message" rows={3} value={message} placeholder={t('git.commit.placeholder')} spellCheck={false}
            data-testid="commit-message" onChange={(event) => setMessage(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
                event.preventDefault();
                submit();
              }
            }} />
          {error ? <div className="dialog__error" data-testid="commit-dialog-error">{error}</div> : null}
          <div className="git-dialog__footer">
            <span className="git-dialog__hint">{t(push ? 'git.commit.hintPush' : 'git.commit.hintLocal', { shortcut })}</span>
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={onClose}>{t('common.cancel')}</button>
              <button type="button" className="dialog__button is-primary" disabled={trimmed === ''} data-testid="commit-submit" onClick={submit}>
                {push ? t('git.commit.actionPush') : t('git.commit.actionLocal')}
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
