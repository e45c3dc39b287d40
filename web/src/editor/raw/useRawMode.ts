// Raw mode of an editor pane: the per-vault preference, the entry and exit steps that carry
// pending edits across and keep the selection roughly in place, the text left behind until
// the tab catches up, and the content override the raw editor shows.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type MutableRefObject } from 'react';
import type { EditorView } from '@codemirror/view';
import { getVaultUiConfig, subscribeVaultUiConfig, updateVaultUiConfig } from '../../inspector/vaultUiConfig';
import type { EditorContentSync } from '../editorContentSync';
import { on } from '../../shell/events';
import { serializeBlocks, splitFrontmatter } from '../markdown';
import type { NoteTab } from '../noteTabs';
import { pathsEqual } from '../paths';
import type { NoteBlock, NoteEditor } from '../schema';
import { readLatest, type LatestText } from './rawText';
import { blockForRatio, lineRatio, locateBlocks, rawSelectionFromBlocks } from './selectionMapping';
import { captureEvent } from '../../shell/telemetry';

const RESTORE_TRIES = 5;

type RawRestore = { anchor: number; head: number; scrollTop: number };
type RichRestore = { anchorLineRatio: number; headLineRatio: number };

export interface RawModeOptions {
  editor: NoteEditor;
  sync: EditorContentSync;
  tab: NoteTab | undefined;
  /** The rich editor's scrolling element. */
  richScroll: () => HTMLElement | null;
  onContentChange: (path: string, text: string) => void;
  /** The last text the rich editor handed over (set by the pane's change callback). */
  lastReportedRef: MutableRefObject<{ path: string; text: string } | null>;
  /** Whether the note at fromPath was renamed to toPath in this window. */
  followsRename?: (fromPath: string, toPath: string) => boolean;
}

export interface RawMode {
  /** Raw mode is on and a note is open. */
  active: boolean;
  /** What the raw editor shows for the active note. */
  content: string;
  latestRef: MutableRefObject<LatestText>;
  viewRef: MutableRefObject<EditorView | null>;
  toggle: () => Promise<void>;
  /** Turns raw mode on (entry steps first) unless it is on already. */
  enter: () => Promise<void>;
  /** Applies the pending raw selection once the raw editor exists. */
  onRawReady: (view: EditorView) => void;
  /** The tabs as the rich editor's sync must see them (the text left behind counts as the tab's). */
  tabsForSync: (tabs: readonly NoteTab[]) => readonly NoteTab[];
  /** The raw flush hook: hands the raw text over at once when it differs from the tab's. */
  flushRaw: (path: string) => boolean;
}

function usePreferenceRaw(): boolean {
  return useSyncExternalStore(subscribeVaultUiConfig, () => getVaultUiConfig().editor_mode === 'raw');
}

function topLevelIndex(editor: NoteEditor, block: NoteBlock): number {
  const doc = editor.document;
  let current: NoteBlock | undefined = block;
  while (current) {
    const index = doc.findIndex((b) => b.id === current!.id);
    if (index >= 0) return index;
    current = editor.getParentBlock(current.id) as NoteBlock | undefined;
  }
  return -1;
}

function blockTexts(editor: NoteEditor): string[] {
  return editor.document.map((block) => serializeBlocks(editor, [block], 'selection mapping') ?? '');
}

