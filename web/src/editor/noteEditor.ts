// The rich editor of a note pane: the note schema, the page's style nonce for every style
// element the editor injects, the translated dictionary, and the input plugins (typed
// characters, arrow ligatures, inline math typed between dollar signs, the file-name
// autolink guard).
// Uploads, image paste and PDF opening are hooks the host fills when it supports them.
import { createExtension } from '@blocknote/core';
import * as blockLocales from '@blocknote/core/locales';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { Mark, Node as PmNode, ResolvedPos } from 'prosemirror-model';
import type { LocaleCode } from '../i18n/locales';
import { RUNTIME_STYLE_NONCE } from '../theme/themeMode';
import { arrowLigature, isFileNameAutolink, trailingInlineMath, typedCharacter, type TypedKey } from './editorInput';
import { hideEditingHostFromReact } from './editingHost';
import { revealFarBlock } from './farBlocks';
import { createHeadlessNoteEditor, type NoteEditor } from './schema';

export const AUTOLINK_GUARD_META = 'velto-filename-autolink-guard';

/** Spelling aids are off in every text field of the app. */
export const SPELLING_OFF: Record<string, string> = { spellcheck: 'false', autocorrect: 'off', autocomplete: 'off', autocapitalize: 'off' };

export interface NoteEditorHooks {
  /** Stores a file dropped or chosen in the file panel; resolves with its URL. */
  uploadFile?: (file: File, vaultPath: string | null) => Promise<string>;
  /** Takes a pasted clipboard image; true when it was handled. */
  pasteImage?: (event: ClipboardEvent, editor: NoteEditor, vaultPath: string | null) => boolean;
}

const DICTIONARIES: Record<LocaleCode, keyof typeof blockLocales> = {
  en: 'en', 'de-DE': 'de', 'es-ES': 'es', 'fr-FR': 'fr', 'it-IT': 'it', 'ja-JP': 'ja', 'ko-KR': 'ko',
  'pl-PL': 'pl', 'pt-BR': 'pt', 'pt-PT': 'pt', 'ru-RU': 'ru', vi: 'vi', 'zh-CN': 'zh', 'zh-TW': 'zhTW',
};

/** The editor component's own texts (menus, placeholders) in the interface language. */
export function editorDictionary(locale: LocaleCode) {
  return blockLocales[DICTIONARIES[locale] ?? 'en'] ?? blockLocales.en;
}

function inCode($pos: ResolvedPos, state: EditorState): boolean {
  if ($pos.parent.type.spec.code) return true;
  const marks = state.storedMarks ?? $pos.marks();
  return marks.some((m) => m.type.name === 'code');
}

const textBefore = ($pos: ResolvedPos) => $pos.parent.textBetween(0, $pos.parentOffset, undefined, '\ufffc');
const textAfter = ($pos: ResolvedPos) => $pos.parent.textBetween($pos.parentOffset, $pos.parent.content.size, undefined, '\ufffc');

// ---- arrow ligatures --------------------------------------------------------------------

const arrowKey = new PluginKey('arrowLigatures');

function arrowLigaturesPlugin(): Plugin {
  // Where an escaped "<-" was just kept literally: a ">" typed right there stays a ">".
  let literalAt: number | null = null;
  return new Plugin({
    key: arrowKey,
    props: {
      handleTextInput(view: EditorView, from: number, to: number, text: string) {
        if (text.length !== 1 || from !== to || view.composing) return false;
        const { state } = view;
        const $from = state.doc.resolve(from);
        if ($from.parent.type.spec.code) return false;
        const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 2), $from.parentOffset, undefined, '\ufffc');
        const result = arrowLigature(before, text, literalAt === from);
        if (!result) {
          literalAt = null;
          return false;
        }
        const start = from - result.replace;
        view.dispatch(state.tr.insertText(result.text, start, to));
        literalAt = result.literal ? start + result.text.length : null;
        return true;
      },
    },
  });
}

// ---- inline math --------------------------------------------------------------------

function replaceWithMath(view: EditorView, trailingSpace: boolean): boolean {
  const { state } = view;
  const { selection } = state;
  if (!selection.empty || view.composing) return false;
  const $from = selection.$from;
  if (!$from.parent.isTextblock || inCode($from, state)) return false;
  const mathType = state.schema.nodes.mathInline;
  if (!mathType) return false;
  const found = trailingInlineMath(textBefore($from), textAfter($from));
  if (!found) return false;
  const start = $from.start() + found.start;
  let tr = state.tr.replaceWith(start, $from.pos, mathType.create({ latex: found.latex }));
  if (trailingSpace) tr = tr.insertText(' ', start + 1);
  view.dispatch(tr.scrollIntoView());
  return true;
}

function mathInputPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('mathInput'),
    props: {
      handleTextInput(view: EditorView, from: number, to: number, text: string) {
        if (from !== to || text.length !== 1 || !/\s/.test(text) || text === '\n') return false;
        return replaceWithMath(view, true);
      },
      handleKeyDown(view: EditorView, event: KeyboardEvent) {
        // Enter keeps its own effect (a new block or a line break) after the formula is made.
        if (event.key === 'Enter' && !event.isComposing) replaceWithMath(view, false);
        return false;
      },
    },
  });
}

// ---- typed characters ----------------------------------------------------------------------

/** The character a key press types when the editor puts it in itself: inside one block's text. */
export function insertsTypedCharacter(state: EditorState, event: TypedKey, composing: boolean): string | null {
  const text = typedCharacter(event, composing);
  const { selection } = state;
  if (text === null || !(selection instanceof TextSelection) || !selection.$from.sameParent(selection.$to) || !selection.$from.parent.inlineContent) return null;
  return text;
}

/**
 * A typed character goes in as a transaction of the editor's own, as it already does over a
 * selection across blocks. Left to the browser, the key ran its native editing (a layout of
 * the page, an undo step of its own, the input events) and the editor then read the changed
 * paragraph back out of the DOM: about twice the work of the transaction, on every key. The
 * input rules (ligatures, inline math, the "/" and "[[" menus) see the character as before,
 * through `handleTextInput`.
 */
function typedCharactersPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('typedCharacters'),
    props: {
      handleKeyPress(view: EditorView, event: KeyboardEvent) {
        const text = insertsTypedCharacter(view.state, event, view.composing);
        if (text === null) return false;
        const { from, to } = view.state.selection;
        const deflt = () => view.state.tr.insertText(text).scrollIntoView();
        if (!view.someProp('handleTextInput', (f) => f(view, from, to, text, deflt))) view.dispatch(deflt());
        return true;
      },
    },
  });
}

// ---- the note's two ends ------------------------------------------------------------------

/**
 * Ctrl+Home and Ctrl+End (with Shift, selecting) move to the note's start and end. The
 * browser's own moves find those ends by layout, and a long note lays out only the blocks
 * near the view (content-visibility): the desktop's web view then stops short of them, or
 * does not move at all. Here they are the document's own ends.
 */
export function documentEndSelection(state: EditorState, end: boolean, extend: boolean): Selection {
  const target = end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc);
  return extend ? TextSelection.between(state.selection.$anchor, target.$head) : target;
}

function documentEndsPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('documentEnds'),
    props: {
      handleKeyDown(view: EditorView, event: KeyboardEvent) {
        if (!(event.ctrlKey || event.metaKey) || event.altKey || (event.key !== 'End' && event.key !== 'Home')) return false;
        const { state } = view;
        view.dispatch(state.tr.setSelection(documentEndSelection(state, event.key === 'End', event.shiftKey)).scrollIntoView());
        return true;
      },
    },
  });
}

// ---- the caret's block rendered -------------------------------------------------------------

/** The place of the top-level block holding `pos` among the note's top-level blocks (-1 outside any). */
export function topLevelBlockIndex(doc: PmNode, pos: number): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  return $pos.depth >= 2 ? $pos.index(1) : -1;
}

/**
 * A selection set far from the view (Ctrl+End, a heading chosen in the contents, a
 * search) lands in a block a long note does not render (farBlocks.ts): the block is
 * brought into the window before the editor puts the selection into the page and scrolls
 * to it, as the page cannot place a selection or a scroll in a block it does not render.
 */
function farBlockCaretPlugin(): Plugin {
  let editorView: EditorView | null = null;
  return new Plugin({
    key: new PluginKey('farBlockCaret'),
    view(view) {
      editorView = view;
      return { destroy: () => { editorView = null; } };
    },
    appendTransaction(transactions, _old, next) {
      if (!editorView || !transactions.some((tr) => tr.selectionSet)) return null;
      const index = topLevelBlockIndex(next.doc, next.selection.head);
      if (index >= 0) revealFarBlock(editorView.dom.closest('.velto-rich-editor'), index);
      return null;
    },
  });
}

