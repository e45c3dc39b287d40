// One row of the status and tag pickers: the value as a pill (a click picks it), a round
// swatch in its colour that opens the row of palette colours under it, and that row.
import { useEffect, useRef, type ReactNode } from 'react';
import { Check } from 'lucide-react';
import { accentPalette } from '../properties/colors';

interface ChoiceRowProps {
  value: string;
  pill: ReactNode;
  leading?: ReactNode;
  highlighted: boolean;
  swatchColor: string;
  swatchTitle: string;
  /** The palette key chosen for this value, if any. */
  chosenColor: string | undefined;
  colorsOpen: boolean;
  onPick(): void;
  onHover(): void;
  onToggleColors(): void;
  onColor(paletteKey: string | null): void;
}

export function ChoiceRow({ value, pill, leading, highlighted, swatchColor, swatchTitle, chosenColor, colorsOpen, onPick, onHover, onToggleColors, onColor }: ChoiceRowProps) {
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (highlighted) row.current?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);
  const chosen = chosenColor?.trim().toLowerCase();
  return (
    <div className="picker-choice" data-value={value}>
      <div
        ref={row}
        className={highlighted ? 'picker-choice__row is-highlighted' : 'picker-choice__row'}
        role="option"
        aria-selected={highlighted}
        onMouseEnter={onHover}
      >
        {leading}
        <button type="button" className="picker-choice__pick" onMouseDown={(event) => event.preventDefault()} onClick={onPick}>{pill}</button>
        <button
          type="button"
          className="picker-choice__swatch"
          style={{ background: swatchColor }}
          title={swatchTitle}
          aria-label={swatchTitle}
          aria-expanded={colorsOpen}
          onMouseDown={(event) => event.preventDefault()}
          onClick={onToggleColors}
        />
      </div>
      {colorsOpen ? (
        <div className="picker-choice__colors" data-testid="picker-color-row">
          {accentPalette.map((entry) => (
            <button
              key={entry.key}
              type="button"
              className="picker-choice__color"
              style={{ background: entry.color }}
              title={entry.label}
              aria-label={entry.label}
              aria-pressed={chosen === entry.key}
              data-color={entry.key}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => onColor(chosen === entry.key ? null : entry.key)}
            >
              {chosen === entry.key ? <Check size={8} strokeWidth={4} color="var(--text-inverse)" /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
