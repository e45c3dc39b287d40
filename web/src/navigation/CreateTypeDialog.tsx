// Naming a new type; the caller creates its type note.
import { useEffect, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import './viewDialog.css';

interface CreateTypeDialogProps {
  open: boolean;
  initialName?: string;
  onClose(): void;
  /** Answers false to keep the dialog open. */
  onCreate(name: string): Promise<boolean | void> | boolean | void;
  t: Translator;
}

export function CreateTypeDialog({ open, initialName = '', onClose, onCreate, t }: CreateTypeDialogProps) {
  const [name, setName] = useState(initialName);
  useEffect(() => {
    if (open) setName(initialName);
  }, [open, initialName]);
  const submit = async () => {
    const trimmed = name.trim();
    if (trimmed === '') return;
    const result = await onCreate(trimmed);
    if (result !== false) onClose();
  };
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog" style={{ width: 380 }} data-testid="create-type-dialog">
          <Dialog.Title className="dialog__title">{t('createType.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('createType.description')}</Dialog.Description>
          <form onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}>
            <label className="dialog__label" htmlFor="create-type-name">{t('createType.nameLabel')}</label>
            <input id="create-type-name" autoFocus className="dialog__input" placeholder={t('createType.namePlaceholder')} value={name} spellCheck={false} autoComplete="off"
              data-testid="create-type-name" onFocus={(event) => event.currentTarget.select()} onChange={(event) => setName(event.target.value)} />
            <div className="dialog__help">{t('createType.help')}</div>
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={onClose}>{t('common.cancel')}</button>
              <button type="submit" className="dialog__button is-primary" disabled={name.trim() === ''} data-testid="create-type-submit">{t('common.create')}</button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
