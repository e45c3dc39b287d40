// The table of contents panel of the editor pane: the open note's headings as a tree under
// its title, recomputed 180 ms after the note or its text last changed (so typing does not
// recompute on every key), and a click that puts the cursor on the heading. The tree keeps
// its nesting (each item's children in their own container with its connector line) but
// only the rows near the list's visible part are drawn: the rest of every container is a
// spacer of the rows' height, so a note of thousands of headings costs a screenful of rows
// to show and to keep up to date while its text is typed in.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Heading1, Heading2, Heading3, ListTree, X } from 'lucide-react';
import { NoteInfoSection } from '../../inspector/Inspector';
import { captureEvent } from '../../shell/telemetry';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../normalize';
import type { NoteEditor } from '../schema';
import { requestToc } from './tocRequest';
import { buildTocFromBlocks, findTocTarget, sameToc, TOC_ROOT_ID, type TocBlock, type TocItem } from './tocTree';
import './toc.css';

export const TOC_DELAY_MS = 180;
export const TOC_INDENT = 25;
export const TOC_INSET = 12;
/** The list's gap between rows (toc.css). */
const TOC_GAP = 2;
/** A row's height before one is measured: the 17 px icon in a button padded 6 px above and below. */
const TOC_ROW_ESTIMATE = 29;
/** Rows drawn beyond the visible part, above and below. */
const TOC_OVERSCAN = 30;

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

/** Each item's position among the drawn rows (pre-order, the root first) and its subtree's row count. */
interface TocLayout {
  index: Map<TocItem, number>;
  size: Map<TocItem, number>;
  count: number;
}

function layoutToc(root: TocItem): TocLayout {
  const index = new Map<TocItem, number>();
  const size = new Map<TocItem, number>();
  let count = 0;
  const walk = (item: TocItem) => {
    const first = count;
    index.set(item, first);
    count += 1;
    for (const child of item.children) walk(child);
    size.set(item, count - first);
  };
  walk(root);
  return { index, size, count };
}

interface TocWindow {
  layout: TocLayout;
  /** First and last row index drawn. */
  first: number;
  last: number;
  rowHeight: number;
  onSelect(item: TocItem): void;
}

/** The button of one row; memoised, so a scroll or a recomputed tree redraws only new rows. */
const TocButton = memo(function TocButton({ item, depth, onSelect }: { item: TocItem; depth: number; onSelect(item: TocItem): void }) {
  const Icon = LEVEL_ICONS[item.level];
  const hasChildren = item.children.length > 0;
  return (
    <div className="toc__row" style={{ paddingLeft: TOC_INDENT * depth }} data-toc-id={item.id}>
      <button type="button" className="toc__button" title={item.title} aria-expanded={hasChildren ? true : undefined} onClick={() => onSelect(item)} data-testid="toc-item">
        <Icon size={17} aria-hidden className="toc__icon" />
        <span className="toc__title">{item.title}</span>
      </button>
    </div>
  );
});

/** Rows left out of a container: their height, gaps between them included, so the rest stays in place. */
const rowsHeight = (rows: number, rowHeight: number) => rows * rowHeight + (rows - 1) * TOC_GAP;

function TocRow({ item, depth, view }: { item: TocItem; depth: number; view: TocWindow }) {
  const hasChildren = item.children.length > 0;
  let children: ReactNode[] | null = null;
  if (hasChildren) {
    // The children drawn are those whose subtree meets the drawn rows: one run, with at
    // most one spacer before it and one after.
    children = [];
    let skipped = 0;
    let before = true;
    for (const child of item.children) {
      const at = view.layout.index.get(child)!;
      const size = view.layout.size.get(child)!;
      if (at + size - 1 < view.first || at > view.last) {
        skipped += size;
        continue;
      }
      if (skipped > 0) children.push(<div key="before" className="toc__rows-skipped" style={{ height: rowsHeight(skipped, view.rowHeight) }} aria-hidden />);
      skipped = 0;
      before = false;
      children.push(<TocRow key={child.id} item={child} depth={depth + 1} view={view} />);
    }
    if (skipped > 0) children.push(<div key={before ? 'before' : 'after'} className="toc__rows-skipped" style={{ height: rowsHeight(skipped, view.rowHeight) }} aria-hidden />);
  }
  return (
    <div className="toc__node">
      <TocButton item={item} depth={depth} onSelect={view.onSelect} />
      {hasChildren ? (
        <div className="toc__children" id={`toc-children:${item.id}`}>
          <div className="toc__connector" id={`toc-connector:${item.id}`} style={{ left: TOC_INSET + TOC_INDENT * depth + 8 }} />
          {children}
        </div>
      ) : null}
    </div>
  );
}

