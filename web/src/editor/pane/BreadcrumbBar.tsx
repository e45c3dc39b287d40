// The bar above the note: its type, its file name (double-click or Enter renames it), the
// rename-to-title button, and the note's action buttons with their labels and shortcuts.
import { memo, useEffect, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from 'radix-ui';
import {
  ArchiveIcon, ArrowCounterClockwiseIcon, ArrowsClockwiseIcon, ArrowsHorizontalIcon, CheckCircleIcon, CodeIcon, CopyIcon, FolderOpenIcon,
  GitDiffIcon, ListBulletsIcon, SidebarSimpleIcon, StarIcon, TrashIcon,
} from '@phosphor-icons/react';
import type { VaultEntry } from '../normalize';
import { slugifyTitle } from '../markdown';
import type { Translator } from '../../i18n/translate';
import { formatShortcut } from '../../shell/commands/registry';

export interface BreadcrumbActions {
  onToggleFavorite?(path: string): void;
  onToggleOrganized?(path: string): void;
  onRevealFile?(path: string): void;
  onCopyFilePath?(path: string): void;
  onDeleteNote?(path: string): void;
  onArchiveNote?(path: string): void;
  onUnarchiveNote?(path: string): void;
  onRenameFilename?(path: string, stem: string): void;
  onToggleNoteWidth?(): void;
  onToggleInspector?(): void;
}

export interface BreadcrumbBarProps extends BreadcrumbActions {
  entry: VaultEntry;
  loading: boolean;
  archived: boolean;
  diff: { shown: boolean; active: boolean; loading: boolean; toggle(): void };
  raw: { forced: boolean; active: boolean; toggle(): void };
  noteWidth: 'normal' | 'wide';
  toc?: { open: boolean; toggle(): void };
  inspectorCollapsed: boolean;
  t: Translator;
}

/** The typed stem to rename to, or null when it changes nothing. */
export function committedStem(value: string, current: string): string | null {
  const stem = value.trim().replace(/\.md$/i, '').trim();
  return stem === '' || stem === current ? null : stem;
}

function BarButton({ label, shortcut, onClick, disabled, dimmed, testId, children }: {
  label: string; shortcut?: string | null; onClick?: () => void; disabled?: boolean; dimmed?: boolean; testId: string; children: ReactNode;
}) {
  const inert = disabled || !onClick;
  return (
    <Tooltip.Root delayDuration={300}>
      <Tooltip.Trigger asChild>
        <button type="button" className="breadcrumb__button" aria-label={label} aria-disabled={inert || undefined} data-testid={testId}
          style={dimmed ? { opacity: 0.4, cursor: 'default' } : undefined} onClick={inert ? undefined : onClick}>
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="breadcrumb__tooltip" side="bottom" sideOffset={6}>
          {label}{shortcut ? <span className="breadcrumb__tooltip-shortcut">{shortcut}</span> : null}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

// Drawn again only when what it shows changes: the pane draws with each text the note's tab
// is given while the user types, and the bar's ten buttons with their tooltips cost more than
// the rest of that drawing.
export const BreadcrumbBar = memo(function BreadcrumbBar(props: BreadcrumbBarProps) {
  const { entry, loading, archived, diff, raw, noteWidth, toc, inspectorCollapsed, t } = props;
  const path = entry.path;
  const stem = entry.filename.replace(/\.md$/i, '');
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState(stem);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!renaming) return;
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [renaming]);
  const startRename = () => {
    if (!props.onRenameFilename) return;
    setDraft(stem);
    setRenaming(true);
  };
  const finish = (commit: boolean) => {
    if (!renaming) return;
    setRenaming(false);
    const next = commit ? committedStem(draft, stem) : null;
    if (next !== null) props.onRenameFilename?.(path, next);
  };
  const slug = slugifyTitle(entry.title.trim());
  const showSync = !loading && !!props.onRenameFilename && slug !== '' && slug !== stem;
  const on = (fn: ((p: string) => void) | undefined) => (fn ? () => fn(path) : undefined);
  const deleteShortcut = formatShortcut('note-delete');

  return (
    <Tooltip.Provider>
      <div className="breadcrumb" data-window-drag-region="true" data-testid="breadcrumb-bar">
        <div className="breadcrumb__left">
          <span className="breadcrumb__type">{entry.isA ?? 'Note'}</span>
          <span className="breadcrumb__sep">›</span>
          {/* The field outlives a reload of the note under it (an outside write): unmounted, it
              would take the keys still being typed with it. */}
          {renaming ? (
            <input ref={inputRef} className="breadcrumb__rename" style={{ width: 180 }} aria-label={t('editor.filename.rename')} value={draft} spellCheck={false}
              data-testid="breadcrumb-rename-input"
              onChange={(event) => setDraft(event.target.value)}
              onBlur={() => finish(true)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  finish(true);
                } else if (event.key === 'Escape') {
                  event.preventDefault();
                  event.stopPropagation();
                  finish(false);
                }
              }} />
          ) : loading ? <span className="breadcrumb__title-skeleton" data-testid="breadcrumb-title-skeleton" /> : (
            <button type="button" className="breadcrumb__filename" aria-label={t('editor.filename.trigger', { filename: stem })} data-testid="breadcrumb-filename"
              onDoubleClick={startRename} onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  startRename();
                }
              }}>
              {stem}
            </button>
          )}
          {showSync ? (
            <button type="button" className="breadcrumb__sync" aria-label={t('editor.filename.renameToTitle')} title={t('editor.filename.renameToTitle')}
              data-testid="breadcrumb-rename-to-title" onClick={() => props.onRenameFilename?.(path, slug)}>
              <ArrowsClockwiseIcon size={14} />
            </button>
          ) : null}
        </div>
        <div className="breadcrumb__right">
          {!loading ? (
            <>
              <BarButton testId="breadcrumb-favorite" label={t(entry.favorite ? 'editor.toolbar.removeFavorite' : 'editor.toolbar.addFavorite')} shortcut={formatShortcut('note-toggle-favorite')} onClick={on(props.onToggleFavorite)}>
                <StarIcon size={16} weight={entry.favorite ? 'fill' : 'regular'} color={entry.favorite ? 'var(--accent-yellow, #e5a50a)' : undefined} />
              </BarButton>
              {props.onToggleOrganized ? (
                <BarButton testId="breadcrumb-organized" label={t(entry.organized ? 'editor.toolbar.markUnorganized' : 'editor.toolbar.markOrganized')} shortcut={formatShortcut('note-toggle-organized')} onClick={on(props.onToggleOrganized)}>
                  <CheckCircleIcon size={16} weight={entry.organized ? 'fill' : 'regular'} color={entry.organized ? 'var(--accent-green, #2ec27e)' : undefined} />
                </BarButton>
              ) : null}
              <BarButton testId="breadcrumb-diff" dimmed={!diff.shown}
                label={!diff.shown ? t('editor.toolbar.noDiff') : diff.loading ? t('editor.toolbar.loadingDiff') : diff.active ? t('editor.toolbar.rawReturn') : t('editor.toolbar.showDiff')}
                onClick={diff.shown ? diff.toggle : undefined}>
                <GitDiffIcon size={16} weight={diff.active ? 'bold' : 'regular'} />
              </BarButton>
            </>
          ) : null}
          {!raw.forced ? (
            <BarButton testId="breadcrumb-raw" label={t(raw.active ? 'editor.toolbar.rawReturn' : 'editor.toolbar.rawOpen')} shortcut={formatShortcut('edit-toggle-raw-editor')} onClick={raw.toggle}>
              <CodeIcon size={16} weight={raw.active ? 'bold' : 'regular'} />
            </BarButton>
          ) : null}
          {props.onToggleNoteWidth ? (
            <BarButton testId="breadcrumb-width" label={t(noteWidth === 'wide' ? 'editor.toolbar.noteWidthNormal' : 'editor.toolbar.noteWidthWide')} onClick={props.onToggleNoteWidth}>
              <ArrowsHorizontalIcon size={16} />
            </BarButton>
          ) : null}
          {toc ? (
            <BarButton testId="breadcrumb-toc" label={t(toc.open ? 'editor.toolbar.closeTableOfContents' : 'editor.toolbar.openTableOfContents')} shortcut={formatShortcut('view-toggle-table-of-contents')} onClick={toc.toggle}>
              <ListBulletsIcon size={16} weight={toc.open ? 'bold' : 'regular'} />
            </BarButton>
          ) : null}
          {!loading ? (
            <>
              {props.onRevealFile ? (
                <BarButton testId="breadcrumb-reveal" label={t('editor.toolbar.revealFile')} onClick={on(props.onRevealFile)}><FolderOpenIcon size={16} /></BarButton>
              ) : null}
              {props.onCopyFilePath ? (
                <BarButton testId="breadcrumb-copy-path" label={t('editor.toolbar.copyFilePath')} onClick={on(props.onCopyFilePath)}><CopyIcon size={16} /></BarButton>
              ) : null}
              <BarButton testId="breadcrumb-archive" label={t(archived ? 'editor.toolbar.restoreArchived' : 'editor.toolbar.archive')} onClick={on(archived ? props.onUnarchiveNote : props.onArchiveNote)}>
                {archived ? <ArrowCounterClockwiseIcon size={16} /> : <ArchiveIcon size={16} />}
              </BarButton>
              <BarButton testId="breadcrumb-delete" label={t('editor.toolbar.delete')} shortcut={deleteShortcut ? `${deleteShortcut} / ${deleteShortcut.replace('Backspace', 'Delete').replace('⌫', '⌦')}` : null} onClick={on(props.onDeleteNote)}>
                <TrashIcon size={16} />
              </BarButton>
            </>
          ) : null}
          {inspectorCollapsed && props.onToggleInspector ? (
            <BarButton testId="breadcrumb-properties" label={t('editor.toolbar.openProperties')} shortcut={formatShortcut('view-toggle-properties')} onClick={props.onToggleInspector}>
              <SidebarSimpleIcon size={16} mirrored />
            </BarButton>
          ) : null}
        </div>
      </div>
    </Tooltip.Provider>
  );
});
