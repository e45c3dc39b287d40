// Colour, icon and (for types) body template of a type or a view.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { accentPalette } from '../properties/colors';
import { ICON_CATALOGUE } from '../inspector/iconCatalogue';
import type { Translator } from '../i18n/translate';
import { registerKeyScope } from '../shell/commands/keyScopes';

export const TEMPLATE_DELAY_MS = 500;
const SWATCH_KEYS = ['red', 'orange', 'yellow', 'green', 'blue', 'purple', 'pink', 'gray'];

interface CustomizePopoverProps {
  x: number;
  y: number;
  icon: string | null;
  color: string | null;
  /** Present for types only: the template field is shown. */
  template?: string | null;
  onIcon(name: string): void;
  onColor(key: string): void;
  onTemplate?(text: string): void;
  onClose(): void;
  t: Translator;
}

export function CustomizePopover({ x, y, icon, color, template, onIcon, onColor, onTemplate, onClose, t }: CustomizePopoverProps) {
  const box = useRef<HTMLDivElement>(null);
  const [query, setQuery] = useState('');
  const [text, setText] = useState(template ?? '');
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onTemplateRef = useRef(onTemplate);
  onTemplateRef.current = onTemplate;

  // A template typed just before closing is still written: the close flushes it.
  const flush = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (pending.current !== null) {
      const value = pending.current;
      pending.current = null;
      onTemplateRef.current?.(value);
    }
  };
  useEffect(() => () => flush(), []);

  const close = () => {
    flush();
    onClose();
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    const onDown = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('mousedown', onDown);
    const dropKeys = registerKeyScope(onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      dropKeys();
    };
  }, []);

  const icons = useMemo(() => {
    const q = query.trim().toLowerCase();
    return q === '' ? ICON_CATALOGUE : ICON_CATALOGUE.filter(([name]) => name.includes(q));
  }, [query]);
  const chosenColor = color?.trim().toLowerCase() ?? null;

  return createPortal(
    <div ref={box} className="popover-menu customize-popover" style={{ left: x, top: y }} data-testid="customize-popover" role="dialog">
      <div className="customize-popover__label">{t('customize.color')}</div>
      <div className="customize-popover__swatches">
        {SWATCH_KEYS.map((key) => {
          const entry = accentPalette.find((p) => p.key === key)!;
          return (
            <button
              key={key}
              type="button"
              className={chosenColor === key ? 'customize-popover__swatch is-chosen' : 'customize-popover__swatch'}
              style={{ background: entry.color }}
              title={entry.label}
              aria-label={entry.label}
              aria-pressed={chosenColor === key}
              data-color={key}
              onClick={() => onColor(key)}
            />
          );
        })}
      </div>
      <div className="customize-popover__label">{t('customize.icon')}</div>
      <input
        className="customize-popover__search"
        placeholder={t('customize.searchIcons')}
        value={query}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="customize-popover__icons">
        {icons.length === 0 ? <div className="customize-popover__empty">{t('customize.noIconsFound')}</div> : icons.map(([name, Glyph]) => (
          <button key={name} type="button" title={name} aria-label={name} data-icon={name} className={name === icon ? 'customize-popover__icon is-chosen' : 'customize-popover__icon'} onClick={() => onIcon(name)}>
            <Glyph size={18} weight="fill" />
          </button>
        ))}
      </div>
      {onTemplate ? (
        <>
          <div className="customize-popover__label">{t('customize.template')}</div>
          <textarea
            className="customize-popover__template"
            placeholder={t('customize.templatePlaceholder')}
            value={text}
            spellCheck={false}
            data-testid="customize-template"
            onChange={(event) => {
              setText(event.target.value);
              pending.current = event.target.value;
              if (timer.current) clearTimeout(timer.current);
              timer.current = setTimeout(flush, TEMPLATE_DELAY_MS);
            }}
          />
        </>
      ) : null}
      <div className="customize-popover__footer">
        <button type="button" className="dialog__button" onClick={close}>{t('customize.done')}</button>
      </div>
    </div>,
    document.body,
  );
}
