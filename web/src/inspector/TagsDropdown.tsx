// The tag picker: the vault's tags and the typed text as a new tag. A pick adds the tag or
// removes it again, and the picker stays open for more; each tag can get a palette colour.
import { useMemo, useState } from 'react';
import { DEFAULT_LOCALE } from '../i18n/locales';
import { createTranslator } from '../i18n/translate';
import { tagAccent } from '../properties/colors';
import { getTagColorOverride, setTagColorOverride } from '../properties/overrides';
import { ChoiceRow } from './ChoiceRow';
import { PickerLayer, PickerSearch } from './PickerLayer';
import { TagPill } from './badges';
import { tagOnEnter, tagOptions } from './pickerModel';
import { useVaultColors } from './useVaultColors';
import './pickers.css';

interface TagsDropdownProps {
  selectedTags: readonly string[];
  vaultTags: readonly string[];
  onToggle(tag: string): void;
  onClose(): void;
  locale?: string;
}

export function TagsDropdown({ selectedTags, vaultTags, onToggle, onClose, locale = DEFAULT_LOCALE }: TagsDropdownProps) {
  useVaultColors();
  const t = useMemo(() => createTranslator(locale), [locale]);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState<number | null>(null);
  const [colorsFor, setColorsFor] = useState<string | null>(null);
  const { options, create } = useMemo(() => tagOptions(vaultTags, query), [vaultTags, query]);



  return (
    <PickerLayer onBackdrop={onClose} className="tags-picker" testId="tags-picker">
      <PickerSearch
        query={query}
        placeholder={t('picker.tags.searchPlaceholder')}
        count={options.length}
        onQuery={setQuery}
        setHighlight={setHighlight}
        onEnter={() => {
        const tag = tagOnEnter(options, create, highlight, query, selectedTags);
        if (tag !== null) onToggle(tag);
        }}
        onEscape={onClose}
      />
      <div className="picker-list" role="listbox" aria-multiselectable>
        {options.length > 0 ? <div className="picker-section">{t('status.section.fromVault')}</div> : null}
        {options.map((tag, index) => {
          const accent = tagAccent(tag);
          return (
            <ChoiceRow
              key={tag}
              value={tag}
              leading={<span className="picker-choice__tick" style={{ color: accent.text }}>{selectedTags.includes(tag) ? '✓' : ''}</span>}
              pill={<TagPill tag={tag} />}
              highlighted={highlight === index}
              swatchColor={accent.text}
              swatchTitle={t('status.section.changeColor')}
              chosenColor={getTagColorOverride(tag)}
              colorsOpen={colorsFor === tag}
              onPick={() => onToggle(tag)}
              onHover={() => setHighlight(index)}
              onToggleColors={() => setColorsFor((open) => (open === tag ? null : tag))}
              onColor={(key) => {
                setTagColorOverride(tag, key);
                setColorsFor(null);
              }}
            />
          );
        })}
        {create !== null ? (
          <button
            type="button"
            className={highlight === options.length ? 'picker-create is-highlighted' : 'picker-create'}
            data-testid="tags-picker-create"
            onMouseDown={(event) => event.preventDefault()}
            onMouseEnter={() => setHighlight(options.length)}
            onClick={() => onToggle(create)}
          >
            <span>{t('status.section.create')}</span>
            <TagPill tag={create} />
          </button>
        ) : null}
        {options.length === 0 && create === null ? <div className="picker-empty">{t('picker.tags.empty')}</div> : null}
      </div>
    </PickerLayer>
  );
}
