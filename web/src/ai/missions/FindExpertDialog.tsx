// The public catalogue of expert services, searched as the user types; a service opens its
// page on the product's web site.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import { Search } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import { openExternalUrl } from '../../properties/values';
import { searchServices, serviceUrl } from './expertCatalog';
import { WEB_CONFIG } from './webConfig';

interface Props {
  open: boolean;
  onOpenChange(open: boolean): void;
  initialQuery: string;
  base?: string;
  onOpenService?(url: string): void;
  t: Translator;
}

export function FindExpertDialog({ open, onOpenChange, initialQuery, base = WEB_CONFIG.webHost, onOpenService, t }: Props) {
  const [query, setQuery] = useState(initialQuery);
  const inputRef = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (open) setQuery(initialQuery);
  }, [open, initialQuery]);
  useEffect(() => {
    if (!open) return undefined;
    const timer = setTimeout(() => inputRef.current?.focus(), 30);
    return () => clearTimeout(timer);
  }, [open]);
  const results = searchServices(query);
  const choose = (slug: string) => {
    const url = serviceUrl(base, slug);
    if (onOpenService) onOpenService(url);
    else openExternalUrl(url);
    onOpenChange(false);
  };
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog mission-dialog find-expert" data-testid="find-expert-dialog" onOpenAutoFocus={(e) => e.preventDefault()}>
          <Dialog.Title className="dialog__title">{t('findExpert.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('findExpert.subtitle')}</Dialog.Description>
          <div className="find-expert__search">
            <Search size={14} />
            <input ref={inputRef} className="dialog__input" data-testid="find-expert-input" spellCheck={false} autoComplete="off"
              placeholder={t('findExpert.searchPlaceholder')} value={query} onChange={(e) => setQuery(e.target.value)} />
          </div>
          <div className="find-expert__results" data-testid="find-expert-results">
            {results.length === 0 ? <div className="mission-notice">{t('findExpert.empty')}</div> : results.map((s) => (
              <div key={s.slug} className="mission-card find-expert__service" data-testid={`find-expert-service-${s.slug}`}>
                <div className="find-expert__title">{s.title}</div>
                <div className="find-expert__meta">{t('findExpert.priceFromHours', { price: `${s.priceEur} €`, hours: s.deliveryHours })}</div>
                <div className="find-expert__expert">{WEB_CONFIG.expert.displayName}</div>
                <div className="find-expert__description">{s.description}</div>
                <button type="button" className="mission-button is-primary" data-testid={`find-expert-open-${s.slug}`} onClick={() => choose(s.slug)}>
                  {t('findExpert.openButton', { domain: WEB_CONFIG.domain })}
                </button>
              </div>
            ))}
          </div>
          <div className="dialog__help">{t('findExpert.directoryNotice')}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
