// What the main window tells the user when a note it was asked to open cannot be: the
// note closes (the tab model's part), and here the toast and the follow-up of each case.
import { errorText } from './backend';
import type { NoteTabsOptions } from '../editor/noteTabs';

export interface OpenFailureDeps {
  toast(text: string): void;
  /** A file gone from disk: the list is read again so its row goes too. */
  reloadVault(): Promise<unknown>;
  /** The vault may be gone: checked again as at start; anything but "ready" shows its screen. */
  recheckVault(): Promise<{ status: string }>;
}

type Handlers = Pick<NoteTabsOptions, 'onMissingActiveVault' | 'onMissingNotePath' | 'onUnreadableNoteContent'>;

export function openFailureHandlers(deps: OpenFailureDeps): Handlers {
  const title = (entry: { title?: string; path: string }) => `"${entry.title || entry.path.split('/').pop() || entry.path}"`;
  return {
    onMissingNotePath: async (entry) => {
      deps.toast(`${title(entry)} could not be opened because its file is missing or moved.`);
      await deps.reloadVault();
    },
    onUnreadableNoteContent: (entry) => {
      deps.toast(`${title(entry)} could not be opened because it is not valid UTF-8 text.`);
    },
    // The vault itself is gone (its folder moved or unmounted): the window shows its
    // missing-workspace screen. A vault still there refused for another reason, said as is.
    onMissingActiveVault: async (_entry, error) => {
      const next = await deps.recheckVault();
      if (next.status === 'ready') deps.toast(errorText(error));
    },
  };
}
