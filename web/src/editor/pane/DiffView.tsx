// The note's diff against the last commit: one numbered row per line, coloured by kind.
// Only the rows in view are drawn, so a diff of thousands of lines opens at once.
import { useMemo, useRef } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import type { Translator } from '../../i18n/translate';

export type DiffLineKind = 'add' | 'remove' | 'hunk' | 'header' | 'plain';

export function diffLineKind(line: string): DiffLineKind {
  if (line.startsWith('+++') || line.startsWith('---')) return 'header';
  if (line.startsWith('diff') || line.startsWith('index') || line.startsWith('new file')) return 'header';
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'remove';
  if (line.startsWith('@@')) return 'hunk';
  return 'plain';
}

/** One line's height in the monospaced 13 px face; wrapped lines are measured once drawn. */
const LINE_HEIGHT = 20;

export function DiffView({ diff, onClose, t }: { diff: string; onClose(): void; t: Translator }) {
  const lines = useMemo(() => (diff === '' ? [] : diff.replace(/\n$/, '').split('\n')), [diff]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => LINE_HEIGHT,
    overscan: 20,
  });
  return (
    <div className="diff-view" data-testid="diff-view">
      <button type="button" className="diff-view__back" onClick={onClose}>{`← ${t('editor.toolbar.rawReturn')}`}</button>
      {lines.length === 0 ? (
        <div className="diff-view__empty">{t('editorPane.diff.empty')}</div>
      ) : (
        <div className="diff-view__lines" ref={scroller} data-testid="diff-view-lines">
          <div className="diff-view__canvas" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const line = lines[item.index];
              return (
                <div
                  key={item.key}
                  data-index={item.index}
                  ref={virtualizer.measureElement}
                  className={`diff-view__line diff-view__line--${diffLineKind(line)}`}
                  style={{ transform: `translateY(${item.start}px)` }}
                >
                  <span className="diff-view__number">{item.index + 1}</span>
                  <span className="diff-view__text">{line}</span>
                </div>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}
