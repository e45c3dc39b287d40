// The identity found again on this computer: reuse it, or create a new one. It cannot be
// dismissed: the flow waits for one of the two answers.
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import type { RegistryEntry } from './flowModel';

export function createdAtText(createdAt: string | undefined, language: string): string {
  if (!createdAt) return '';
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return date.toLocaleDateString(language === 'fr-FR' ? 'fr-FR' : 'en', { year: 'numeric', month: 'long', day: 'numeric' });
}

export function IdentityDuplicateDialog({ t, language, entry, onChoose }: { t: Translator; language: string; entry: RegistryEntry | null; onChoose(reuseAddress: string | null): void }) {
  return (
    <Dialog.Root open={entry !== null}>
      <Dialog.Portal>
        <Dialog.Overlay className="onboarding-dialog-overlay" />
        <Dialog.Content
          className="onboarding-dialog"
          id="identity-duplicate-dialog"
          data-testid="identity-duplicate-dialog"
          onEscapeKeyDown={(event) => event.preventDefault()}
          onPointerDownOutside={(event) => event.preventDefault()}
          onInteractOutside={(event) => event.preventDefault()}
        >
          <Dialog.Title className="onboarding-title">{t('onboarding.identityDuplicate.title')}</Dialog.Title>
          <Dialog.Description className="onboarding-subtitle">{t('onboarding.identityDuplicate.intro')}</Dialog.Description>
          {entry ? (
            <div className="duplicate-box">
              <strong>{entry.displayName ?? ''}</strong>
              <span>{t('onboarding.identityDuplicate.createdAt', { date: createdAtText(entry.createdAt, language), path: entry.workspacePath ?? '' })}</span>
            </div>
          ) : null}
          <p className="onboarding-subtitle">{t('onboarding.identityDuplicate.choices')}</p>
          <div className="onboarding-footer">
            <button type="button" className="onboarding-button onboarding-button--outline" data-testid="identity-create-fresh" onClick={() => onChoose(null)}>{t('onboarding.identityDuplicate.action.createFresh')}</button>
            <button type="button" className="onboarding-button onboarding-button--primary" data-testid="identity-reuse" onClick={() => entry && onChoose(entry.address)}>{t('onboarding.identityDuplicate.action.reuse')}</button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