// ---- the caret kept in view ----------------------------------------------------------------

/** An element's box as the editor's own scroll-into-view reads it: scroll bars left out. */
export interface ViewBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * Whether the editor's own scroll-into-view would move nothing for the caret's rectangle:
 * it lies within every box that can scroll (`threshold` as the editor's `scrollThreshold`).
 */
export function caretInView(rect: ViewBox, boxes: readonly ViewBox[], threshold: number | Partial<ViewBox> = 0): boolean {
  const side = (name: keyof ViewBox) => (typeof threshold === 'number' ? threshold : threshold[name] ?? 0);
  return boxes.every((box) => rect.top >= box.top + side('top') && rect.bottom <= box.bottom - side('bottom')
    && rect.left >= box.left + side('left') && rect.right <= box.right - side('right'));
}

/** How long what an element's overflow says is trusted: styles change rarely, never per key. */
const SCROLLS_TTL_MS = 1000;

/**
 * Each key asks the editor to bring the caret into view, and it does so by walking every
 * element from the caret up to the page, reading each one's box and computed style: some
 * 25 elements, half a millisecond a key. The caret is nearly always in view already: then
 * only the boxes of the elements that can scroll are read (which elements those are is
 * kept for a second), and the editor's walk runs only when one of them would move.
 */
function caretInViewPlugin(): Plugin {
  let scrolling = new WeakMap<Element, boolean>();
  let since = 0;
  const scrolls = (element: Element): boolean => {
    let known = scrolling.get(element);
    if (known === undefined) {
      const style = getComputedStyle(element);
      known = /auto|scroll|hidden/.test(`${style.overflowX} ${style.overflowY}`);
      scrolling.set(element, known);
    }
    return known;
  };
  const box = (element: HTMLElement): ViewBox => {
    const rect = element.getBoundingClientRect();
    const scaleX = rect.width / element.offsetWidth || 1;
    const scaleY = rect.height / element.offsetHeight || 1;
    return { left: rect.left, right: rect.left + element.clientWidth * scaleX, top: rect.top, bottom: rect.top + element.clientHeight * scaleY };
  };
  return new Plugin({
    key: new PluginKey('caretInView'),
    props: {
      handleScrollToSelection(view: EditorView) {
        const { selection } = view.state;
        if (!(selection instanceof TextSelection)) return false;
        const doc = view.dom.ownerDocument;
        const win = doc.defaultView;
        if (!win) return false;
        const now = performance.now();
        if (now - since > SCROLLS_TTL_MS) {
          scrolling = new WeakMap();
          since = now;
        }
        let rect: ViewBox;
        let start: Node;
        try {
          rect = view.coordsAtPos(selection.head, 1);
          start = view.domAtPos(selection.head).node;
        } catch {
          return false;
        }
        // No box at all (the editor hidden): the editor's own step decides.
        if (rect.left === 0 && rect.right === 0 && rect.top === 0 && rect.bottom === 0) return false;
        const boxes: ViewBox[] = [];
        for (let el = start.nodeType === 1 ? start as HTMLElement : start.parentElement; el && el !== doc.body && el !== doc.documentElement; el = el.parentElement) {
          if (scrolls(el)) boxes.push(box(el));
        }
        const vp = win.visualViewport;
        boxes.push(vp ? { left: 0, right: vp.width, top: 0, bottom: vp.height } : { left: 0, right: doc.documentElement.clientWidth, top: 0, bottom: doc.documentElement.clientHeight });
        return caretInView(rect, boxes, view.someProp('scrollThreshold') ?? 0);
      },
    },
  });
}

// ---- file-name autolink guard ---------------------------------------------------------------

function changedRanges(transactions: readonly Transaction[]): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  transactions.forEach((tr, t) => {
    tr.mapping.maps.forEach((map, m) => {
      map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
        let from = newStart;
        let to = newEnd;
        for (let i = m + 1; i < tr.mapping.maps.length; i += 1) {
          from = tr.mapping.maps[i].map(from, -1);
          to = tr.mapping.maps[i].map(to, 1);
        }
        for (let later = t + 1; later < transactions.length; later += 1) {
          from = transactions[later].mapping.map(from, -1);
          to = transactions[later].mapping.map(to, 1);
        }
        ranges.push([from, to]);
      });
    });
  });
  return ranges;
}

