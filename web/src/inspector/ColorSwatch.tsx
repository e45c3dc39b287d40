// A colour value's swatch. It opens the system colour chooser through a colour input kept
// off-screen: WebKitGTK opens no chooser for an input that is not rendered at all.
import { useRef } from 'react';
import { DEFAULT_LOCALE } from '../i18n/locales';
import { translate } from '../i18n/translate';
import { normalizeHexColor } from '../properties/values';
import './pickers.css';

interface ColorSwatchProps {
  color: string;
  onChange(hex: string): void;
  locale?: string;
}

export function ColorSwatch({ color, onChange, locale = DEFAULT_LOCALE }: ColorSwatchProps) {
  const input = useRef<HTMLInputElement>(null);
  const initial = normalizeHexColor(color) ?? '#000000';
  return (
    <span className="color-swatch">
      <button
        type="button"
        className="color-swatch__button"
        style={{ background: color }}
        title={translate(locale, 'picker.color.open')}
        aria-label={translate(locale, 'picker.color.label', { color })}
        onClick={() => {
          const field = input.current;
          if (!field) return;
          field.value = initial;
          field.click();
        }}
      />
      <input
        ref={input}
        type="color"
        className="color-swatch__input"
        tabIndex={-1}
        aria-hidden
        defaultValue={initial}
        onChange={(event) => onChange(event.target.value.toLowerCase())}
      />
    </span>
  );
}
