// The strip above the status bar that invites the user to the pending follow-up steps.
import { ArrowRight, Sparkles, X } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { pendingItems, type SetupChecklistItem } from './setupChecklist';

export function SetupChecklistBanner({ items, t }: { items: readonly SetupChecklistItem[]; t: Translator }) {
  const pending = pendingItems(items);
  if (pending.length === 0) return null;
  return (
    <section className="setup-checklist" id="setup-checklist-banner" data-testid="setup-checklist-banner" role="region" aria-label={t('setupChecklist.banner.regionAria')}>
      <Sparkles size={14} aria-hidden />
      <strong>{t('setupChecklist.banner.heading')}</strong>
      <span className="setup-checklist__subhead">{t('setupChecklist.banner.subhead')}</span>
      <div className="setup-checklist__items">
        {pending.map((item) => (
          <span key={item.id} className="setup-checklist__item" data-testid={`setup-checklist-item-${item.id}`} data-emphasis={item.emphasis}>
            <button type="button" className={`setup-checklist__pill setup-checklist__pill--${item.emphasis}`} title={t(`setupChecklist.item.${item.id}.description`)} onClick={item.act}>
              {t(`setupChecklist.item.${item.id}.title`)}
              <ArrowRight size={12} aria-hidden />
            </button>
            <button type="button" className="setup-checklist__dismiss" aria-label={t('setupChecklist.banner.dismissAria', { title: t(`setupChecklist.item.${item.id}.title`) })} data-testid={`setup-checklist-dismiss-${item.id}`} onClick={item.dismiss}>
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
      </div>
    </section>
  );
}
