// Settling merge conflicts file by file: Keep mine (K), Keep theirs (T), Open in editor
// (O), the arrows or Tab to move between rows, Enter to commit once every row is settled.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import { Check, FileText, Loader2, TriangleAlert } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { allResolved, canOpenInEditor, type ConflictFileState, type ConflictResolution } from './conflictResolver';
import { fileLabel } from './types';
import '../navigation/viewDialog.css';
import './git.css';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface ConflictResolverDialogProps {
  open: boolean;
  fileStates: readonly ConflictFileState[];
  committing: boolean;
  error: string | null;
  onResolve(file: string, strategy: 'ours' | 'theirs'): void;
  onOpenInEditor(file: string): void;
  onCommit(): void;
  onClose(): void;
  t: Translator;
}

const RESOLUTION_KEY: Record<ConflictResolution, string> = {
  manual: 'git.conflict.editedManually', ours: 'git.conflict.keepingMine', theirs: 'git.conflict.keepingTheirs',
};

export function ConflictResolverDialog(props: ConflictResolverDialogProps) {
  const { open, fileStates, committing, error, t } = props;
  const [focused, setFocused] = useState(0);
  const rows = useRef<(HTMLDivElement | null)[]>([]);
  useEffect(() => {
    if (open) setFocused(0);
  }, [open]);
  useEffect(() => {
    rows.current[focused]?.scrollIntoView?.({ block: 'nearest' });
  }, [focused]);
  const resolved = allResolved(fileStates);
  const n = fileStates.length;

  const onKeyDown = (event: KeyboardEvent) => {
    const last = Math.max(0, n - 1);
    const row = fileStates[Math.min(focused, last)];
    const plain = !event.metaKey && !event.ctrlKey && !event.altKey;
    if (event.key === 'ArrowDown' || (event.key === 'Tab' && !event.shiftKey)) {
      event.preventDefault();
      setFocused((i) => Math.min(last, i + 1));
    } else if (event.key === 'ArrowUp' || (event.key === 'Tab' && event.shiftKey)) {
      event.preventDefault();
      setFocused((i) => Math.max(0, i - 1));
    } else if (plain && (event.key === 'k' || event.key === 'K' || event.key === 't' || event.key === 'T')) {
      event.preventDefault();
      if (row && !row.resolving) props.onResolve(row.file, event.key.toLowerCase() === 'k' ? 'ours' : 'theirs');
    } else if (plain && (event.key === 'o' || event.key === 'O')) {
      event.preventDefault();
      if (row && !row.resolving && canOpenInEditor(row.file)) props.onOpenInEditor(row.file);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (resolved && !committing) props.onCommit();
    }
  };

  // The keys work wherever the focus is while the dialog is open (its buttons included).
  const keyRef = useRef(onKeyDown);
  keyRef.current = onKeyDown;
  useEffect(() => {
    if (!open) return undefined;
    // Capture phase: the list's and the window's own key handlers never see these keys.
    const on = (event: KeyboardEvent) => {
      keyRef.current(event);
      if (event.defaultPrevented) event.stopPropagation();
    };
    return registerKeyScope(on, { phase: 'capture' });
  }, [open]);

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog git-dialog" style={{ maxWidth: 520 }} data-testid="conflict-resolver"
          onOpenAutoFocus={(event) => event.preventDefault()}>
          <Dialog.Title className="dialog__title git-dialog__warning-title"><TriangleAlert size={16} aria-hidden />{t('git.conflict.title')}</Dialog.Title>
          <Dialog.Description className="dialog__description">
            {t(n === 1 ? 'git.conflict.descriptionOne' : 'git.conflict.descriptionMany', { count: n })}
          </Dialog.Description>
          <div className="git-conflict__list" role="list">
            {fileStates.map((row, index) => (
              <div key={row.file} ref={(el) => {
                rows.current[index] = el;
              }} role="listitem" data-testid="conflict-row" data-file={row.file} data-resolution={row.resolution ?? ''}
                className={`git-conflict__row${index === focused ? ' is-focused' : ''}${row.resolution ? ' is-resolved' : ''}`} onMouseDown={() => setFocused(index)}>
                <FileText size={14} aria-hidden />
                <span className="git-conflict__name" title={row.file}>{fileLabel(row.file)}</span>
                {row.resolution ? <span className="git-conflict__resolution"><Check size={12} aria-hidden />{t(RESOLUTION_KEY[row.resolution])}</span> : null}
                <span className="git-conflict__actions">
                  {row.resolving ? <Loader2 size={14} className="git-spin" aria-hidden /> : (
                    <>
                      <button type="button" className="dialog__button" title={t('git.conflict.keepMineTip')} data-testid="conflict-keep-mine-row" onClick={() => props.onResolve(row.file, 'ours')}>{t('git.conflict.keepMine')}</button>
                      <button type="button" className="dialog__button" title={t('git.conflict.keepTheirsTip')} data-testid="conflict-keep-theirs-row" onClick={() => props.onResolve(row.file, 'theirs')}>{t('git.conflict.keepTheirs')}</button>
                      {canOpenInEditor(row.file) ? (
                        <button type="button" className="dialog__button" title={t('git.conflict.openTip')} data-testid="conflict-open-row" onClick={() => props.onOpenInEditor(row.file)}>{t('git.conflict.openInEditor')}</button>
                      ) : null}
                    </>
                  )}
                </span>
              </div>
            ))}
          </div>
          {error ? <div className="dialog__error" data-testid="conflict-resolver-error">{error}</div> : null}
          <div className="git-dialog__footer">
            <span className="git-dialog__hint">{t('git.conflict.hint')}</span>
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={props.onClose}>{t('common.cancel')}</button>
              <button type="button" className="dialog__button is-primary" disabled={!resolved || committing} data-testid="conflict-commit" onClick={props.onCommit}>
                {committing ? <><Loader2 size={12} className="git-spin" aria-hidden />{t('git.conflict.committing')}</> : t('git.conflict.commit')}
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
