// Copying text: the page's Clipboard API, else the host's clipboard command.
import { invokeCommand, isNativeHost } from '../shell/backend';

export async function copyTextWithFallback(text: string): Promise<void> {
  let failure: unknown = new Error('Clipboard API is unavailable');
  const api = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (api && typeof api.writeText === 'function') {
    try {
      await api.writeText(text);
      return;
    } catch (error) {
      failure = error;
    }
  }
  if (isNativeHost()) {
    await invokeCommand('copy_text_to_clipboard', { text });
    return;
  }
  throw failure;
}
