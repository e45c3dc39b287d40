// The restart of the onboarding: only the two first-run flags are cleared; the identity,
// its key and the vault's files stay.
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import { WELCOME_DISMISSED_KEY, safeLocalStorage } from './firstRun';
import { FLOW_COMPLETED_KEY } from './flowModel';

export function clearOnboardingFlags(storage: Pick<Storage, 'removeItem'> | null = safeLocalStorage()): void {
  for (const key of [WELCOME_DISMISSED_KEY, FLOW_COMPLETED_KEY]) {
    try {
      storage?.removeItem(key);
    } catch {
      // Ignored: the flags then stay as they were.
    }
  }
}

export function RestartOnboardingDialog({ t, open, onCancel, onConfirm }: { t: Translator; open: boolean; onCancel(): void; onConfirm(): void }) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => { if (!next) onCancel(); }}>
      <Dialog.Portal>
        <Dialog.Overlay className="onboarding-dialog-overlay" />
        <Dialog.Content className="onboarding-dialog" id="restart-onboarding-dialog" data-testid="restart-onboarding-dialog">
          <Dialog.Title className="onboarding-title">{t('onboarding.restart.title')}</Dialog.Title>
          <Dialog.Description className="onboarding-subtitle">{t('onboarding.restart.warning')}</Dialog.Description>
          <p className="onboarding-subtitle">{t('onboarding.restart.unaffected')}</p>
          <div className="onboarding-footer">
            <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="restart-onboarding-cancel" onClick={onCancel}>{t('onboarding.restart.cancel')}</button>
            <button type="button" className="onboarding-button onboarding-button--destructive" data-testid="restart-onboarding-confirm" onClick={onConfirm}>{t('onboarding.restart.confirm')}</button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
