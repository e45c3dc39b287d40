// The table of contents panel of the editor pane: the open note's headings as a tree under
// its title, recomputed 180 ms after the note or its text last changed (so typing does not
// recompute on every key), and a click that puts the cursor on the heading.
import { useEffect, useMemo, useState } from 'react';
import { Heading1, Heading2, Heading3, ListTree, X } from 'lucide-react';
import { NoteInfoSection } from '../../inspector/Inspector';
import { captureEvent } from '../../shell/telemetry';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../normalize';
import type { NoteEditor } from '../schema';
import { requestToc } from './tocRequest';
import { buildTocFromBlocks, findTocTarget, TOC_ROOT_ID, type TocBlock, type TocItem } from './tocTree';
import './toc.css';

export const TOC_DELAY_MS = 180;
export const TOC_INDENT = 25;
export const TOC_INSET = 12;

export interface TableOfContentsPanelProps {
  editor: NoteEditor | null;
  entry: VaultEntry | null;
  t: Translator;
  onClose(): void;
  /** The note's text when known; else the tree is read from the editor's blocks. */
  sourceContent?: string | null;
  /** The open note's current text, for the note information at the foot. */
  noteText?: string | null;
  locale?: string;
}

const LEVEL_ICONS = { 1: Heading1, 2: Heading2, 3: Heading3 } as const;

/** Puts the cursor on the item's heading and scrolls it to the middle; false when it is gone. */
export function navigateToTocItem(editor: NoteEditor, item: TocItem, root: TocItem): boolean {
  const id = findTocTarget(item, root, editor.document as unknown as TocBlock[]);
  if (!id) return false;
  try {
    editor.setTextCursorPosition(id, 'start');
  } catch {
    // A block that cannot hold the cursor is still scrolled to.
  }
  editor.focus();
  requestAnimationFrame(() => {
    const element = [...document.querySelectorAll<HTMLElement>('[data-id]')].find((el) => el.dataset.id === id);
    element?.scrollIntoView({ block: 'center' });
  });
  captureEvent('table_of_contents_heading_selected');
  return true;
}

function TocRow({ item, depth, onSelect }: { item: TocItem; depth: number; onSelect(item: TocItem): void }) {
  const Icon = LEVEL_ICONS[item.level];
  const hasChildren = item.children.length > 0;
  return (
    <div className="toc__node">
      <div className="toc__row" style={{ paddingLeft: TOC_INDENT * depth }} data-toc-id={item.id}>
        <button type="button" className="toc__button" title={item.title} aria-expanded={hasChildren ? true : undefined} onClick={() => onSelect(item)} data-testid="toc-item">
          <Icon size={17} aria-hidden className="toc__icon" />
          <span className="toc__title">{item.title}</span>
        </button>
      </div>
      {hasChildren ? (
        <div className="toc__children" id={`toc-children:${item.id}`}>
          <div className="toc__connector" id={`toc-connector:${item.id}`} style={{ left: TOC_INSET + TOC_INDENT * depth + 8 }} />
          {item.children.map((child) => <TocRow key={child.id} item={child} depth={depth + 1} onSelect={onSelect} />)}
        </div>
      ) : null}
    </div>
  );
}

export function TableOfContentsPanel({ editor, entry, t, onClose, sourceContent, noteText, locale = 'en' }: TableOfContentsPanelProps) {
  const title = entry?.title || t('tableOfContents.untitledHeading');
  const noteKey = entry ? `${entry.path}:${title}` : '';
  const [tree, setTree] = useState<{ key: string; toc: TocItem } | null>(null);
  const known = typeof sourceContent === 'string';

  useEffect(() => {
    if (!entry) return undefined;
    let cancelled = false;
    const timer = setTimeout(() => {
      if (known) {
        requestToc(title, sourceContent!).then(
          (toc) => !cancelled && setTree({ key: noteKey, toc }),
          () => !cancelled && setTree({ key: noteKey, toc: { id: TOC_ROOT_ID, level: 1, title, children: [] } }),
        );
      } else if (editor) {
        setTree({ key: noteKey, toc: buildTocFromBlocks(title, editor.document as unknown as TocBlock[]) });
      }
    }, TOC_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [editor, entry, known, noteKey, sourceContent, title]);

  const root = useMemo<TocItem>(
    () => (tree && tree.key === noteKey ? tree.toc : { id: TOC_ROOT_ID, level: 1, title, children: [] }),
    [noteKey, title, tree],
  );
  const select = (item: TocItem) => {
    if (editor) navigateToTocItem(editor, item, root);
  };

  return (
    <div className="toc" data-testid="table-of-contents">
      <div className="toc__header">
        <ListTree size={16} aria-hidden />
        <span className="toc__heading">{t('tableOfContents.title')}</span>
        <span className="toc__spacer" />
        <button type="button" className="toc__close" aria-label={t('tableOfContents.close')} title={t('tableOfContents.close')} onClick={onClose} data-testid="toc-close">
          <X size={14} />
        </button>
      </div>
      <div className="toc__list" id="table-of-contents-panel">
        {entry ? <TocRow item={root} depth={0} onSelect={select} /> : null}
      </div>
      {entry ? (
        <div className="toc__footer" data-testid="toc-note-info">
          <NoteInfoSection entry={entry} content={noteText ?? sourceContent ?? null} locale={locale} t={t} />
        </div>
      ) : null}
    </div>
  );
}
