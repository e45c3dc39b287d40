// The vault's recent commits, day by day, in place of the note list. Pages of 20 load as
// a 1 px marker after the last row comes into view; the rows are virtualised so a long
// history scrolls as lightly as a short one.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { measureElement, useVirtualizer } from '@tanstack/react-virtual';
import { ChevronDown, ChevronRight, ExternalLink, File, FileMinus, FilePen, FilePlus, GitCommitHorizontal, History, PanelLeftOpen } from 'lucide-react';
import { errorText, invokeCommand, type Invoke } from '../shell/backend';
import type { Translator } from '../i18n/translate';
import { relativeTimeLabel } from '../navigation/rowContent';
import { openExternalUrl } from '../properties/values';
import { groupByDay, loadPulsePage, type PulseCommit, type PulseFile } from './pulse';
import './history.css';

export interface HistoryPanelProps {
  vaultPath: string | null;
  onOpenNote?(path: string, commitHash: string): void;
  sidebarCollapsed: boolean;
  onExpandSidebar(): void;
  locale: string;
  t: Translator;
  invoke?: Invoke;
  now?: () => number;
}

type Row = { kind: 'group'; key: string; label: string; count: number; expanded: boolean } | { kind: 'commit'; commit: PulseCommit };

const onActivate = (run: () => void) => (event: KeyboardEvent) => {
  if (event.target !== event.currentTarget) return;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    run();
  }
};

