// The confirmation before a permanent delete (notes and folders): the destructive button
// holds the focus, a plain Enter confirms, and the confirm action runs once per opening.
import { useEffect, useRef } from 'react';
import { Dialog } from 'radix-ui';
import { WarningIcon } from '@phosphor-icons/react';
import './deleteFlow.css';

export interface DeleteConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm(): void;
  onCancel(): void;
}

/** Refocus times after opening: the dialog kit and a closing menu may move the focus late. */
const REFOCUS_MS = [50, 150] as const;

export function isPlainEnter(event: KeyboardEvent): boolean {
  return event.key === 'Enter' && !event.defaultPrevented && !event.repeat && !event.isComposing
    && !event.metaKey && !event.ctrlKey && !event.altKey && !event.shiftKey && event.keyCode !== 229;
}

export function DeleteConfirmDialog({ open, title, message, confirmLabel = 'Delete permanently', cancelLabel = 'Cancel', onConfirm, onCancel }: DeleteConfirmDialogProps) {
  const confirmRef = useRef<HTMLButtonElement | null>(null);
  const cancelRef = useRef<HTMLButtonElement | null>(null);
  const doneRef = useRef(false);
  const userMovedFocus = useRef(false);
  const onConfirmRef = useRef(onConfirm);
  onConfirmRef.current = onConfirm;

  useEffect(() => {
    if (!open) return undefined;
    doneRef.current = false;
    userMovedFocus.current = false;
    const focus = () => confirmRef.current?.focus();
    focus();
    const timers = REFOCUS_MS.map((ms) => setTimeout(() => {
      if (!userMovedFocus.current) focus();
    }, ms));
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Tab') userMovedFocus.current = true;
      if (!isPlainEnter(event)) return;
      event.preventDefault();
      event.stopPropagation();
      confirm();
    };
    const onPointer = () => {
      userMovedFocus.current = true;
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      timers.forEach(clearTimeout);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, [open]);

  function confirm() {
    if (doneRef.current) return;
    doneRef.current = true;
    onConfirmRef.current();
  }

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog delete-dialog"
          data-testid="delete-confirm-dialog"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            confirmRef.current?.focus();
          }}
        >
          <Dialog.Title className="dialog__title delete-dialog__title">
            <WarningIcon size={18} weight="fill" className="delete-dialog__icon" aria-hidden />
            {title}
          </Dialog.Title>
          <Dialog.Description className="dialog__description">{message}</Dialog.Description>
          <div className="dialog__buttons delete-dialog__buttons">
            <button ref={confirmRef} type="button" className="dialog__button is-destructive" data-testid="delete-confirm-button" onClick={confirm}>
              {confirmLabel}
            </button>
            <button
              ref={cancelRef}
              type="button"
              className="dialog__button"
              tabIndex={-1}
              data-testid="delete-cancel-button"
              onClick={onCancel}
              onFocus={() => {
                if (!userMovedFocus.current) confirmRef.current?.focus();
              }}
            >
              {cancelLabel}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
