// The raw Markdown editor: the whole note text (frontmatter included) in CodeMirror, with
// YAML and Markdown highlighting, the frontmatter check, "[[" completion and find and
// replace. Made afresh for each note path; edits reach the save path 500 ms after the last
// change, at once on Mod-s, and when the editor goes away.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { Annotation, EditorState, Prec, type Extension } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { useAppSettings } from '../../shell/appSettings';
import { RUNTIME_STYLE_NONCE } from '../../theme/themeMode';
import type { VaultEntry } from '../normalize';
import { arrowLigature, typedCharacter } from '../editorInput';
import { SPELLING_OFF } from '../noteEditor';
import { linkCandidates, wikilinkSuggestions, wikilinkTargetFor, WIKILINK_MIN_QUERY, type LinkCandidate } from '../wikilinkCompletion';
import { dropdownPosition, fenceOpenAfter, frontmatterMarks, frontmatterProblem, frontmatterProblemOf, readLatest, wikilinkQueryBefore, type FrontmatterProblem, type LatestText } from './rawText';
import { rawEditorTheme, rawHighlightStyle } from './rawTheme';
import { rawMarkdown } from './rawLanguage';
import { FindBar, type FindRequest } from './FindBar';
import { claimPasteTargetOn } from '../paste/plainTextPaste';
import './raw.css';
import { captureEvent } from '../../shell/telemetry';
import { on } from '../../shell/events';

export type { FindRequest } from './FindBar';

export const RAW_CHANGE_MS = 500;

/** Marks a document replacement that came from outside (the tab's text), not from typing. */
const outsideChange = Annotation.define<boolean>();

export interface RawEditorProps {
  content: string;
  path: string;
  entries: readonly VaultEntry[];
  onContentChange: (path: string, text: string) => void;
  onSave: () => void;
  /** The text as typed, updated on every change (the pane reads it when leaving raw mode). */
  latestContentRef: MutableRefObject<LatestText>;
  vaultPath: string | null;
  findRequest: FindRequest | null;
  /** Filled with the editor's view while it is mounted. */
  viewRef?: MutableRefObject<EditorView | null>;
  /** Called once the view exists (the pane restores a selection into it). */
  onReady?: (view: EditorView) => void;
}

const frontmatterMarkClass = { delimiter: 'cm-frontmatter-delimiter', key: 'cm-frontmatter-key', value: 'cm-frontmatter-value' } as const;

function frontmatterDecorations(view: EditorView): DecorationSet {
  const doc = view.state.doc;
  if (doc.lines < 2 || doc.line(1).text !== '---') return Decoration.none;
  const lines: string[] = ['---'];
  for (let n = 2; n <= doc.lines; n += 1) {
    const text = doc.line(n).text;
    lines.push(text);
    if (text === '---') break;
  }
  const ranges = frontmatterMarks(lines).map((mark) => {
    const line = doc.line(mark.line + 1);
    return Decoration.mark({ class: frontmatterMarkClass[mark.kind] }).range(line.from + mark.from, line.from + mark.to);
  });
  return Decoration.set(ranges, true);
}

