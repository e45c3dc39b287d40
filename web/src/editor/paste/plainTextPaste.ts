// Paste without formatting: the clipboard's text goes where the user is typing (a text
// field, editable content) or into the editor registered last, even when the focus is on
// the page rather than inside it.
import { invokeCommand, isNativeHost } from '../../shell/backend';
import { captureEvent } from '../../shell/telemetry';

export type PasteSurface = 'rich_editor' | 'raw_editor';

export interface PasteTarget {
  surface: PasteSurface;
  contains: (node: Node) => boolean;
  isConnected: () => boolean;
  insert: (text: string) => boolean;
}

let current: PasteTarget | null = null;

/** Makes the target current; the returned operation clears it only while it is still current. */
export function registerPasteTarget(target: PasteTarget): () => void {
  current = target;
  return () => {
    if (current === target) current = null;
  };
}

/**
 * Registers an editor's target now and again whenever focus enters its element or a mouse
 * button is pressed inside it; the returned operation undoes all of it.
 */
export function claimPasteTargetOn(element: HTMLElement, target: PasteTarget): () => void {
  let unregister = registerPasteTarget(target);
  const claim = () => {
    unregister();
    unregister = registerPasteTarget(target);
  };
  element.addEventListener('focusin', claim);
  element.addEventListener('mousedown', claim, true);
  return () => {
    element.removeEventListener('focusin', claim);
    element.removeEventListener('mousedown', claim, true);
    unregister();
  };
}

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'email', 'password']);

function isTextInput(element: Element): element is HTMLInputElement | HTMLTextAreaElement {
  if (element instanceof HTMLTextAreaElement) return true;
  if (!(element instanceof HTMLInputElement)) return false;
  const type = element.getAttribute('type');
  return type === null || type === '' || TEXT_INPUT_TYPES.has(type.toLowerCase());
}

const editableHost = (element: Element) => element.closest('[contenteditable="true"]');

function inputEvent(text: string): InputEvent {
  return new InputEvent('input', { inputType: 'insertText', data: text, bubbles: true });
}

function insertIntoField(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  field.setRangeText(text, start, end, 'end');
  field.dispatchEvent(inputEvent(text));
}

function insertIntoEditable(host: Element, text: string) {
  let done = false;
  try {
    done = typeof document.execCommand === 'function' && document.queryCommandSupported?.('insertText') !== false && document.execCommand('insertText', false, text);
  } catch {
    done = false;
  }
  if (done) return;
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  range.deleteContents();
  const node = document.createTextNode(text);
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
  host.dispatchEvent(inputEvent(text));
}

export type PasteSurfaceUsed = PasteSurface | 'focused_input' | 'focused_contenteditable';

/** Puts the text where the user is typing; the surface that took it, or null. */
export function insertPlainText(text: string, focused: Element | null = document.activeElement): PasteSurfaceUsed | null {
  if (!text) return null;
  const target = current && current.isConnected() ? current : null;
  const focus = focused && focused !== document.body && focused !== document.documentElement ? focused : null;
  if (target && focus && target.contains(focus)) return target.insert(text) ? target.surface : null;
  const inPalette = !!focus?.closest('[data-command-palette="true"]');
  if (focus && !inPalette) {
    if (isTextInput(focus)) {
      if (focus.readOnly || focus.disabled) return null;
      insertIntoField(focus, text);
      return 'focused_input';
    }
    const host = editableHost(focus);
    if (host) {
      insertIntoEditable(host, text);
      return 'focused_contenteditable';
    }
  }
  const editableFocus = !!focus && (isTextInput(focus) || !!editableHost(focus));
  if (target && (!focus || inPalette || !editableFocus)) return target.insert(text) ? target.surface : null;
  return null;
}

/** The clipboard's text: the app's own reader, else the browser's clipboard, else the mock backend. */
export async function readClipboardText(): Promise<string> {
  if (isNativeHost()) return invokeCommand('read_text_from_clipboard');
  if (navigator.clipboard?.readText) {
    try {
      return await navigator.clipboard.readText();
    } catch {
      /* refused by the browser: the in-memory backend answers instead */
    }
  }
  return invokeCommand('read_text_from_clipboard');
}

/** Reads the clipboard and inserts its text; true when something was inserted. */
export async function pastePlainText(): Promise<boolean> {
  const text = await readClipboardText();
  const surface = insertPlainText(typeof text === 'string' ? text : '');
  if (surface) captureEvent('plain_text_paste_used', { surface });
  return surface !== null;
}
