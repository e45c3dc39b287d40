// The raw editor's find and replace bar.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { EditorView } from '@codemirror/view';
import { EditorView as View } from '@codemirror/view';
import { ChevronRight, ChevronDown, ChevronUp, X } from 'lucide-react';
import { useAppSettings } from '../../shell/appSettings';
import { SPELLING_OFF } from '../noteEditor';
import { findMatches, replaceAllChanges, replacementFor, type FindOptions } from './find';

/** Asks the raw editor of `path` to open its find bar (with the replace row when `replace`). */
export interface FindRequest {
  id: number;
  path: string;
  replace: boolean;
}

export interface FindBarProps {
  view: EditorView;
  /** Changes whenever the document does, so that matches follow edits. */
  docVersion: number;
  showReplace: boolean;
  /** A new value focuses and selects the find field. */
  focusToken: number;
  onToggleReplace: () => void;
  onClose: () => void;
}

export function FindBar({ view, docVersion, showReplace, focusToken, onToggleReplace, onClose }: FindBarProps) {
  const { t } = useAppSettings();
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [options, setOptions] = useState<FindOptions>({ caseSensitive: false, regex: false });
  const [index, setIndex] = useState(0);
  const findRef = useRef<HTMLInputElement | null>(null);

  const result = useMemo(
    () => findMatches(view.state.doc.toString(), query, options),
    // docVersion stands for the document's text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [view, docVersion, query, options],
  );
  const { matches } = result;
  const current = matches.length === 0 ? -1 : Math.min(index, matches.length - 1);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      findRef.current?.focus();
      findRef.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [focusToken]);

  // The current match is selected and brought to the middle of the view.
  useEffect(() => {
    if (current < 0) return;
    const match = matches[current];
    view.dispatch({ selection: { anchor: match.from, head: match.to }, effects: View.scrollIntoView(match.from, { y: 'center' }) });
  }, [view, matches, current]);

  const step = (delta: number) => {
    if (matches.length === 0) return;
    setIndex(((current < 0 ? 0 : current) + delta + matches.length) % matches.length);
  };

  const replaceOne = () => {
    if (current < 0) return;
    const match = matches[current];
    const text = view.state.doc.toString();
    const insert = replacementFor(text, match, query, replacement, options);
    view.dispatch({
      changes: { from: match.from, to: match.to, insert },
      selection: { anchor: match.from, head: match.from + insert.length },
      effects: View.scrollIntoView(match.from, { y: 'center' }),
      userEvent: 'input.replace',
    });
    view.focus();
  };

  const replaceAll = () => {
    if (matches.length === 0) return;
    const changes = replaceAllChanges(view.state.doc.toString(), matches, query, replacement, options);
    view.dispatch({ changes, userEvent: 'input.replace.all' });
    setIndex(0);
    view.focus();
  };

  const status = result.error
    ? t(result.error === 'invalidRegex' ? 'editor.find.invalidRegex' : 'editor.find.regexMustMatchText')
    : query === ''
      ? ''
      : matches.length === 0
        ? t('editor.find.noMatches')
        : t('editor.find.matchCount', { current: current + 1, total: matches.length });

  const onFindKey = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    }
  };
  const onBarKey = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };
  const toggle = (key: keyof FindOptions) => setOptions((o) => ({ ...o, [key]: !o[key] }));
  const none = matches.length === 0;

  return (
    <div className="raw-find" data-testid="raw-editor-find-bar" onKeyDown={onBarKey}>
      <div className="raw-find__row">
        <button
          type="button"
          className={showReplace ? 'raw-find__button raw-find__toggle is-open' : 'raw-find__button raw-find__toggle'}
          aria-label={t(showReplace ? 'editor.find.hideReplace' : 'editor.find.showReplace')}
          title={t(showReplace ? 'editor.find.hideReplace' : 'editor.find.showReplace')}
          aria-expanded={showReplace}
          onClick={onToggleReplace}
        >
          <ChevronRight size={14} />
        </button>
        <input
          ref={findRef}
          className="raw-find__input"
          data-testid="raw-editor-find-input"
          aria-label={t('editor.find.findLabel')}
          placeholder={t('editor.find.findPlaceholder')}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setIndex(0);
          }}
          onKeyDown={onFindKey}
          {...SPELLING_OFF}
        />
        <span className="raw-find__count" data-testid="raw-editor-find-count" aria-live="polite">{status}</span>
        <button type="button" className="raw-find__button" aria-label={t('editor.find.previousMatch')} title={t('editor.find.previousMatch')} disabled={none} onClick={() => step(-1)}>
          <ChevronUp size={14} />
        </button>
        <button type="button" className="raw-find__button" aria-label={t('editor.find.nextMatch')} title={t('editor.find.nextMatch')} disabled={none} onClick={() => step(1)}>
          <ChevronDown size={14} />
        </button>
        <button type="button" className="raw-find__button raw-find__option" data-testid="raw-editor-find-regex" aria-pressed={options.regex} aria-label={t('editor.find.regex')} title={t('editor.find.regex')} onClick={() => toggle('regex')}>
          .*
        </button>
        <button type="button" className="raw-find__button raw-find__option" data-testid="raw-editor-find-case" aria-pressed={options.caseSensitive} aria-label={t('editor.find.matchCase')} title={t('editor.find.matchCase')} onClick={() => toggle('caseSensitive')}>
          Aa
        </button>
        <button type="button" className="raw-find__button" aria-label={t('editor.find.close')} title={t('editor.find.close')} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {showReplace ? (
        <div className="raw-find__row raw-find__replace-row">
          <input
            className="raw-find__input"
            data-testid="raw-editor-replace-input"
            aria-label={t('editor.find.replaceLabel')}
            placeholder={t('editor.find.replacePlaceholder')}
            value={replacement}
            onChange={(event) => setReplacement(event.target.value)}
            {...SPELLING_OFF}
          />
          <button type="button" className="raw-find__text-button" data-testid="raw-editor-replace" disabled={none} onClick={replaceOne}>{t('editor.find.replace')}</button>
          <button type="button" className="raw-find__text-button" data-testid="raw-editor-replace-all" disabled={none} onClick={replaceAll}>{t('editor.find.replaceAll')}</button>
        </div>
      ) : null}
    </div>
  );
}
