// The one folder picker of the front-end (vaults, onboarding, mission work folders): the
// desktop dialog in the app, the page's prompt in a browser.
import { isNativeHost, plugins } from './backend';

const BLOCKED_MESSAGE = 'Velto needs a restart before macOS can open another folder picker. Restart to apply the downloaded update and try again.';

/** After an update was installed in this page the system picker does not open again. */
export class NativeFolderPickerBlockedError extends Error {
  constructor() {
    super(BLOCKED_MESSAGE);
    this.name = 'NativeFolderPickerBlockedError';
  }
}

let pickerOpen = false;
let blocked = false;

/** Called once an update has been installed: pickers refuse until the app restarts. */
export function blockNativeFolderPicker(): void {
  blocked = true;
}

/** A picker answer as a path: "file://" addresses decoded, a list's first text taken. */
export function folderFromAnswer(answer: unknown): string | null {
  const first = Array.isArray(answer) ? answer[0] : answer;
  if (typeof first !== 'string' || first === '') return null;
  if (!first.startsWith('file://')) return first;
  let rest = first.slice('file://'.length);
  let host = '';
  if (!rest.startsWith('/')) {
    const slash = rest.indexOf('/');
    host = slash < 0 ? rest : rest.slice(0, slash);
    rest = slash < 0 ? '' : rest.slice(slash);
  }
  let path: string;
  try {
    path = decodeURIComponent(rest);
  } catch {
    path = rest;
  }
  if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
  return host ? `//${host}${path}` : path;
}

/** Asks for one folder; null when cancelled or while another picker is open. */
export async function pickFolder(title?: string): Promise<string | null> {
  if (pickerOpen) return null;
  pickerOpen = true;
  try {
    if (isNativeHost()) {
      if (blocked) throw new NativeFolderPickerBlockedError();
      return folderFromAnswer(await plugins.pickFolder(title || 'Select folder'));
    }
    return folderFromAnswer(window.prompt(title || 'Enter folder path:'));
  } finally {
    pickerOpen = false;
  }
}

/** context + ": " + the failure's message; the blocked picker's text stands alone. */
export function joinErrorMessage(context: string, error: unknown): string {
  if (error instanceof NativeFolderPickerBlockedError) return error.message;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message ? `${context}: ${message}` : context;
}
