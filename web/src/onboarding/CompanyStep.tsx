// The company step: the user's legal entity looked up in the French public company
// directory, picked from the matches, or skipped.
import { useState } from 'react';
import { Building2, Loader2 } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { CenteredScreen } from './CenteredScreen';
import type { SiretEnrichment } from './flowModel';
import { normalizeCompanyQuery } from './profileRules';

export interface CompanyStepProps {
  t: Translator;
  searchCompanies(query: string): Promise<SiretEnrichment[]>;
  onAccept(company: SiretEnrichment): void;
  onSkip(): void;
}

export function CompanyStep({ t, searchCompanies, onAccept, onSkip }: CompanyStepProps) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<SiretEnrichment[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState(false);

  const search = async () => {
    const normalized = normalizeCompanyQuery(query);
    setResults([]);
    setSelected(null);
    if (normalized === '') {
      setError(t('onboarding.siret.error.invalid'));
      return;
    }
    setError(null);
    setSearching(true);
    try {
      const found = await searchCompanies(normalized);
      setResults(found);
      if (found.length === 0) setError(t('onboarding.siret.error.notFound'));
      if (found.length === 1) setSelected(0);
    } catch (failure) {
      console.warn('[onboarding] Company search failed:', failure);
      setError(t('onboarding.siret.error.unavailable'));
    } finally {
      setSearching(false);
      setSearched(true);
    }
  };

  const listed = results.length > 0;
  return (
    <CenteredScreen testId="siret-enrichment-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--banded onboarding-card--company" data-listed={listed || undefined}>
        <header className={`onboarding-band${listed ? ' onboarding-band--bottom' : ''}`}>
          <span className="onboarding-tile onboarding-tile--installed"><Building2 size={22} aria-hidden /></span>
          <h1 className="onboarding-title">{t('onboarding.siret.title')}</h1>
          <p className="onboarding-subtitle">{t('onboarding.siret.subtitle')}</p>
        </header>
        <div className="onboarding-body">
          <label className="onboarding-label" htmlFor="siret-query">{t('onboarding.siret.field.label')}</label>
          <input
            id="siret-query"
            data-testid="siret-query"
            className="onboarding-input"
            spellCheck={false}
            autoComplete="off"
            value={query}
            placeholder={t('onboarding.siret.field.placeholder')}
            onChange={(event) => {
              setQuery(event.target.value);
              setError(null);
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !searching) {
                event.preventDefault();
                void search();
              }
            }}
          />
          <p className="onboarding-helper">
            {t('onboarding.siret.field.helper')}
            <img src="/data-gouv-fr-logo.svg" alt="data.gouv.fr" height={20} />
          </p>
          {error ? <p className="onboarding-error" role="alert" data-testid="siret-error">{error}</p> : null}
          <button
            type="button"
            className="onboarding-button onboarding-button--secondary"
            data-testid="siret-lookup"
            disabled={searching || query.trim() === ''}
            onClick={() => void search()}
          >
            {searching ? <><Loader2 size={14} className="onboarding-spin" aria-hidden /> {t('onboarding.siret.lookingUp')}</> : t('onboarding.siret.lookup')}
          </button>
          {searched && !listed && !error && !searching ? <p className="onboarding-helper" data-testid="siret-results-empty">{t('onboarding.siret.results.empty')}</p> : null}
          {listed ? (
            <div className="siret-results">
              <p className="onboarding-label">{t('onboarding.siret.results.heading', { count: results.length })}</p>
              <div role="radiogroup" className="siret-results__list">
                {results.map((company, index) => {
                  const first = company.raisonSociale || company.dirigeantName || t('onboarding.siret.preview.found');
                  const chosen = selected === index;
                  return (
                    <button
                      key={`${company.siret ?? ''}-${index}`}
                      type="button"
                      role="radio"
                      aria-checked={chosen}
                      className={`siret-result${chosen ? ' siret-result--selected' : ''}`}
                      data-testid={`siret-result-${index}`}
                      onClick={() => setSelected(index)}
                    >
                      <strong>{first}</strong>
                      {company.raisonSociale && company.dirigeantName ? <span>{t('onboarding.siret.preview.dirigeant', { name: company.dirigeantName })}</span> : null}
                      {company.ape ? <span>{t('onboarding.siret.preview.ape', { code: company.ape })}</span> : null}
                      {company.address ? <span>{company.address}</span> : null}
                      {chosen ? <span className="onboarding-tag">{t('onboarding.siret.results.selectedTag')}</span> : null}
                    </button>
                  );
                })}
              </div>
            </div>
          ) : null}
        </div>
        <footer className={`onboarding-footer onboarding-band${listed ? ' onboarding-band--top' : ''}`}>
          <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="siret-skip" onClick={onSkip}>{t('onboarding.siret.skip')}</button>
          <button
            type="button"
            className="onboarding-button onboarding-button--primary"
            data-testid="siret-continue"
            disabled={selected === null || searching}
            onClick={() => selected !== null && onAccept(results[selected])}
          >
            {t('onboarding.siret.continue')}
          </button>
        </footer>
      </div>
    </CenteredScreen>
  );
}
