// The AI prompt editor: plain text in which wikilinks that name a note show as chips,
// "[[" completion over the vault's notes, Enter to send, Shift+Enter for a new line, text
// paste only, and dropped files inserted as their paths.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from 'react';
import { FileText } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import { resolveWikilinkTarget } from '../vault/wikilinks';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { subscribe } from '../shell/backend';
import { normalizePromptText, promptReferencesOf, type AiNoteReference } from './aiContext';
import { composerPieces, droppedPathsText, noteStem, openWikilinkQuery, uriListPaths, wikilinkSuggestions, type SuggestionCandidate } from './wikilinkSuggestions';
import './composer.css';

export const UNSUPPORTED_PASTE_MESSAGE = 'Only text paste is supported in the AI composer right now.';
const ZWSP = '\u200b';

interface WikilinkComposerProps {
  entries: readonly VaultEntry[];
  value: string;
  onChange(value: string): void;
  onSubmit(text: string, references: AiNoteReference[]): void;
  onUnsupportedPaste(message: string): void;
  disabled?: boolean;
  placeholder?: string;
  inputRef?: React.RefObject<HTMLDivElement | null>;
  /** The input's test id (the AI panel's by default). */
  testId?: string;
  /** Enter on an empty text still submits (the palette closes on it). */
  submitEmpty?: boolean;
  /** Backspace with the caret at the very start (the palette leaves its prompt mode). */
  onBackspaceAtStart?(): void;
  /** Told when the "[[" suggestion list opens and closes. */
  onSuggestionsOpenChange?(open: boolean): void;
}

// ---- the DOM <-> text model ---------------------------------------------------------

function nodeText(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return normalizePromptText(node.textContent ?? '');
  if (!(node instanceof HTMLElement)) return '';
  if (node.dataset.chipTarget !== undefined) return `[[${node.dataset.wikilink ?? ''}]]`;
  if (node.tagName === 'BR') return '';
  let text = '';
  node.childNodes.forEach((child) => { text += nodeText(child); });
  return text;
}

/** The text offset of a DOM position inside the composer. */
function textOffset(root: HTMLElement, container: Node, offset: number): number {
  let total = 0;
  let done = false;
  const walk = (node: Node) => {
    if (done) return;
    if (node === container) {
      if (node.nodeType === Node.TEXT_NODE) total += normalizePromptText((node.textContent ?? '').slice(0, offset)).length;
      else for (let i = 0; i < offset && i < node.childNodes.length; i += 1) total += nodeText(node.childNodes[i]).length;
      done = true;
      return;
    }
    if (node.nodeType === Node.TEXT_NODE || (node instanceof HTMLElement && node.dataset.chipTarget !== undefined)) {
      total += nodeText(node).length;
      return;
    }
    node.childNodes.forEach(walk);
  };
  root.childNodes.forEach(walk);
  return done ? total : nodeText(root).length;
}

function selectionOffsets(root: HTMLElement): { start: number; end: number } | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!root.contains(range.startContainer)) return null;
  return { start: textOffset(root, range.startContainer, range.startOffset), end: textOffset(root, range.endContainer, range.endOffset) };
}

function placeCaret(root: HTMLElement, offset: number): void {
  let remaining = offset;
  const range = document.createRange();
  for (const child of Array.from(root.childNodes)) {
    const length = nodeText(child).length;
    if (child.nodeType === Node.TEXT_NODE && remaining <= length) {
      range.setStart(child, Math.min(remaining, (child.textContent ?? '').length));
      range.collapse(true);
      applyRange(range);
      return;
    }
    if (remaining < length) {
      range.setStartBefore(child);
      range.collapse(true);
      applyRange(range);
      return;
    }
    remaining -= length;
    if (remaining === 0 && child.nodeType !== Node.TEXT_NODE) {
      range.setStartAfter(child);
      range.collapse(true);
      applyRange(range);
      return;
    }
  }
  range.selectNodeContents(root);
  range.collapse(false);
  applyRange(range);
}