export function HistoryPanel(props: HistoryPanelProps) {
  const { vaultPath, t, locale } = props;
  const invoke: Invoke = props.invoke ?? invokeCommand;
  const invokeRef = useRef(invoke);
  invokeRef.current = invoke;
  const [commits, setCommits] = useState<PulseCommit[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [collapsedDays, setCollapsedDays] = useState<ReadonlySet<string>>(new Set());
  const [expandedCommits, setExpandedCommits] = useState<ReadonlySet<string>>(new Set());
  const paging = useRef({ skip: 0, hasMore: true, busy: false, generation: 0 });

  const loadFirst = useCallback(() => {
    const generation = ++paging.current.generation;
    paging.current = { skip: 0, hasMore: true, busy: true, generation };
    setLoading(true);
    setError(null);
    setCommits([]);
    setCollapsedDays(new Set());
    setExpandedCommits(new Set());
    if (!vaultPath) {
      setLoading(false);
      paging.current.busy = false;
      return;
    }
    loadPulsePage(invokeRef.current, vaultPath, 0).then((page) => {
      if (paging.current.generation !== generation) return;
      paging.current = { ...paging.current, skip: page.commits.length, hasMore: page.hasMore };
      setCommits(page.commits);
    }, (e) => {
      if (paging.current.generation !== generation) return;
      setError(typeof e === 'string' ? e : e instanceof Error ? errorText(e) : t('pulse.loadError'));
    }).finally(() => {
      if (paging.current.generation !== generation) return;
      paging.current.busy = false;
      setLoading(false);
    });
  // The list is rebuilt for a new vault or language, not for a new translator object.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [vaultPath, locale]);
  useEffect(loadFirst, [loadFirst]);

  const loadMore = useCallback(() => {
    const p = paging.current;
    if (!vaultPath || p.busy || !p.hasMore) return;
    const generation = p.generation;
    p.busy = true;
    setLoadingMore(true);
    loadPulsePage(invokeRef.current, vaultPath, p.skip).then((page) => {
      if (paging.current.generation !== generation) return;
      paging.current.skip += page.commits.length;
      paging.current.hasMore = page.hasMore;
      setCommits((list) => [...list, ...page.commits]);
    }, () => {
      // A later page fails quietly; the marker asks again when it is seen again.
    }).finally(() => {
      if (paging.current.generation !== generation) return;
      paging.current.busy = false;
      setLoadingMore(false);
    });
  }, [vaultPath]);

  const groups = useMemo(
    () => groupByDay(commits, (props.now ?? Date.now)(), locale, { today: t('pulse.today'), yesterday: t('pulse.yesterday') }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [commits, locale],
  );
  const rows = useMemo(() => {
    const out: Row[] = [];
    for (const g of groups) {
      const expanded = !collapsedDays.has(g.key);
      out.push({ kind: 'group', key: g.key, label: g.label, count: g.commits.length, expanded });
      if (expanded) for (const commit of g.commits) out.push({ kind: 'commit', commit });
    }
    return out;
  }, [groups, collapsedDays]);

  const scroller = useRef<HTMLDivElement | null>(null);
  // One function per list of rows: the virtualizer works every row's offset out again when
  // it gets a new one, which a function made at each draw did at each scroll.
  const getItemKey = useCallback((i: number) => {
    const row = rows[i];
    return row ? (row.kind === 'group' ? `g:${row.key}` : `c:${row.commit.hash}`) : i;
  }, [rows]);
  // A row's estimate is the height last measured for its kind (a day, a closed commit): a
  // row that comes into view measures as estimated, and the list's offsets after it are not
  // all worked out again for each row a scroll brings in.
  const kindHeights = useRef({ group: 31, commit: 55 });
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => (rows[i]?.kind === 'group' ? kindHeights.current.group : kindHeights.current.commit),
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      const row = rows[instance.indexFromElement(element)];
      if (row?.kind === 'group') kindHeights.current.group = size;
      else if (row && !expandedCommits.has(row.commit.hash)) kindHeights.current.commit = size;
      return size;
    },
    overscan: 8,
    getItemKey,
  });

  const empty = commits.length === 0;
  // The marker after the last row asks for the next page once 10 % of it is in view.
  const marker = useRef<HTMLDivElement | null>(null);
  const loadMoreRef = useRef(loadMore);
  loadMoreRef.current = loadMore;
  /** Whether the marker can be seen in the scroller (false before there is a layout). */
  const endInView = useCallback(() => {
    const node = marker.current;
    const root = scroller.current;
    if (!node || !root) return false;
    const view = root.getBoundingClientRect();
    if (view.height === 0) return false;
    const at = node.getBoundingClientRect();
    return at.top <= view.bottom && at.bottom >= view.top;
  }, []);
  useEffect(() => {
    const node = marker.current;
    const root = scroller.current;
    if (!node || !root || typeof IntersectionObserver === 'undefined') return undefined;
    const observer = new IntersectionObserver((seen) => {
      if (seen.some((e) => e.isIntersecting)) loadMoreRef.current();
    }, { root, threshold: 0.1 });
    observer.observe(node);
    // A page drawn and a scroll back to the end within one frame leave the marker "seen"
    // for the observer, which then says nothing: a scroll that ends with it in view asks too.
    // Looked at once in the frame after the scroll: read in the scroll event, the marker's
    // place made the browser lay out the rows the scroll had just drawn there and then.
    let frame = 0;
    const check = () => {
      frame = 0;
      if (endInView()) loadMoreRef.current();
    };
    const onScroll = () => {
      if (frame === 0) frame = requestAnimationFrame(check);
    };
    root.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      observer.disconnect();
      root.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
  }, [loading, empty, endInView]);

  // The observer tells only changes of visibility: a page that lands while the marker is
  // still in view (a scroll held at the end) would leave the list there. After each page
  // (once its request has ended: a scroll may draw its rows while it still runs) the marker
  // is looked at once, and the next page asked for while it can be seen.
  useEffect(() => {
    if (!loading && !loadingMore && !empty && endInView()) loadMoreRef.current();
  }, [commits, loading, loadingMore, empty, endInView]);

  const toggleDay = useCallback((key: string) => setCollapsedDays((set) => {
    const next = new Set(set);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  }), []);
  const toggleCommit = useCallback((hash: string) => setExpandedCommits((set) => {
    const next = new Set(set);
    if (next.has(hash)) next.delete(hash);
    else next.add(hash);
    return next;
  }), []);
  const onOpenNoteRef = useRef(props.onOpenNote);
  onOpenNoteRef.current = props.onOpenNote;
  const canOpen = !!props.onOpenNote;
  const openNote = useCallback((path: string, hash: string) => onOpenNoteRef.current?.(path, hash), []);

  let body;
  if (loading) body = <div className="history-panel__state">{t('pulse.loadingActivity')}</div>;
  else if (error) body = (
    <div className="history-panel__state" data-testid="history-error">
      <p>{error}</p>
      <button type="button" className="foundation-button" data-testid="history-retry" onClick={loadFirst}>{t('pulse.retry')}</button>
    </div>
  );
  else if (commits.length === 0) body = (
    <div className="history-panel__empty" data-testid="history-empty">
      <History size={40} aria-hidden />
      <strong>{t('pulse.noActivity')}</strong>
      <span>{t('pulse.emptyDescription')}</span>
    </div>
  );
  else body = (
    <>
      <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          return (
            <div key={item.key} data-index={item.index} ref={virtualizer.measureElement} style={{ position: 'absolute', top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}>
              {row.kind === 'group'
                ? <DayRow dayKey={row.key} label={row.label} count={row.count} expanded={row.expanded} onToggle={toggleDay} t={t} />
                : <CommitRow commit={row.commit} expanded={expandedCommits.has(row.commit.hash)} onToggle={toggleCommit} canOpen={canOpen} onOpen={openNote} t={t} locale={locale} />}
            </div>
          );
        })}
      </div>
      <div ref={marker} className="history-panel__marker" data-testid="history-load-marker" />
      {loadingMore ? <div className="history-panel__state">{t('pulse.loading')}</div> : null}
    </>
  );

  return (
    <div className="history-panel" data-testid="history-panel">
      <header className="history-panel__header" data-tauri-drag-region>
        {props.sidebarCollapsed ? (
          <button type="button" className="history-panel__expand" aria-label={t('sidebar.action.expand')} title={t('sidebar.action.expand')} onClick={props.onExpandSidebar}>
            <PanelLeftOpen size={14} />
          </button>
        ) : null}
        <History size={16} className="history-panel__icon" aria-hidden />
        <span className="history-panel__title">{t('pulse.title')}</span>
      </header>
      <div className="history-panel__body" ref={scroller} data-testid="history-scroll">{body}</div>
    </div>
  );
}

