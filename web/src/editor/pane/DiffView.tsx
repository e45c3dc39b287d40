// The note's diff against the last commit: one numbered row per line, coloured by kind.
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

export function DiffView({ diff, onClose, t }: { diff: string; onClose(): void; t: Translator }) {
  const lines = diff === '' ? [] : diff.replace(/\n$/, '').split('\n');
  return (
    <div className="diff-view" data-testid="diff-view">
      <button type="button" className="diff-view__back" onClick={onClose}>{`← ${t('editor.toolbar.rawReturn')}`}</button>
      {lines.length === 0 ? (
        <div className="diff-view__empty">{t('editorPane.diff.empty')}</div>
      ) : (
        <div className="diff-view__lines">
          {lines.map((line, i) => (
            <div key={i} className={`diff-view__line diff-view__line--${diffLineKind(line)}`}>
              <span className="diff-view__number">{i + 1}</span>
              <span className="diff-view__text">{line}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
