// Document-wide set-up performed once when the entry script runs.
import { isLinuxNativeHost, isNativeHost } from './backend';
import { isAiWorkspaceWindow } from './routing';
import { setNonce } from 'get-nonce';
import { RUNTIME_STYLE_NONCE, applyStoredTheme } from '../theme/themeMode';

const EDITOR_CONTAINER = '.bn-container, [data-editor-root]';
const CODE_BLOCK = '[data-content-type="codeBlock"]';

function dragCarriesFiles(event: DragEvent): boolean {
  const data = event.dataTransfer;
  if (!data) return false;
  if (data.files && data.files.length > 0) return true;
  if (Array.from(data.types ?? []).includes('Files')) return true;
  return Array.from(data.items ?? []).some((item) => item.kind === 'file');
}

function insideEditor(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(EDITOR_CONTAINER) !== null;
}

/** Keeps the webview from navigating to a file dropped outside the editor. */
function swallowFileDrops(event: DragEvent): void {
  if (insideEditor(event.target)) return;
  if (dragCarriesFiles(event)) event.preventDefault();
}

function codeBlockOf(node: Node | null): Element | null {
  const element = node instanceof Element ? node : node?.parentElement ?? null;
  const block = element?.closest(CODE_BLOCK) ?? null;
  return block && insideEditor(block) ? block : null;
}

/** Cmd/Ctrl+A inside a code block selects only that block's code. */
function selectAllInCodeBlock(event: KeyboardEvent): void {
  if (event.key.toLowerCase() !== 'a' || !(event.metaKey || event.ctrlKey) || event.altKey) return;
  const selection = window.getSelection();
  let block: Element | null = null;
  if (selection && selection.anchorNode && selection.focusNode) {
    const anchorBlock = codeBlockOf(selection.anchorNode);
    if (anchorBlock && anchorBlock === codeBlockOf(selection.focusNode)) block = anchorBlock;
  } else {
    block = codeBlockOf(document.activeElement);
  }
  if (!block || !selection) return;
  const code = block.querySelector('code') ?? block;
  event.preventDefault();
  event.stopPropagation();
  const range = document.createRange();
  range.selectNodeContents(code);
  selection.removeAllRanges();
  selection.addRange(range);
}

const ALREADY_INITIALISED_WARNING = /already (been )?initiali[sz]ed.*(custom scheme|register)/i;

function filterConsoleWarnings(): void {
  const original = console.warn.bind(console);
  console.warn = (...args: unknown[]) => {
    const first = typeof args[0] === 'string' ? args[0] : '';
    if (first.includes('linkifyjs') && ALREADY_INITIALISED_WARNING.test(first)) return;
    original(...args);
  };
}

export function setUpDocument(): void {
  filterConsoleWarnings();
  // The dialog and menu kit inserts its scroll-lock style at run time; the page's policy
  // admits run-time styles only with this nonce.
  setNonce(RUNTIME_STYLE_NONCE);
  document.addEventListener('dragover', swallowFileDrops, true);
  document.addEventListener('drop', swallowFileDrops, true);
  if (isNativeHost()) document.addEventListener('contextmenu', (event) => event.preventDefault(), true);
  if (isLinuxNativeHost() && !isAiWorkspaceWindow()) document.body.classList.add('linux-chrome');
  applyStoredTheme();
  document.addEventListener('keydown', selectAllInCodeBlock, true);
}