// The rows are memoised: a scroll draws only the rows that come into view, not again every
// row (and its icons) still shown.
const DayRow = memo(function DayRow({ dayKey, label, count, expanded, onToggle, t }: {
  dayKey: string; label: string; count: number; expanded: boolean; onToggle(key: string): void; t: Translator;
}) {
  return (
    <div className="history-day" role="button" tabIndex={0} aria-expanded={expanded} data-testid="history-day-group"
      onClick={() => onToggle(dayKey)} onKeyDown={onActivate(() => onToggle(dayKey))}>
      {expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
      <span>{label}</span>
      <span className="history-day__count">({t('pulse.commitCount', { count, label: count === 1 ? t('pulse.commitSingular') : t('pulse.commitPlural') })})</span>
    </div>
  );
});

const CommitRow = memo(function CommitRow({ commit, expanded, onToggle: toggleCommit, canOpen, onOpen, t, locale }: {
  commit: PulseCommit; expanded: boolean; onToggle(hash: string): void; canOpen: boolean; onOpen(path: string, hash: string): void; t: Translator; locale: string;
}) {
  return (
    <div className="history-commit" data-testid="history-commit" data-hash={commit.hash}>
      <div className="history-commit__header" role="button" tabIndex={0} aria-expanded={expanded}
        onClick={() => toggleCommit(commit.hash)} onKeyDown={onActivate(() => toggleCommit(commit.hash))}>
        <div className="history-commit__main">
          <div className="history-commit__message"><GitCommitHorizontal size={14} aria-hidden /><span>{commit.message}</span></div>
          <div className="history-commit__meta">
            <span>{relativeTimeLabel(commit.date, t, locale)}</span>
            {commit.githubUrl ? (
              <a className="history-commit__hash is-link" href={commit.githubUrl} title={t('pulse.openOnGitHub')} data-testid="history-commit-link"
                onClick={(event) => {
                  event.preventDefault();
                  event.stopPropagation();
                  void openExternalUrl(commit.githubUrl!);
                }}>
                {commit.shortHash}<ExternalLink size={10} aria-hidden />
              </a>
            ) : <span className="history-commit__hash" data-testid="history-commit-hash">{commit.shortHash}</span>}
            {commit.added > 0 ? <span className="history-count is-added">+{commit.added}</span> : null}
            {commit.modified > 0 ? <span className="history-count is-modified">~{commit.modified}</span> : null}
            {commit.deleted > 0 ? <span className="history-count is-deleted">-{commit.deleted}</span> : null}
          </div>
        </div>
        <button type="button" className="history-commit__toggle" aria-label={expanded ? t('pulse.collapseFiles') : t('pulse.expandFiles')}
          title={expanded ? t('pulse.collapseFiles') : t('pulse.expandFiles')}
          onClick={(event) => {
            event.stopPropagation();
            toggleCommit(commit.hash);
          }}>
          {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </button>
      </div>
      {expanded ? (
        <div className="history-commit__files">
          {commit.files.map((file) => <FileButton key={file.path} file={file} disabled={!canOpen} onOpen={() => onOpen(file.path, commit.hash)} />)}
        </div>
      ) : null}
    </div>
  );
});

function FileButton({ file, disabled, onOpen }: { file: PulseFile; disabled: boolean; onOpen(): void }) {
  const Icon = file.status === 'added' ? FilePlus : file.status === 'modified' ? FilePen : file.status === 'deleted' ? FileMinus : File;
  return (
    <button type="button" className={`history-file is-${file.status || 'other'}`} title={file.path} disabled={disabled} data-testid="history-file" data-path={file.path} onClick={onOpen}>
      <Icon size={12} aria-hidden />
      <span>{file.title}</span>
    </button>
  );
}
