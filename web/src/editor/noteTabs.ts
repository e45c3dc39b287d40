// The open-note state of the main window: at most one open note, with the active path.
// Every navigation to a note goes through here.
import { useCallback, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { errorText } from '../shell/backend';
import { normalizeVaultEntry, type VaultEntry } from './normalize';
import { noteContentCache as defaultCache, type NoteContentCache } from './noteContentCache';
import { pathsEqual } from './paths';

export interface NoteTab {
  entry: VaultEntry;
  content: string;
  /** Set when the text could not be read: the empty text must never be saved over the file. */
  loadFailed?: boolean;
  /** The reason the text could not be read, shown with the read-only note. */
  loadError?: string;
}

export type LoadFailureKind = 'missing-active-vault' | 'missing-path' | 'unreadable-content' | 'load-failed';

export function classifyLoadFailure(error: unknown): LoadFailureKind {
  const message = errorText(error).toLowerCase();
  if (message.includes('no active vault selected') || message.includes('active vault is not available')) return 'missing-active-vault';
  if (message.includes('does not exist') || message.includes('not found') || message.includes('enoent')) return 'missing-path';
  if (message.includes('not valid utf-8 text') || message.includes('invalid utf-8') || message.includes('stream did not contain valid utf-8')) return 'unreadable-content';
  return 'load-failed';
}

type EntryCallback = (entry: VaultEntry, error: unknown) => void | Promise<void>;

export interface NoteTabsOptions {
  beforeNavigate?: (fromPath: string, toPath: string) => Promise<void> | void;
  hasUnsavedChanges?: (path: string) => boolean;
  /** Required: a note that cannot be opened closes, and the user must be told why. */
  onMissingActiveVault: EntryCallback;
  onMissingNotePath: EntryCallback;
  onUnreadableNoteContent: EntryCallback;
  cache?: NoteContentCache;
}

/**
 * The open tabs as they are now, texts included. A tab's text changes with every hand-over
 * of the editor while the tab itself stays; the window draws only the tabs (its list, its
 * sidebar, its bars do not show the text), so a change of text alone reaches the readers of
 * this, not the window's own render.
 */
export interface LiveTabs {
  current(): readonly NoteTab[];
  subscribe(listener: () => void): () => void;
}

/** Whether `next` holds the tabs of `prev` (same notes, same read state) with only texts changed. */
export function onlyTextsChanged(prev: readonly NoteTab[], next: readonly NoteTab[]): boolean {
  if (prev.length !== next.length) return false;
  return next.every((tab, i) => {
    const old = prev[i];
    return tab === old || (tab.entry === old.entry && tab.loadFailed === old.loadFailed && tab.loadError === old.loadError);
  });
}

/** The tabs with their latest texts, drawn again whenever a text changes. */
export function useLiveTabs(live: LiveTabs): readonly NoteTab[] {
  return useSyncExternalStore(live.subscribe, live.current, live.current);
}

/** The latest text of the tab showing `path` (null when none does). */
export function tabTextOf(tabs: readonly NoteTab[], path: string | null): string | null {
  return path ? tabs.find((tab) => pathsEqual(tab.entry.path, path))?.content ?? null : null;
}

/** Draws `children` with the latest text of the tab showing `path`, again whenever it changes. */
export function LiveTabText({ live, path, children }: { live: LiveTabs; path: string | null; children: (text: string | null) => ReactNode }): ReactNode {
  const text = useSyncExternalStore(live.subscribe, () => tabTextOf(live.current(), path), () => tabTextOf(live.current(), path));
  return children(text);
}

export function useNoteTabs(options: NoteTabsOptions) {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const [tabs, setTabsState] = useState<NoteTab[]>([]);
  const [activeTabPath, setActiveTabPathState] = useState<string | null>(null);
  const tabsRef = useRef<NoteTab[]>([]);
  const activeTabPathRef = useRef<string | null>(null);
  const requestedActiveTabPathRef = useRef<string | null>(null);
  const navigationSeq = useRef(0);
  const navigationAttempt = useRef(0);

  const [live] = useState(() => {
    const listeners = new Set<() => void>();
    return {
      store: {
        current: () => tabsRef.current,
        subscribe: (listener: () => void) => {
          listeners.add(listener);
          return () => listeners.delete(listener);
        },
      } satisfies LiveTabs,
      notify: () => listeners.forEach((listener) => listener()),
    };
  });

  // `tabs` (the state) follows every change but a change of texts alone: those are read
  // from `tabsRef` or `live`.
  const setTabs = useCallback((next: NoteTab[] | ((prev: NoteTab[]) => NoteTab[])) => {
    const prev = tabsRef.current;
    const value = typeof next === 'function' ? (next as (prev: NoteTab[]) => NoteTab[])(prev) : next;
    if (value.length === prev.length && value.every((tab, i) => tab === prev[i])) return;
    tabsRef.current = value;
    live.notify();
    if (!onlyTextsChanged(prev, value)) setTabsState(value);
  }, [live]);

  const setActive = useCallback((path: string | null) => {
    activeTabPathRef.current = path;
    setActiveTabPathState(path);
  }, []);

  const cache = () => optionsRef.current.cache ?? defaultCache;

  /** Runs beforeNavigate; false when this navigation was abandoned. */
  const guard = useCallback(async (targetPath: string): Promise<boolean> => {
    navigationAttempt.current += 1;
    const attempt = navigationAttempt.current;
    const { beforeNavigate } = optionsRef.current;
    const active = activeTabPathRef.current;
    const abandon = () => {
      if (requestedActiveTabPathRef.current === targetPath) requestedActiveTabPathRef.current = activeTabPathRef.current;
      return false;
    };
    if (beforeNavigate && active && !pathsEqual(active, targetPath)) {
      try {
        await beforeNavigate(active, targetPath);
      } catch (error) {
        console.warn('Failed to persist note before navigation:', error);
        return abandon();
      }
      if (attempt !== navigationAttempt.current) return abandon();
    }
    return true;
  }, []);

  const openEntry = useCallback(async (rawEntry: VaultEntry | Record<string, unknown>, forceReload: boolean) => {
    const entry = normalizeVaultEntry(rawEntry);
    const path = entry.path;
    if (typeof path !== 'string' || path.trim() === '') return;
    requestedActiveTabPathRef.current = path;
    if (!(await guard(path))) return;

    if (entry.fileKind === 'binary') {
      navigationSeq.current += 1;
      setActive(path);
      setTabs([{ entry, content: '' }]);
      return;
    }
    const isOpen = pathsEqual(activeTabPathRef.current, path) || tabsRef.current.some((t) => pathsEqual(t.entry.path, path));
    if (!forceReload && isOpen && optionsRef.current.hasUnsavedChanges?.(path)) {
      setActive(path);
      return;
    }
    navigationSeq.current += 1;
    const seq = navigationSeq.current;
    const cachedEntry = cache().entryFor(path);
    setActive(path);
    try {
      const content = await cache().loadNoteContent({ entry, forceReload, cachedEntry });
      if (seq !== navigationSeq.current) return;
      const open = tabsRef.current.find((t) => pathsEqual(t.entry.path, path));
      if (!forceReload && pathsEqual(activeTabPathRef.current, path) && open && open.content === content) return;
      setTabs([{ entry, content }]);
    } catch (error) {
      console.warn('Failed to load note content:', error);
      if (seq !== navigationSeq.current) return;
      const kind = classifyLoadFailure(error);
      if (kind === 'load-failed') {
        setTabs([{ entry, content: '', loadFailed: true, loadError: errorText(error) }]);
        return;
      }
      if (kind === 'missing-active-vault') cache().clear();
      setTabs([]);
      setActive(null);
      const original = { ...(rawEntry as VaultEntry), path };
      const { onMissingActiveVault, onMissingNotePath, onUnreadableNoteContent } = optionsRef.current;
      const [callback, label] =
        kind === 'missing-active-vault'
          ? [onMissingActiveVault, 'Failed to handle missing active vault:']
          : kind === 'missing-path'
            ? [onMissingNotePath, 'Failed to handle missing note path:']
            : [onUnreadableNoteContent, 'Failed to handle unreadable note content:'];
      try {
        await callback(original, error);
      } catch (callbackError) {
        console.warn(label, callbackError);
      }
    }
  }, [guard, setActive, setTabs]);

  const handleSelectNote = useCallback((entry: VaultEntry | Record<string, unknown>) => openEntry(entry, false), [openEntry]);

  const handleReplaceActiveTab = useCallback((entry: VaultEntry | Record<string, unknown>) => {
    const path = typeof (entry as VaultEntry).path === 'string' ? (entry as VaultEntry).path : '';
    return openEntry(entry, pathsEqual(path, activeTabPathRef.current));
  }, [openEntry]);

  const openTabWithContent = useCallback(async (rawEntry: VaultEntry | Record<string, unknown>, content: string) => {
    const entry = normalizeVaultEntry(rawEntry);
    if (entry.path.trim() === '') return;
    requestedActiveTabPathRef.current = entry.path;
    if (!(await guard(entry.path))) return;
    navigationSeq.current += 1;
    cache().putNoteContent(entry.path, content, entry);
    setTabs([{ entry, content }]);
    setActive(entry.path);
  }, [guard, setActive, setTabs]);

  const handleSwitchTab = useCallback((path: string) => {
    requestedActiveTabPathRef.current = path;
    setActive(path);
  }, [setActive]);

  const closeAllTabs = useCallback(() => {
    navigationSeq.current += 1;
    navigationAttempt.current += 1;
    setTabs([]);
    requestedActiveTabPathRef.current = null;
    setActive(null);
  }, [setActive, setTabs]);

  return useMemo(() => ({
    /** The open tabs; their texts may be older than the latest (see `LiveTabs`). */
    tabs,
    /** The tabs as they are now, texts included, for callbacks that run between renders (the save pipeline). */
    tabsRef,
    /** The tabs as they are now, for components that show their texts. */
    live: live.store,
    setTabs,
    activeTabPath,
    activeTabPathRef,
    requestedActiveTabPathRef,
    handleSelectNote,
    openTabWithContent,
    handleSwitchTab,
    handleReplaceActiveTab,
    closeAllTabs,
  }), [tabs, live, setTabs, activeTabPath, handleSelectNote, openTabWithContent, handleSwitchTab, handleReplaceActiveTab, closeAllTabs]);
}
