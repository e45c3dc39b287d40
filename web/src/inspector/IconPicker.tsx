// The icon field of a note: an emoji, a catalogue name or an image address, with the
// catalogue names matching what is typed listed under it.
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { DEFAULT_LOCALE } from '../i18n/locales';
import { translate } from '../i18n/translate';
import { NoteIcon } from './noteIcons';
import { iconOnEnter, iconResults } from './pickerModel';
import './pickers.css';

interface IconPickerProps {
  value: string;
  onSave(text: string): void;
  onCancel(): void;
  locale?: string;
}

export function IconPicker({ value, onSave, onCancel, locale = DEFAULT_LOCALE }: IconPickerProps) {
  const [text, setText] = useState(value);
  const [highlight, setHighlight] = useState(0);
  const results = useMemo(() => iconResults(text), [text]);
  const listId = useId();
  const list = useRef<HTMLUListElement>(null);
  // Enter, Escape or a click ends the field; the blur that follows must not save again.
  const done = useRef(false);
  const finish = (action: () => void) => {
    if (done.current) return;
    done.current = true;
    action();
  };

  useEffect(() => {
    list.current?.children[highlight]?.scrollIntoView?.({ block: 'nearest' });
  }, [highlight]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    const count = results.length;
    if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && count > 0) {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((h) => (h + step + count) % count);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      finish(() => onSave(iconOnEnter(text, results, highlight)));
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      finish(onCancel);
    }
  };

  return (
    <div className="icon-picker" data-testid="icon-picker">
      <input
        className="picker-search icon-picker__field"
        autoFocus
        role="combobox"
        aria-expanded
        aria-controls={listId}
        aria-activedescendant={results.length > 0 ? `${listId}-${highlight}` : undefined}
        value={text}
        placeholder={translate(locale, 'picker.icon.placeholder')}
        aria-label={translate(locale, 'picker.icon.placeholder')}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => {
          setText(event.target.value);
          setHighlight(0);
        }}
        onKeyDown={onKeyDown}
        onBlur={() => finish(() => onSave(text))}
      />
      <ul ref={list} id={listId} className="icon-picker__results" role="listbox">
        {results.map((name, index) => (
          <li
            key={name}
            id={`${listId}-${index}`}
            role="option"
            aria-selected={index === highlight}
            className={index === highlight ? 'icon-picker__result is-highlighted' : 'icon-picker__result'}
            data-icon={name}
            onMouseDown={(event) => event.preventDefault()}
            onMouseEnter={() => setHighlight(index)}
            onClick={() => finish(() => onSave(name))}
          >
            <NoteIcon icon={name} size={14} />
            <span>{name}</span>
          </li>
        ))}
        {results.length === 0 ? <li className="icon-picker__empty">{translate(locale, 'customize.noIconsFound')}</li> : null}
      </ul>
    </div>
  );
}
