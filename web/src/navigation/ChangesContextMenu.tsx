// The one-item menu of a changes-view row and its confirmation: discard a file's changes,
// or restore a deleted note from git.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import type { ChangeEntry } from './listModel';
import { registerKeyScope } from '../shell/commands/keyScopes';

interface ChangesContextMenuProps {
  entry: ChangeEntry;
  x: number;
  y: number;
  onClose(): void;
  onDiscard(relativePath: string): void;
  t: Translator;
}

export function ChangesContextMenu({ entry, x, y, onClose, onDiscard, t }: ChangesContextMenuProps) {
  const [confirming, setConfirming] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const deleted = entry.change.status === 'deleted';
  const label = deleted ? t('noteList.changes.restoreNote') : t('noteList.changes.discardChanges');

  useEffect(() => {
    if (confirming) return undefined;
    menu.current?.querySelector('button')?.focus();
    const onDown = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown);
    const dropKeys = registerKeyScope(onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      dropKeys();
    };
  }, [confirming, onClose]);

  if (confirming) {
    const description = deleted
      ? t('noteList.changes.restoreDescription', { file: entry.filename || t('noteList.changes.thisFile') })
      : t('noteList.changes.discardDescription', { file: entry.title });
    return (
      <Dialog.Root open onOpenChange={(o) => !o && onClose()}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-overlay" />
          <Dialog.Content className="dialog" data-testid="changes-confirm">
            <Dialog.Title className="dialog__title">{label}</Dialog.Title>
            <Dialog.Description className="dialog__description">{description}</Dialog.Description>
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={onClose}>{t('noteList.changes.cancel')}</button>
              <button
                type="button"
                className={deleted ? 'dialog__button is-primary' : 'dialog__button is-destructive'}
                data-testid="changes-confirm-button"
                onClick={() => {
                  onDiscard(entry.change.relativePath);
                  onClose();
                }}
              >
                {deleted ? t('noteList.changes.restore') : t('noteList.changes.discard')}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    );
  }
  return createPortal(
    <div ref={menu} role="menu" className="popover-menu context-menu" style={{ left: x, top: y }} data-testid="changes-context-menu">
      <button type="button" role="menuitem" className="popover-menu__item" onClick={() => setConfirming(true)}>{label}</button>
    </div>,
    document.body,
  );
}
