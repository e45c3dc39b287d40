// The status picker: the vault's statuses, then suggested ones the vault does not use yet,
// then the typed text as a new status. Each status can be given a palette colour.
import { useMemo, useState } from 'react';
import { createTranslator } from '../i18n/translate';
import { statusAccentOrFallback } from '../properties/colors';
import { getStatusColorOverride, setStatusColorOverride } from '../properties/overrides';
import { ChoiceRow } from './ChoiceRow';
import { PickerLayer, PickerSearch } from './PickerLayer';
import { StatusBadge } from './badges';
import { statusOnEnter, statusOptions } from './pickerModel';
import { useVaultColors } from './useVaultColors';
import './pickers.css';

interface StatusDropdownProps {
  /** The distinct statuses of the vault's notes, sorted for display. */
  vaultStatuses: readonly string[];
  locale: string;
  onSave(status: string): void;
  onCancel(): void;
}

export function StatusDropdown({ vaultStatuses, locale, onSave, onCancel }: StatusDropdownProps) {
  useVaultColors();
  const t = useMemo(() => createTranslator(locale), [locale]);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState<number | null>(null);
  const [colorsFor, setColorsFor] = useState<string | null>(null);
  const { fromVault, suggested, create } = useMemo(() => statusOptions(vaultStatuses, query), [vaultStatuses, query]);
  const options = useMemo(() => [...fromVault, ...suggested], [fromVault, suggested]);



  const row = (status: string, index: number) => (
    <ChoiceRow
      key={status}
      value={status}
      pill={<StatusBadge status={status} locale={locale} />}
      highlighted={highlight === index}
      swatchColor={statusAccentOrFallback(status).text}
      swatchTitle={t('status.section.changeColor')}
      chosenColor={getStatusColorOverride(status)}
      colorsOpen={colorsFor === status}
      onPick={() => onSave(status)}
      onHover={() => setHighlight(index)}
      onToggleColors={() => setColorsFor((open) => (open === status ? null : status))}
      onColor={(key) => {
        setStatusColorOverride(status, key);
        setColorsFor(null);
      }}
    />
  );

  return (
    <PickerLayer onBackdrop={onCancel} className="status-picker" testId="status-picker">
      <PickerSearch
        query={query}
        placeholder={t('status.section.searchPlaceholder')}
        count={options.length}
        onQuery={setQuery}
        setHighlight={setHighlight}
        onEnter={() => {
        const chosen = statusOnEnter(options, highlight, query);
        if (chosen !== null) onSave(chosen);
        }}
        onEscape={onCancel}
      />
      <div className="picker-list" role="listbox">
        {fromVault.length > 0 ? <div className="picker-section">{t('status.section.fromVault')}</div> : null}
        {fromVault.map((status, i) => row(status, i))}
        {fromVault.length > 0 && suggested.length > 0 ? <div className="picker-divider" /> : null}
        {suggested.length > 0 ? <div className="picker-section">{t('status.section.suggested')}</div> : null}
        {suggested.map((status, i) => row(status, fromVault.length + i))}
        {create !== null ? (
          <>
            {options.length > 0 ? <div className="picker-divider" /> : null}
            <button
              type="button"
              className={highlight === options.length ? 'picker-create is-highlighted' : 'picker-create'}
              data-testid="status-picker-create"
              onMouseDown={(event) => event.preventDefault()}
              onMouseEnter={() => setHighlight(options.length)}
              onClick={() => onSave(create)}
            >
              <span>{t('status.section.create')}</span>
              <StatusBadge status={create} locale={locale} />
            </button>
          </>
        ) : null}
        {options.length === 0 && create === null ? <div className="picker-empty">{t('status.section.empty')}</div> : null}
      </div>
    </PickerLayer>
  );
}