/** Removes links the autolinker made from file names, in the blocks a change touched. */
export function fileNameAutolinkFixes(state: EditorState, ranges: ReadonlyArray<[number, number]>): Transaction | null {
  const linkType = state.schema.marks.link;
  if (!linkType) return null;
  const size = state.doc.content.size;
  let tr: Transaction | null = null;
  const seen = new Set<number>();
  for (const [rawFrom, rawTo] of ranges) {
    const from = Math.max(0, Math.min(rawFrom, size));
    const to = Math.max(from, Math.min(rawTo, size));
    state.doc.nodesBetween(from, to, (node: PmNode, pos: number) => {
      if (!node.isTextblock) return true;
      if (seen.has(pos)) return false;
      seen.add(pos);
      let run: { href: string; mark: Mark; start: number; end: number; text: string } | null = null;
      const close = () => {
        if (run && isFileNameAutolink(run.href, run.text)) {
          tr = (tr ?? state.tr).removeMark(run.start, run.end, run.mark);
        }
        run = null;
      };
      node.forEach((child, offset) => {
        const link = child.isText ? child.marks.find((m) => m.type === linkType) : undefined;
        const start = pos + 1 + offset;
        if (!link) {
          close();
          return;
        }
        const href = String(link.attrs.href ?? '');
        if (run && run.href === href && run.end === start) {
          run.end = start + child.nodeSize;
          run.text += child.text ?? '';
        } else {
          close();
          run = { href, mark: link, start, end: start + child.nodeSize, text: child.text ?? '' };
        }
      });
      close();
      return false;
    });
  }
  const result = tr as Transaction | null;
  return result ? result.setMeta(AUTOLINK_GUARD_META, true) : null;
}

function autolinkGuardPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('fileNameAutolinkGuard'),
    appendTransaction(transactions, _old, next) {
      if (!transactions.some((tr) => tr.docChanged) || transactions.some((tr) => tr.getMeta(AUTOLINK_GUARD_META))) return null;
      return fileNameAutolinkFixes(next, changedRanges(transactions));
    },
  });
}

// ---- the editor root and React's commits -------------------------------------------------

function editingHostPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey('editingHost'),
    view(view) {
      hideEditingHostFromReact(view.dom);
      return {};
    },
  });
}

// A factory, so that every editor gets plugins of its own (the ligature rule keeps state).
const noteInputExtension = createExtension(() => ({
  key: 'noteInput',
  prosemirrorPlugins: [typedCharactersPlugin(), arrowLigaturesPlugin(), mathInputPlugin(), documentEndsPlugin(), farBlockCaretPlugin(), caretInViewPlugin(), autolinkGuardPlugin(), editingHostPlugin()],
}));

export interface CreateNoteEditorOptions {
  /** The vault open now (the editor outlives a vault switch; uploads go to the current one). */
  vaultPath: () => string | null;
  onVaultChanged?: () => void;
  locale?: LocaleCode;
  hooks?: NoteEditorHooks;
}

/** The editor of one pane, with every behaviour a note needs. */
export function createNoteEditor({ vaultPath, onVaultChanged, locale = 'en', hooks = {} }: CreateNoteEditorOptions): NoteEditor {
  const { uploadFile, pasteImage } = hooks;
  const editor: NoteEditor = createHeadlessNoteEditor({
    dictionary: editorDictionary(locale),
    _tiptapOptions: { injectNonce: RUNTIME_STYLE_NONCE },
    // The block-change animations compare every block of the old and the new document on
    // each change, which made a key typed in a long note cost time with the square of its length.
    animations: false,
    domAttributes: { editor: { ...SPELLING_OFF } },
    extensions: [noteInputExtension()],
    uploadFile: uploadFile
      ? async (file: File) => {
        const url = await uploadFile(file, vaultPath());
        if (/\.pdf$/i.test(file.name)) onVaultChanged?.();
        return url;
      }
      : undefined,
    pasteHandler: ({ event, defaultPasteHandler }) => {
      const hasImage = [...(event.clipboardData?.items ?? [])].some((item) => item.kind === 'file' && item.type.startsWith('image/'));
      if (hasImage && pasteImage?.(event, editor, vaultPath())) return true;
      return defaultPasteHandler();
    },
  });
  return editor;
}