const frontmatterMarking = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = frontmatterDecorations(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged) this.decorations = frontmatterDecorations(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/**
 * A plain character typed at one caret or over one selection goes in as the editor's own
 * transaction, through the input handlers (ligatures) as typed text would: left to the web
 * view, each key ran its native editing and the editor then read the changed line back out
 * of the DOM.
 */
export const typedCharacters: Extension = EditorView.domEventHandlers({
  keypress(event, view) {
    const text = typedCharacter(event, view.composing);
    if (text === null || view.state.selection.ranges.length !== 1) return false;
    const { from, to } = view.state.selection.main;
    const insert = () => view.state.update({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, scrollIntoView: true, userEvent: 'input.type' });
    if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
    event.preventDefault();
    return true;
  },
});

// Arrow ligatures as in the rich editor, except inside a code fence open at the caret.
function ligatures(): Extension {
  let literalAt: number | null = null;
  return EditorView.inputHandler.of((view, from, to, text) => {
    if (text.length !== 1 || from !== to || view.composing) return false;
    const before = view.state.doc.sliceString(Math.max(0, from - 2), from);
    const result = arrowLigature(before, text, literalAt === from);
    if (!result) {
      literalAt = null;
      return false;
    }
    const line = view.state.doc.lineAt(from);
    const earlier: string[] = [];
    for (let n = 1; n < line.number; n += 1) earlier.push(view.state.doc.line(n).text);
    if (fenceOpenAfter(earlier)) return false;
    const start = from - result.replace;
    view.dispatch({ changes: { from: start, to, insert: result.text }, selection: { anchor: start + result.text.length }, userEvent: 'input.type' });
    literalAt = result.literal ? start + result.text.length : null;
    return true;
  });
}

/** Re-measures when the page zoom changes, so that positions follow. */
const zoomFollow = ViewPlugin.fromClass(
  class {
    private readonly stop: () => void;
    constructor(private readonly view: EditorView) {
      this.stop = on('velto-zoom-change', () => this.view.requestMeasure());
    }
    destroy() {
      this.stop();
    }
  },
);

interface Completion {
  start: number;
  query: string;
  rows: LinkCandidate[];
  highlighted: number;
  top: number;
  left: number;
}

export function RawEditor({ content, path, entries, onContentChange, onSave, latestContentRef, vaultPath, findRequest, viewRef, onReady }: RawEditorProps) {
  const { t } = useAppSettings();
  const hostRef = useRef<HTMLDivElement | null>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const [problem, setProblem] = useState<FrontmatterProblem | null>(() => frontmatterProblem(content));
  const [docVersion, setDocVersion] = useState(0);
  const [completion, setCompletion] = useState<Completion | null>(null);
  const [findOpen, setFindOpen] = useState<{ replace: boolean; focusToken: number } | null>(null);

  const candidates = useMemo(() => linkCandidates(entries), [entries]);
  const live = useRef({ path, onContentChange, onSave, candidates, vaultPath, completion, findOpen });
  live.current = { path, onContentChange, onSave, candidates, vaultPath, completion, findOpen };

  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pending = useRef(false);
  const ownView = useRef<EditorView | null>(null);

  // What is handed over is this editor's own document, for its own note: the pane's shared
  // buffer may already hold the next note's text when this editor goes away (a note made
  // or renamed in the same render), and handing that over would write it into this note.
  const handOver = useCallback(() => {
    if (timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    if (!pending.current) return;
    pending.current = false;
    const text = ownView.current ? ownView.current.state.doc.toString() : readLatest(latestContentRef);
    if (text !== null) live.current.onContentChange(live.current.path, text);
  }, [latestContentRef]);

  const chooseCompletion = useCallback((target: EditorView, row: LinkCandidate, start: number) => {
    const link = `[[${wikilinkTargetFor(row.path, live.current.vaultPath)}]]`;
    const caret = target.state.selection.main.head;
    target.dispatch({ changes: { from: start, to: caret, insert: link }, selection: { anchor: start + link.length }, userEvent: 'input.complete' });
    captureEvent('wikilink_inserted');
    setCompletion(null);
    pending.current = true;
    handOver();
    target.focus();
  }, [handOver]);

  // One view per mount (the pane mounts a new editor for each note path).
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return undefined;
    const updateCompletion = (update: ViewUpdate) => {
      const { state } = update.view;
      const caret = state.selection.main;
      if (!caret.empty) {
        setCompletion(null);
        return;
      }
      const line = state.doc.lineAt(caret.head);
      const found = wikilinkQueryBefore(line.text.slice(0, caret.head - line.from));
      if (!found || found.query.length < WIKILINK_MIN_QUERY) {
        setCompletion(null);
        return;
      }
      const rows = wikilinkSuggestions(live.current.candidates, found.query);
      const coords = update.view.coordsAtPos(caret.head);
      const position = dropdownPosition({ left: coords?.left ?? 0, bottom: coords?.bottom ?? 0 }, { width: window.innerWidth, height: window.innerHeight });
      setCompletion((previous) => ({
        start: line.from + found.start,
        query: found.query,
        rows,
        highlighted: previous && previous.query === found.query ? Math.min(previous.highlighted, Math.max(0, rows.length - 1)) : 0,
        ...position,
      }));
    };
    const completionKeys = Prec.highest(keymap.of([
      { key: 'ArrowDown', run: () => moveHighlight(1) },
      { key: 'ArrowUp', run: () => moveHighlight(-1) },
      {
        key: 'Enter',
        run: (target) => {
          const open = live.current.completion;
          const row = open?.rows[open.highlighted];
          if (!open || !row) return false;
          chooseCompletion(target, row, open.start);
          return true;
        },
      },
      {
        key: 'Escape',
        run: (target) => {
          if (live.current.completion) {
            setCompletion(null);
            return true;
          }
          if (live.current.findOpen) {
            setFindOpen(null);
            requestAnimationFrame(() => target.focus());
            return true;
          }
          return false;
        },
      },
    ]));
    const moveHighlight = (step: number) => {
      const open = live.current.completion;
      if (!open || open.rows.length === 0) return false;
      setCompletion({ ...open, highlighted: Math.max(0, Math.min(open.rows.length - 1, open.highlighted + step)) });
      return true;
    };
    latestContentRef.current = content;
    const created = new EditorView({
      parent: host,
      state: EditorState.create({
        doc: content,
        extensions: [
          EditorView.cspNonce.of(RUNTIME_STYLE_NONCE),
          completionKeys,
          keymap.of([
            {
              key: 'Mod-s',
              preventDefault: true,
              run: () => {
                handOver();
                live.current.onSave();
                return true;
              },
            },
          ]),
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          lineNumbers(),
          highlightActiveLine(),
          highlightActiveLineGutter(),
          EditorView.lineWrapping,
          EditorView.contentAttributes.of({ ...SPELLING_OFF, 'aria-label': t('editor.raw.label') }),
          rawMarkdown(),
          syntaxHighlighting(rawHighlightStyle),
          rawEditorTheme,
          frontmatterMarking,
          ligatures(),
          typedCharacters,
          zoomFollow,
          EditorView.updateListener.of((update) => {
            if (update.docChanged) {
              // Only the find bar reads the version: with it closed a key re-renders nothing.
              if (live.current.findOpen) setDocVersion((v) => v + 1);
              if (!update.transactions.some((tr) => tr.annotation(outsideChange))) {
                latestContentRef.current = update.state.doc;
                setProblem(frontmatterProblemOf(update.state.doc));
                pending.current = true;
                if (timer.current) clearTimeout(timer.current);
                timer.current = setTimeout(handOver, RAW_CHANGE_MS);
              }
            }
            if (update.docChanged || update.selectionSet) updateCompletion(update);
          }),
        ],
      }),
    });
    ownView.current = created;
    setView(created);
    if (viewRef) viewRef.current = created;
    onReady?.(created);
    // Paste without formatting reaches this editor even when the focus is on the page.
    const pasteTarget = {
      surface: 'raw_editor' as const,
      contains: (node: Node) => host.contains(node),
      isConnected: () => host.isConnected,
      insert: (text: string) => {
        created.dispatch(created.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
        setCompletion(null);
        created.focus();
        return true;
      },
    };
    const releasePaste = claimPasteTargetOn(host, pasteTarget);
    return () => {
      releasePaste();
      handOver();
      ownView.current = null;
      if (viewRef && viewRef.current === created) viewRef.current = null;
      created.destroy();
    };
    // The view is made once per mount; later props reach it through `live` and the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The tab's text changed from outside (a save echo shows the same text and changes nothing).
  useEffect(() => {
    if (!view) return;
    const shown = view.state.doc.toString();
    if (shown === content) return;
    view.dispatch({ changes: { from: 0, to: shown.length, insert: content }, annotations: outsideChange.of(true) });
    latestContentRef.current = content;
    setProblem(frontmatterProblem(content));
  }, [content, view, latestContentRef]);

  // A find request for this note opens the bar (with its replace row when asked).
  useEffect(() => {
    if (!findRequest || findRequest.path !== path) return;
    setFindOpen((open) => ({ replace: findRequest.replace || (open?.replace ?? false), focusToken: findRequest.id }));
  }, [findRequest, path]);

  const closeFind = useCallback(() => {
    setFindOpen(null);
    requestAnimationFrame(() => view?.focus());
  }, [view]);

  return (
    <div className="raw-editor" data-testid="raw-editor" data-editor-find-scope="true">
      {findOpen && view ? (
        <FindBar
          view={view}
          docVersion={docVersion}
          showReplace={findOpen.replace}
          focusToken={findOpen.focusToken}
          onToggleReplace={() => setFindOpen((open) => (open ? { ...open, replace: !open.replace } : open))}
          onClose={closeFind}
        />
      ) : null}
      {problem ? (
        <div className="raw-editor__yaml-error" role="alert" data-testid="raw-editor-yaml-error">
          <strong>{t('editorExtras.raw.yamlError')}</strong>{' '}
          {t(problem === 'unclosed' ? 'editorExtras.raw.unclosedFrontmatter' : 'editorExtras.raw.tabIndentation')}
        </div>
      ) : null}
      <div className="raw-editor__host" ref={hostRef} />
      {completion ? (
        <div
          className="raw-editor__wikilink-dropdown wikilink-menu"
          data-testid="raw-editor-wikilink-dropdown"
          role="listbox"
          style={{ top: completion.top, left: completion.left }}
        >
          {completion.rows.length === 0 ? <div className="wikilink-menu__empty">{t('richEditor.menu.noResults')}</div> : null}
          {completion.rows.map((row, index) => (
            <div
              key={`${row.title}-${row.path}`}
              role="option"
              aria-selected={index === completion.highlighted}
              className={index === completion.highlighted ? 'wikilink-menu__item is-selected' : 'wikilink-menu__item'}
              data-note-path={row.path}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => view && chooseCompletion(view, row, completion.start)}
            >
              <span className="wikilink-menu__title">{row.label}</span>
              <span className="wikilink-menu__group">{row.group}</span>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
