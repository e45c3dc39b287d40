// A dialog that shows one thing large (an expanded diagram, an image): the kit's dialog with
// a hidden title and description for assistive technology and a close button.
import { Dialog, VisuallyHidden } from 'radix-ui';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { setNonce } from 'get-nonce';
import { RUNTIME_STYLE_NONCE } from '../theme/themeMode';

// The dialog's scroll lock adds a style element of its own; it carries the page's nonce.
setNonce(RUNTIME_STYLE_NONCE);

export interface ViewerDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description?: string;
  className?: string;
  closeLabel?: string;
  children: ReactNode;
}

export function ViewerDialog({ open, onOpenChange, title, description, className, closeLabel, children }: ViewerDialogProps) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="viewer-dialog__overlay" />
        <Dialog.Content className={className ? `viewer-dialog ${className}` : 'viewer-dialog'}{...(description ? {} : { "aria-describedby": undefined })}>
          <VisuallyHidden.Root>
            <Dialog.Title>{title}</Dialog.Title>
            {description ? <Dialog.Description>{description}</Dialog.Description> : null}
          </VisuallyHidden.Root>
          {children}
          {closeLabel ? (
            <Dialog.Close className="viewer-dialog__close" aria-label={closeLabel}>
              <X size={16} />
            </Dialog.Close>
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