/** The note information at the foot; drawn again only when its note or text changes (counting a long note's words takes a while). */
const TocFooter = memo(function TocFooter({ entry, content, locale, t }: { entry: VaultEntry; content: string | null; locale: string; t: Translator }) {
  return (
    <div className="toc__footer" data-testid="toc-note-info">
      <NoteInfoSection entry={entry} content={content} locale={locale} t={t} />
    </div>
  );
});

export function TableOfContentsPanel({ editor, entry, t, onClose, sourceContent, noteText, locale = 'en' }: TableOfContentsPanelProps) {
  const title = entry?.title || t('tableOfContents.untitledHeading');
  const noteKey = entry ? `${entry.path}:${title}` : '';
  const [tree, setTree] = useState<{ key: string; toc: TocItem } | null>(null);
  const known = typeof sourceContent === 'string';
  // A recomputed tree equal to the one shown keeps the shown one: typing that leaves the
  // headings as they were redraws nothing.
  const showTree = (key: string, toc: TocItem) => setTree((shown) => (shown && shown.key === key && sameToc(shown.toc, toc) ? shown : { key, toc }));

  useEffect(() => {
    if (!entry) return undefined;
    let cancelled = false;
    const timer = setTimeout(() => {
      if (known) {
        requestToc(title, sourceContent!).then(
          (toc) => !cancelled && showTree(noteKey, toc),
          () => !cancelled && showTree(noteKey, { id: TOC_ROOT_ID, level: 1, title, children: [] }),
        );
      } else if (editor) {
        showTree(noteKey, buildTocFromBlocks(title, editor.document as unknown as TocBlock[]));
      }
    }, TOC_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [editor, entry, known, noteKey, sourceContent, title]);

  // The footer's text follows the note's at the same pace as the tree; another note's at once.
  const footerSource = noteText ?? sourceContent ?? null;
  const [footer, setFooter] = useState({ key: noteKey, text: footerSource });
  useEffect(() => {
    if (footer.key === noteKey && footer.text === footerSource) return undefined;
    if (footer.key !== noteKey) {
      setFooter({ key: noteKey, text: footerSource });
      return undefined;
    }
    const timer = setTimeout(() => setFooter({ key: noteKey, text: footerSource }), TOC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [footer, footerSource, noteKey]);

  const root = useMemo<TocItem>(
    () => (tree && tree.key === noteKey ? tree.toc : { id: TOC_ROOT_ID, level: 1, title, children: [] }),
    [noteKey, title, tree],
  );
  const rootRef = useRef(root);
  rootRef.current = root;
  const editorRef = useRef(editor);
  editorRef.current = editor;
  // One handler for every row, so the memoised rows stay as they are when the tree is recomputed.
  const [select] = useState(() => (item: TocItem) => {
    if (editorRef.current) navigateToTocItem(editorRef.current, item, rootRef.current);
  });

  const layout = useMemo(() => layoutToc(root), [root]);
  const list = useRef<HTMLDivElement>(null);
  const [rowHeight, setRowHeight] = useState(TOC_ROW_ESTIMATE);
  const virtualizer = useVirtualizer({
    count: layout.count,
    getScrollElement: () => list.current,
    estimateSize: () => rowHeight + TOC_GAP,
    paddingStart: TOC_INSET,
    overscan: TOC_OVERSCAN,
    // Before the list is measured (and where nothing is laid out) a tall list is assumed.
    initialRect: { width: 0, height: 2000 },
  });
  useEffect(() => {
    virtualizer.measure();
  }, [rowHeight, virtualizer]);
  // Every row has the same height: the first one drawn gives it (font and zoom decide).
  useLayoutEffect(() => {
    // The fractional height: a rounded one would put rows thousands down off by that much each.
    const measured = list.current?.querySelector<HTMLElement>('.toc__row')?.getBoundingClientRect().height;
    if (measured && measured !== rowHeight) setRowHeight(measured);
  }, [layout, rowHeight]);
  const drawn = virtualizer.getVirtualItems();
  const view: TocWindow = {
    layout,
    first: drawn.length > 0 ? drawn[0].index : 0,
    last: drawn.length > 0 ? drawn[drawn.length - 1].index : Math.min(layout.count - 1, 2 * TOC_OVERSCAN),
    rowHeight,
    onSelect: select,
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
      <div className="toc__list" id="table-of-contents-panel" ref={list}>
        {entry ? <TocRow item={root} depth={0} view={view} /> : null}
      </div>
      {entry ? <TocFooter entry={entry} content={footer.key === noteKey ? footer.text : footerSource} locale={locale} t={t} /> : null}
    </div>
  );
}
