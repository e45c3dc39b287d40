// Vault search: the text of every note through the backend's search, 300 ms after the last
// keystroke. Each request has a sequence number; only the latest request's reply is shown.
import type { Invoke } from '../shell/backend';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { VaultEntry } from '../editor/normalize';
import { dateLocaleFor, isLocaleCode } from '../i18n/locales';
import type { Translator } from '../i18n/translate';
import { NoteIcon } from '../inspector/noteIcons';
import { typeLook, typeNoteMap } from './typeSections';
import { relativeTimeLabel } from './rowContent';
import { GROUP_PX, NO_TEXT_AIDS, PaletteFrame, ROW_PX, focusField, rowPlacement, usePaletteKeys, usePaletteRows } from './Palette';
import { vaultSearchFlag } from './paletteOpenState';
import { on } from '../shell/events';

export const SEARCH_DEBOUNCE_MS = 300;
export const SEARCH_LIMIT = 20;

export interface SearchHit {
  title: string;
  path: string;
  snippet: string;
  score: number;
  noteType: string | null;
}

/** What `search_vault` answers. */
export interface SearchReply {
  results?: Array<{ title?: string; path?: string; snippet?: string; score?: number; note_type?: string | null }>;
  elapsed_ms?: number;
}

/** A reply's hits: the first per path, no Config notes. */
export function searchHits(reply: SearchReply | null | undefined): SearchHit[] {
  const seen = new Set<string>();
  const hits: SearchHit[] = [];
  for (const r of reply?.results ?? []) {
    if (typeof r.path !== 'string' || seen.has(r.path)) continue;
    seen.add(r.path);
    if (r.note_type === 'Config') continue;
    hits.push({ title: r.title ?? '', path: r.path, snippet: r.snippet ?? '', score: r.score ?? 0, noteType: r.note_type ?? null });
  }
  return hits;
}

/** "2h ago · Created 3d ago · 1,204 words · 3 links", in the interface language. */
export function noteSummaryLine(entry: VaultEntry, t: Translator, locale: string, nowMs = Date.now()): string {
  const parts: string[] = [];
  const time = relativeTimeLabel(entry.modifiedAt ?? entry.createdAt, t, locale, nowMs);
  if (time) parts.push(time);
  if (entry.createdAt !== null && entry.createdAt !== undefined && entry.modifiedAt !== entry.createdAt) {
    parts.push(t('noteList.created', { time: relativeTimeLabel(entry.createdAt, t, locale, nowMs) }));
  }
  const numberLocale = isLocaleCode(locale) ? dateLocaleFor(locale) : 'en-US';
  parts.push(entry.wordCount > 0 ? t('search.summary.words', { count: entry.wordCount.toLocaleString(numberLocale) }) : t('search.summary.empty'));
  const links = entry.outgoingLinks.length;
  if (links > 0) parts.push(links === 1 ? t('search.summary.oneLink') : t('search.summary.links', { count: links }));
  return parts.join(' · ');
}

/**
 * The panel's request bookkeeping, apart from React: every run takes a new number, and a
 * reply is applied only while its number is the latest. The counter lives for the page.
 */
export class SearchRequests {
  private seq = 0;
  next(): number {
    this.seq += 1;
    return this.seq;
  }
  invalidate(): void {
    this.seq += 1;
  }
  isLatest(id: number): boolean {
    return id === this.seq;
  }
}

const requests = new SearchRequests();

export interface VaultSearchPanelProps {
  vaultPath: string | null;
  entries: readonly VaultEntry[];
  onSelect(entry: VaultEntry): void;
  invoke: Invoke;
  t: Translator;
  locale: string;
}