export function useRawMode({ editor, sync, tab, richScroll, onContentChange, lastReportedRef, followsRename }: RawModeOptions): RawMode {
  const preference = usePreferenceRaw();
  const path = tab?.entry.path ?? null;
  const active = preference && !!tab;
  const [override, setOverride] = useState<{ path: string; content: string } | null>(null);
  const latestRef = useRef<LatestText>(null);
  const viewRef = useRef<EditorView | null>(null);
  const entryText = useRef<string | null>(null);
  const leftBehind = useRef<{ path: string; text: string } | null>(null);
  const rawRestore = useRef<RawRestore | null>(null);
  const richRestore = useRef<RichRestore | null>(null);
  const roundTrip = useRef<{ path: string; state: RawRestore } | null>(null);
  const live = useRef({ tab, path, active, onContentChange });
  live.current = { tab, path, active, onContentChange };

  // Another note: the raw buffers start again from its text. The same note renamed keeps
  // them (the raw editor stays, with the keys it has not handed over yet).
  const bufferPath = useRef<string | null>(null);
  if (!pathsEqual(bufferPath.current, path)) {
    const renamed = bufferPath.current !== null && path !== null && (followsRename?.(bufferPath.current, path) ?? false);
    bufferPath.current = path;
    if (renamed && path) {
      if (leftBehind.current) leftBehind.current = { ...leftBehind.current, path };
      if (roundTrip.current) roundTrip.current = { ...roundTrip.current, path };
    } else {
      latestRef.current = tab?.content ?? null;
      entryText.current = tab?.content ?? null;
      if (leftBehind.current && !pathsEqual(leftBehind.current.path, path)) leftBehind.current = null;
    }
  }

  // The tab's text changed while raw mode shows this note: the override follows it.
  const tabContent = tab?.content;
  useEffect(() => {
    if (!active || !path || tabContent === undefined) return;
    setOverride((current) => (current && pathsEqual(current.path, path) && current.content === tabContent ? current : { path, content: tabContent }));
  }, [active, path, tabContent]);

  // The text left behind is dropped once the tab holds it.
  if (leftBehind.current && tab && pathsEqual(leftBehind.current.path, tab.entry.path) && tab.content === leftBehind.current.text) {
    leftBehind.current = null;
  }

  const enterSteps = useCallback(() => {
    const current = live.current.tab;
    if (!current) return;
    const notePath = current.entry.path;
    const tabText = current.content;
    lastReportedRef.current = null;
    const handed = sync.flushPendingEditorChange();
    const reported = lastReportedRef.current as { path: string; text: string } | null;
    const raw = handed && reported && pathsEqual(reported.path, notePath) ? reported.text : tabText;
    latestRef.current = raw;
    entryText.current = raw;
    setOverride({ path: notePath, content: raw });
    if (roundTrip.current && pathsEqual(roundTrip.current.path, notePath)) {
      rawRestore.current = roundTrip.current.state;
    } else {
      try {
        const { frontmatter, body } = splitFrontmatter(raw);
        const selection = editor.getSelection();
        const blocks = selection?.blocks?.length ? selection.blocks : [editor.getTextCursorPosition().block];
        const anchorIndex = topLevelIndex(editor, blocks[0] as NoteBlock);
        const headIndex = topLevelIndex(editor, blocks[blocks.length - 1] as NoteBlock);
        const mapped = rawSelectionFromBlocks(body, frontmatter.length, blockTexts(editor), anchorIndex, headIndex);
        rawRestore.current = mapped ? { ...mapped, scrollTop: richScroll()?.scrollTop ?? 0 } : null;
      } catch (error) {
        console.warn('[editor] Failed to map the selection into raw mode:', error);
        rawRestore.current = null;
      }
    }
  }, [editor, lastReportedRef, richScroll, sync]);

  const exitSteps = useCallback(() => {
    const current = live.current.tab;
    const view = viewRef.current;
    if (current && view) {
      const notePath = current.entry.path;
      const { anchor, head } = view.state.selection.main;
      roundTrip.current = { path: notePath, state: { anchor, head, scrollTop: view.scrollDOM.scrollTop } };
      const text = view.state.doc.toString();
      const { frontmatter, body } = splitFrontmatter(text);
      richRestore.current = {
        anchorLineRatio: lineRatio(body, anchor - frontmatter.length),
        headLineRatio: lineRatio(body, head - frontmatter.length),
      };
      const latest = readLatest(latestRef);
      if (latest !== null && latest !== entryText.current && latest !== current.content) {
        live.current.onContentChange(notePath, latest);
        leftBehind.current = { path: notePath, text: latest };
      }
    }
    setOverride(null);
  }, []);

  const toggle = useCallback(async () => {
    captureEvent('raw_mode_toggled');
    if (getVaultUiConfig().editor_mode === 'raw') {
      if (live.current.active) exitSteps();
      updateVaultUiConfig('editor_mode', 'preview');
    } else {
      if (live.current.tab) enterSteps();
      updateVaultUiConfig('editor_mode', 'raw');
    }
  }, [enterSteps, exitSteps]);

  const enter = useCallback(async () => {
    if (getVaultUiConfig().editor_mode !== 'raw') await toggle();
  }, [toggle]);

  const onRawReady = useCallback((view: EditorView) => {
    let tries = 0;
    const apply = () => {
      const restore = rawRestore.current;
      if (!restore) return;
      tries += 1;
      try {
        const length = view.state.doc.length;
        view.dispatch({ selection: { anchor: Math.min(restore.anchor, length), head: Math.min(restore.head, length) } });
        view.scrollDOM.scrollTop = restore.scrollTop;
        view.focus();
        rawRestore.current = null;
      } catch {
        if (tries < RESTORE_TRIES) requestAnimationFrame(apply);
        else rawRestore.current = null;
      }
    };
    requestAnimationFrame(apply);
  }, []);

  // Back in rich mode: once the editor shows the note again, the rich restore is applied.
  useEffect(() => on('velto:editor-tab-swapped', (detail) => {
    const swapped = detail?.path;
    const restore = richRestore.current;
    if (!restore || !swapped || !pathsEqual(swapped, live.current.path) || live.current.active) return;
    requestAnimationFrame(() => {
      richRestore.current = null;
      rawRestore.current = null;
      applyRichRestore(editor, restore);
    });
  }), [editor]);

  const tabsForSync = useCallback((tabs: readonly NoteTab[]) => {
    const behind = leftBehind.current;
    if (!behind) return tabs;
    return tabs.map((t) => (pathsEqual(t.entry.path, behind.path) && t.content !== behind.text ? { ...t, content: behind.text } : t));
  }, []);

  const flushRaw = useCallback((notePath: string) => {
    const { active: on, path: current, tab: currentTab } = live.current;
    const latest = readLatest(latestRef);
    if (!on || !current || !pathsEqual(current, notePath) || latest === null || latest === currentTab?.content) return false;
    live.current.onContentChange(current, latest);
    return true;
  }, []);

  const content = override && path && pathsEqual(override.path, path) ? override.content : (tab?.content ?? '');
  return { active, content, latestRef, viewRef, toggle, enter, onRawReady, tabsForSync, flushRaw };
}

function applyRichRestore(editor: NoteEditor, restore: RichRestore) {
  try {
    const texts = blockTexts(editor);
    const body = texts.join('\n\n');
    const located = locateBlocks(body, texts);
    const total = body.split('\n').length;
    const withContent = (index: number) => {
      const doc = editor.document;
      for (let d = 0; d < doc.length; d += 1) {
        for (const i of [index + d, index - d]) if (doc[i] && doc[i].content !== undefined) return i;
      }
      return -1;
    };
    const startIndex = withContent(blockForRatio(located, total, restore.anchorLineRatio));
    const endIndex = withContent(blockForRatio(located, total, restore.headLineRatio));
    if (startIndex < 0 || endIndex < 0) return;
    const doc = editor.document;
    if (startIndex === endIndex) editor.setTextCursorPosition(doc[startIndex], 'end');
    else editor.setSelection(doc[Math.min(startIndex, endIndex)], doc[Math.max(startIndex, endIndex)]);
    editor.focus();
    const end = doc[endIndex];
    document.querySelector(`[data-id="${CSS.escape(end.id)}"]`)?.scrollIntoView({ block: 'center' });
  } catch (error) {
    console.warn('[editor] Failed to restore the selection after raw mode:', error);
  }
}
