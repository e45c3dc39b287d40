// Quick open: a note by its title, opened with Enter, or created when nothing matches.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { NoteIcon } from '../inspector/noteIcons';
import { typeLook, typeNoteMap } from './typeSections';
import { prepareQuickOpen, quickOpenResults } from './paletteScoring';
import { afterNextPaint } from '../shell/afterNextPaint';
import { quickOpenFlag } from './paletteOpenState';
import { NO_TEXT_AIDS, PaletteFrame, ROW_PX, focusField, rowPlacement, usePaletteKeys, usePaletteRows, usePrepareWhileClosed } from './Palette';

export interface QuickOpenPaletteProps {
  entries: readonly VaultEntry[];
  loading: boolean;
  onSelect(entry: VaultEntry): void;
  /** Absent where creation is not offered. */
  onCreate?(title: string): void;
  t: Translator;
}

const FOCUS_DELAY_MS = 50;

/** The list's size with the box at its full height: 480 px less the input row. */
const LIST_SIZE = { width: 558, height: 439 };

/** Opened and closed through `quickOpenFlag`, so that opening redraws the palette alone. */
export function QuickOpenPalette({ entries, loading, onSelect, onCreate, t }: QuickOpenPaletteProps) {
  const open = quickOpenFlag.use();
  // The titles are lowered for the first query ahead of it: in idle time while the box is
  // closed, and once it is drawn (in a task after the frame, so that opening paints first)
  // when it opens before the idle time came.
  const prepare = useCallback(() => prepareQuickOpen(entries), [entries]);
  usePrepareWhileClosed(open, prepare);
  useEffect(() => (open ? afterNextPaint(prepare) : undefined), [open, prepare]);
  if (!open) return null;
  // Mounted per opening: the query and the highlight start afresh with each one.
  return <OpenQuickOpen entries={entries} loading={loading} onSelect={onSelect} onCreate={onCreate} t={t} />;
}

function OpenQuickOpen({ entries, loading, onSelect, onCreate, t }: QuickOpenPaletteProps) {
  const onClose = quickOpenFlag.close;
  const [query, setQuery] = useState('');
  const [index, setIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => focusField(inputRef.current), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const results = useMemo(() => quickOpenResults(entries, query), [entries, query]);
  const typeNotes = useMemo(() => typeNoteMap(entries), [entries]);
  // A new query puts the highlight back on the best match in the same update, so that Enter
  // pressed right after typing opens what was typed for (see the command palette).
  const changeQuery = (next: string) => {
    setQuery(next);
    setIndex(0);
  };
  // The entries can change under the highlight while the palette is open.
  const active = Math.min(index, Math.max(0, results.length - 1));
  const { virtualizer, listRef } = usePaletteRows({ count: results.length, initialSize: LIST_SIZE, active });

  const title = query.trim();
  const canCreate = !!onCreate && title !== '' && !loading && results.length === 0;
  const create = () => {
    if (!canCreate) return;
    onClose();
    onCreate!(title);
  };
  const choose = (entry: VaultEntry | undefined) => {
    if (!entry) return;
    onClose();
    onSelect(entry);
  };
  // The rows are memoised with stable handlers: a keystroke draws the rows that changed.
  const chooseRef = useRef(choose);
  chooseRef.current = choose;
  const chooseRow = useCallback((entry: VaultEntry) => chooseRef.current(entry), []);

  usePaletteKeys(true, {
    count: results.length,
    setIndex,
    onClose,
    onEnter: () => (results.length > 0 ? choose(results[active]) : create()),
  });

  return (
    <PaletteFrame onClose={onClose} title={t('command.navigation.searchNotes')} testId="quick-open-palette">
      <div className="palette__input-row">
        <input ref={inputRef} className="palette__input" value={query} placeholder={t('noteList.searchPlaceholder')} data-testid="quick-open-input" {...NO_TEXT_AIDS}
          onChange={(event) => changeQuery(event.target.value)} />
      </div>
      <div className="palette__list palette__list--virtual" ref={listRef}>
        {results.length === 0 ? (
          <div className="palette__empty">{loading ? t('status.vault.reloading') : t('noteList.empty.noMatching')}</div>
        ) : (
          <div className="palette__rows" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((virtual) => {
              const entry = results[virtual.index];
              // Keyed by place: a keystroke gives the rows new notes to show and the row
              // elements are kept, instead of the rows taken down and built again.
              return entry ? <QuickOpenRow key={virtual.key} entry={entry} typeNotes={typeNotes} at={virtual.index} top={virtual.start} active={virtual.index === active} onHover={setIndex} onChoose={chooseRow} /> : null;
            })}
          </div>
        )}
      </div>
      {canCreate ? (
        <div className="palette__footer">
          <button type="button" className="dialog__button" data-testid="quick-open-create" onClick={create}>{t('noteList.quickOpenCreate', { title })}</button>
        </div>
      ) : null}
    </PaletteFrame>
  );
}

const QuickOpenRow = memo(function QuickOpenRow({ entry, typeNotes, at, top, active, onHover, onChoose }: {
  entry: VaultEntry; typeNotes: ReadonlyMap<string, VaultEntry>; at: number; top: number; active: boolean; onHover(at: number): void; onChoose(entry: VaultEntry): void;
}) {
  const look = typeLook(typeNotes, entry.isA);
  const Glyph = look.icon;
  return (
    <div className={`palette__row${active ? ' is-active' : ''}`} style={rowPlacement(top, ROW_PX)} data-row-index={at} data-testid="quick-open-row"
      // A moving pointer highlights; a list redrawn under a resting one does not.
      onMouseMove={() => onHover(at)} onClick={() => onChoose(entry)}>
      <Glyph size={14} weight="fill" color={look.color} data-testid="quick-open-type-icon" />
      {entry.icon ? <NoteIcon icon={entry.icon} size={14} /> : null}
      <span className="palette__row-label">{entry.title}</span>
      {entry.isA ? <span className="palette__badge" style={{ color: look.color, background: look.lightColor }}>{entry.isA}</span> : null}
    </div>
  );
});