/** Opened and closed through `vaultSearchFlag`, so that opening redraws the panel alone. */
export function VaultSearchPanel({ vaultPath, entries, onSelect, invoke, t, locale }: VaultSearchPanelProps) {
  const open = vaultSearchFlag.use();
  const onClose = vaultSearchFlag.close;
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [index, setIndex] = useState(0);
  const [elapsed, setElapsed] = useState<number | null>(null);
  const [loading, setLoading] = useState(false);
  // The query the shown hits answer: until the current one is answered, Enter asks for it.
  const [answered, setAnswered] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setQuery('');
    setHits([]);
    setIndex(0);
    setElapsed(null);
    setLoading(false);
    setAnswered('');
    requests.invalidate();
    if (open) requestAnimationFrame(() => focusField(inputRef.current));
  }, [open]);

  // Read when a search runs: a caller handing a new function on each render must not send
  // the same query again (the search effect would run anew with every window render).
  const invokeRef = useRef(invoke);
  invokeRef.current = invoke;
  /** Searches for text; answers its hits, or null when a later search or a failure took over. */
  const search = useCallback(async (text: string): Promise<SearchHit[] | null> => {
    if (!vaultPath) return null;
    const id = requests.next();
    setLoading(true);
    try {
      const reply = (await invokeRef.current('search_vault', { vaultPath, query: text, mode: 'keyword', limit: SEARCH_LIMIT })) as SearchReply;
      if (!requests.isLatest(id)) return null;
      const found = searchHits(reply);
      setHits(found);
      setIndex(0);
      setAnswered(text);
      setElapsed(typeof reply?.elapsed_ms === 'number' ? reply.elapsed_ms : null);
      setLoading(false);
      return found;
    } catch (error) {
      if (!requests.isLatest(id)) return null;
      console.warn('[search] Vault search failed:', error);
      setLoading(false);
      return null;
    }
  }, [vaultPath]);

  useEffect(() => {
    if (!open) return undefined;
    if (query.trim() === '') {
      requests.invalidate();
      setHits([]);
      setLoading(false);
      return undefined;
    }
    const timer = setTimeout(() => void search(query), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [open, query, search]);

  useEffect(() => {
    if (!open || query.trim() === '') return undefined;
    return on('velto:gitignored-visibility-changed', () => void search(query));
  }, [open, query, search]);

  // Built while the panel is open: the closed panel renders with every change of the window.
  const byPath = useMemo(() => (open ? new Map(entries.map((e) => [e.path, e])) : new Map<string, VaultEntry>()), [open, entries]);
  const typeNotes = useMemo(() => (open ? typeNoteMap(entries) : new Map<string, VaultEntry>()), [open, entries]);
  const choose = (hit: SearchHit | undefined) => {
    const entry = hit ? byPath.get(hit.path) : undefined;
    if (!entry) return;
    onClose();
    onSelect(entry);
  };

  // Enter within the search's pause opens the best hit of what was typed, not of the query before.
  const enter = () => {
    if (answered === query || query.trim() === '') {
      choose(hits[index]);
      return;
    }
    void search(query).then((found) => {
      if (found) choose(found[0]);
    });
  };
  usePaletteKeys(open, { count: hits.length, setIndex, onClose, onEnter: enter });

  if (!open) return null;
  const hasQuery = query.trim() !== '';
  return (
    <PaletteFrame onClose={onClose} title={t('vaultSearch.title')} className="palette--search" testId="vault-search-panel">
      <div className="palette__input-row">
        <input ref={inputRef} className="palette__input" value={query} placeholder={t('vaultSearch.placeholder')} data-testid="vault-search-input" {...NO_TEXT_AIDS}
          onChange={(event) => setQuery(event.target.value)} />
        {loading ? <span className="palette__spinner" data-testid="vault-search-spinner" /> : null}
      </div>
      {!hasQuery ? (
        <div className="palette__list">
          <div className="palette__empty">
            <div>{t('vaultSearch.hint')}</div>
            <div>{t('vaultSearch.keys')}</div>
          </div>
        </div>
      ) : hits.length === 0 ? (
        <div className="palette__list">
          <div className="palette__empty">{loading ? t('vaultSearch.searching') : t('vaultSearch.noResults')}</div>
        </div>
      ) : (
        <SearchHitRows hits={hits} byPath={byPath} typeNotes={typeNotes} elapsed={elapsed} active={index} onHover={setIndex} onChoose={choose} t={t} locale={locale} />
      )}
    </PaletteFrame>
  );
}

/** The list's size with the box at its full height: 480 px less the input row. */
const HITS_LIST_SIZE = { width: 538, height: 439 };
/** A hit's row with the note's summary line under its title (palettes.css). */
const SUMMARY_ROW_PX = 44;

/** The count heading and the hits, virtualised like the other overlays' rows. */
function SearchHitRows({ hits, byPath, typeNotes, elapsed, active, onHover, onChoose, t, locale }: {
  hits: readonly SearchHit[];
  byPath: ReadonlyMap<string, VaultEntry>;
  typeNotes: ReadonlyMap<string, VaultEntry>;
  elapsed: number | null;
  active: number;
  onHover(at: number): void;
  onChoose(hit: SearchHit): void;
  t: Translator;
  locale: string;
}) {
  // Item 0 is the count heading; hit `at` is item at + 1.
  const sizeOf = useCallback((i: number) => (i === 0 ? GROUP_PX : byPath.has(hits[i - 1]?.path ?? '') ? SUMMARY_ROW_PX : ROW_PX), [hits, byPath]);
  const keyOf = useCallback((i: number) => (i === 0 ? 'count' : hits[i - 1]?.path ?? i), [hits]);
  const { virtualizer, listRef } = usePaletteRows({ count: hits.length + 1, sizeOf, keyOf, initialSize: HITS_LIST_SIZE, active: active + 1 });
  return (
    <div className="palette__list palette__list--virtual" ref={listRef}>
      <div className="palette__rows" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((virtual) => {
          const place = rowPlacement(virtual.start, virtual.size);
          if (virtual.index === 0) {
            return (
              <div key={virtual.key} className="palette__group" style={place} data-testid="vault-search-count">
                {hits.length}{hits.length === 1 ? t('vaultSearch.resultSuffix') : t('vaultSearch.resultsSuffix')}{elapsed !== null ? ` · ${elapsed}ms` : ''}
              </div>
            );
          }
          const at = virtual.index - 1;
          const hit = hits[at];
          if (!hit) return null;
          const entry = byPath.get(hit.path);
          const type = entry?.isA ?? hit.noteType;
          const look = typeLook(typeNotes, type);
          const Glyph = look.icon;
          return (
            <div key={virtual.key} className={`palette__row${at === active ? ' is-active' : ''}`} style={place} data-row-index={at} data-testid="vault-search-row"
              onMouseEnter={() => onHover(at)} onClick={() => onChoose(hit)}>
              <Glyph size={14} weight="fill" color={look.color} data-testid="vault-search-type-icon" />
              {entry?.icon ? <NoteIcon icon={entry.icon} size={14} /> : null}
              <div className="palette__hit palette__row-label">
                <span>{entry?.title ?? hit.title}</span>
                {entry ? <span className="palette__summary">{noteSummaryLine(entry, t, locale)}</span> : null}
              </div>
              {type ? <span className="palette__shortcut">{type}</span> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