function applyRange(range: Range) {
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

function renderPieces(root: HTMLElement, text: string, entries: readonly VaultEntry[]): void {
  root.replaceChildren();
  const pieces = composerPieces(text, (target) => resolveWikilinkTarget(entries, target));
  for (const piece of pieces) {
    if (piece.kind === 'text') {
      root.append(document.createTextNode(piece.text));
      continue;
    }
    const chip = document.createElement('span');
    chip.className = 'ai-composer-chip';
    chip.contentEditable = 'false';
    chip.dataset.chipTarget = noteStem(piece.entry);
    chip.dataset.wikilink = piece.target;
    chip.style.background = typeAccentLightColor(piece.entry.isA, piece.entry.color);
    chip.style.color = typeAccentColor(piece.entry.isA, piece.entry.color);
    chip.textContent = piece.entry.title;
    root.append(chip);
  }
  // A caret can only stand behind a trailing chip with a character after it, and on an
  // empty last line only when a line break element holds that line open.
  if (pieces.at(-1)?.kind === 'chip') root.append(document.createTextNode(ZWSP));
  else if (text.endsWith('\n')) root.append(document.createElement('br'));
}

function chipCount(root: HTMLElement): number {
  return root.querySelectorAll('[data-chip-target]').length;
}

// ---- the component ----------------------------------------------------------------------

interface SuggestionRowProps {
  candidate: SuggestionCandidate;
  index: number;
  selected: boolean;
  onHover(index: number): void;
  onChoose(candidate: SuggestionCandidate): void;
}

const SuggestionRow = memo(function SuggestionRow({ candidate, index, selected, onHover, onChoose }: SuggestionRowProps) {
  const { entry } = candidate;
  return (
    <li
      role="option"
      aria-selected={selected}
      className={selected ? 'is-selected' : undefined}
      onMouseEnter={() => onHover(index)}
      onMouseDown={(event) => {
        event.preventDefault();
        onChoose(candidate);
      }}
    >
      <span className="ai-composer__suggestion-dot" style={{ background: typeAccentLightColor(entry.isA, entry.color), color: typeAccentColor(entry.isA, entry.color) }}>
        <FileText size={10} aria-hidden />
      </span>
      <span className="ai-composer__suggestion-title">{candidate.label}</span>
      <span className="ai-composer__suggestion-group">{candidate.group}</span>
    </li>
  );
});

function WikilinkComposerView({ entries, value, onChange, onSubmit, onUnsupportedPaste, disabled, placeholder, inputRef, testId, submitEmpty, onBackspaceAtStart, onSuggestionsOpenChange }: WikilinkComposerProps) {
  const ownRef = useRef<HTMLDivElement | null>(null);
  const rootRef = inputRef ?? ownRef;
  const [caret, setCaret] = useState(0);
  const [selected, setSelected] = useState(-1);
  const [composing, setComposing] = useState(false);
  const lastDrop = useRef<{ text: string; at: number } | null>(null);

  const query = useMemo(() => (composing ? null : openWikilinkQuery(value, caret)), [value, caret, composing]);
  const suggestions = useMemo(() => (query ? wikilinkSuggestions(entries, query.query) : []), [entries, query]);
  const queryKey = query ? `${query.start}:${query.query}` : '';
  useEffect(() => setSelected(-1), [queryKey]);
  const suggestionsOpen = suggestions.length > 0;
  useEffect(() => onSuggestionsOpenChange?.(suggestionsOpen), [suggestionsOpen, onSuggestionsOpenChange]);

  // The DOM follows the text: rebuilt when the text or its chips differ from what is shown.
  useLayoutEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const expectedChips = composerPieces(value, (t) => resolveWikilinkTarget(entries, t)).filter((p) => p.kind === 'chip').length;
    if (nodeText(root) === value && chipCount(root) === expectedChips) return;
    const focused = document.activeElement === root;
    const at = focused ? selectionOffsets(root)?.start ?? value.length : value.length;
    renderPieces(root, value, entries);
    if (focused) placeCaret(root, Math.min(at, value.length));
  }, [value, entries, rootRef]);

  const readCaret = useCallback(() => {
    const root = rootRef.current;
    if (root) setCaret(selectionOffsets(root)?.start ?? 0);
  }, [rootRef]);

  const replaceRange = useCallback((start: number, end: number, insert: string) => {
    const root = rootRef.current;
    const next = value.slice(0, start) + insert + value.slice(end);
    onChange(next);
    if (root) {
      renderPieces(root, next, entries);
      placeCaret(root, start + insert.length);
    }
    setCaret(start + insert.length);
  }, [value, onChange, entries, rootRef]);

  const insertAtSelection = useCallback((text: string) => {
    const root = rootRef.current;
    const range = (root && selectionOffsets(root)) ?? { start: value.length, end: value.length };
    replaceRange(range.start, range.end, text);
  }, [replaceRange, rootRef, value.length]);

  const choose = useCallback((candidate: SuggestionCandidate) => {
    if (!query) return;
    replaceRange(query.start, caret, `[[${candidate.target}]]`);
  }, [query, caret, replaceRange]);

  const submit = useCallback(() => {
    const text = normalizePromptText(value).replace(/\u200b/g, '');
    if (text.trim() === '') {
      if (submitEmpty) onSubmit('', []);
      return;
    }
    onSubmit(text, promptReferencesOf(text, entries));
  }, [value, entries, onSubmit, submitEmpty]);

  const onInput = () => {
    const root = rootRef.current;
    if (!root || composing) return;
    const text = nodeText(root);
    readCaret();
    if (text !== value) onChange(text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const native = event.nativeEvent;
    if (native.isComposing || event.key === 'Process' || native.keyCode === 229) return;
    const root = rootRef.current;
    if (!root) return;
    if (suggestions.length > 0) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const n = suggestions.length;
        setSelected((i) => (event.key === 'ArrowDown' ? (i < 0 ? 0 : (i + 1) % n) : (i < 0 ? n - 1 : (i - 1 + n) % n)));
        return;
      }
      if (event.key === 'Enter') {
        event.preventDefault();
        choose(suggestions[Math.max(0, selected)]);
        return;
      }
    }
    if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      const range = document.createRange();
      range.selectNodeContents(root);
      applyRange(range);
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      if (event.shiftKey) insertAtSelection('\n');
      else submit();
      return;
    }
    if ((event.key === 'Backspace' || event.key === 'Delete') && !event.altKey && !event.ctrlKey && !event.metaKey) {
      const range = selectionOffsets(root);
      if (!range) return;
      event.preventDefault();
      if (event.key === 'Backspace' && range.start === 0 && range.end === 0) {
        onBackspaceAtStart?.();
        return;
      }
      if (range.start !== range.end) {
        replaceRange(range.start, range.end, '');
        return;
      }
      const pieces = composerPieces(value, (t) => resolveWikilinkTarget(entries, t));
      let offset = 0;
      for (const piece of pieces) {
        const length = piece.kind === 'chip' ? piece.target.length + 4 : piece.text.length;
        if (piece.kind === 'chip') {
          if (event.key === 'Backspace' && offset + length === range.start) return replaceRange(offset, range.start, '');
          if (event.key === 'Delete' && offset === range.start) return replaceRange(offset, offset + length, '');
        }
        offset += length;
      }
      if (event.key === 'Backspace' && range.start > 0) {
        const step = value.codePointAt(range.start - 2) !== undefined && /[\uDC00-\uDFFF]/.test(value[range.start - 1]) ? 2 : 1;
        replaceRange(range.start - step, range.start, '');
      } else if (event.key === 'Delete' && range.start < value.length) {
        const step = /[\uD800-\uDBFF]/.test(value[range.start]) ? 2 : 1;
        replaceRange(range.start, range.start + step, '');
      }
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    const data = event.clipboardData;
    const hasFiles = data.files.length > 0 || Array.from(data.items ?? []).some((item) => item.kind === 'file') || Array.from(data.types).some((t) => t.startsWith('image/'));
    if (hasFiles) {
      onUnsupportedPaste(UNSUPPORTED_PASTE_MESSAGE);
      return;
    }
    const text = normalizePromptText(data.getData('text/plain'));
    if (text !== '') insertAtSelection(text);
  };

  const onCut = (event: ClipboardEvent<HTMLDivElement>) => {
    const root = rootRef.current;
    const range = root && selectionOffsets(root);
    if (!range || range.start === range.end) return;
    event.preventDefault();
    event.clipboardData.setData('text/plain', value.slice(range.start, range.end));
    replaceRange(range.start, range.end, '');
  };

  // One insertion per drop, whichever of the page's drop and the shell's event comes first.
  const insertDropped = useCallback((text: string) => {
    const now = Date.now();
    if (lastDrop.current && lastDrop.current.text === text && now - lastDrop.current.at < 1_000) return;
    lastDrop.current = { text, at: now };
    insertAtSelection(text);
  }, [insertAtSelection]);

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const data = event.dataTransfer;
    event.preventDefault();
    const plain = data.getData('text/plain');
    const uris = data.getData('text/uri-list');
    const plainLines = plain.split(/\r?\n/).filter((l) => l.trim() !== '');
    let text = '';
    if (plain.trim() !== '' && !plainLines.every((l) => /^file:\/\//i.test(l.trim()))) text = normalizePromptText(plain);
    else if (plainLines.length > 0) text = droppedPathsText(plainLines);
    else if (uris.trim() !== '') text = droppedPathsText(uriListPaths(uris));
    else {
      const paths = Array.from(data.files).map((f) => (f as File & { path?: string }).path ?? '').filter((p) => p !== '');
      text = droppedPathsText(paths);
    }
    if (text !== '') insertDropped(text);
    else if (data.files.length > 0) onUnsupportedPaste(UNSUPPORTED_PASTE_MESSAGE);
  };

  useEffect(() => subscribe<{ paths?: unknown }>('velto://drag-drop', (payload) => {
    const root = rootRef.current;
    if (!root || document.activeElement !== root) return;
    const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
    const text = droppedPathsText(paths);
    if (text !== '') insertDropped(text);
  }), [insertDropped, rootRef]);

  // The rows' handlers stay the same functions while the text changes, so a keystroke
  // redraws only the rows whose note or place in the list changed.
  const chooseRef = useRef(choose);
  chooseRef.current = choose;
  const chooseRow = useCallback((candidate: SuggestionCandidate) => chooseRef.current(candidate), []);

  return (
    <div className="ai-composer">
      {suggestions.length > 0 ? (
        <ul className="ai-composer__suggestions" role="listbox" data-testid="ai-wikilink-suggestions">
          {suggestions.map((candidate, index) => (
            <SuggestionRow key={candidate.path} candidate={candidate} index={index} selected={index === selected} onHover={setSelected} onChoose={chooseRow} />
          ))}
        </ul>
      ) : null}
      <div
        ref={rootRef}
        className="ai-composer__input"
        data-testid={testId ?? 'agent-input'}
        contentEditable={!disabled}
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-disabled={disabled || undefined}
        aria-placeholder={placeholder}
        data-placeholder={placeholder}
        data-empty={value === '' || undefined}
        spellCheck={false}
        onInput={onInput}
        onKeyDown={onKeyDown}
        onKeyUp={readCaret}
        onMouseUp={readCaret}
        onPaste={onPaste}
        onCut={onCut}
        onDrop={onDrop}
        onCompositionStart={() => setComposing(true)}
        onCompositionEnd={() => {
          setComposing(false);
          onInput();
        }}
      />
    </div>
  );
}

export const WikilinkComposer = memo(WikilinkComposerView);
