// The page's own window events: every name with what its detail carries, and the only way
// to send one (`emit`) or hear one (`on`). A name that is not in the table does not
// compile, nor does a detail of the wrong shape; events.test.ts checks that every name has
// a sender and a listener in the sources, so an event nobody hears cannot creep back in.
// Events between windows go through the backend (`backend.ts` `emitTo` / `subscribe`).
/** The note-list column picker a request opens. */
export type ListPropertiesScope = 'all' | 'inbox' | 'view';

export interface WindowEvents {
  /** The first screen is drawn: the entry page's start-up watchdog stands down. */
  'velto:frontend-ready': undefined;
  /**
   * Run a command of the main window by its id. Also sent from outside the page (the
   * automation bridge, a page script), so the listener checks that the detail is a known id.
   */
  'velto:dispatch-command': unknown;
  'velto:toggle-note-list-search': undefined;
  'velto:note-list-search-availability': { enabled: boolean };
  'velto:editor-find-availability': { enabled: boolean };
  'velto:add-remote-request': undefined;
  /** The zoom level changed: views that measure text lay themselves out again. */
  'velto-zoom-change': undefined;
  'velto:open-ai-chat': undefined;
  'velto:new-ai-chat': undefined;
  'velto:ai-prompt-queued': undefined;
  /** A note was just created: the editor takes the focus once it shows `path`. */
  'velto:focus-editor': { t0?: number; selectTitle?: boolean; path?: string | null };
  'velto:editor-tab-swapped': { path: string };
  'velto:note-content-cache-resolved': { path: string };
  'velto:focus-note-icon-property': undefined;
  'velto:open-note-list-properties': { scope: ListPropertiesScope };
  'velto:toggle-gitignored-visibility': Record<string, never>;
  'velto:gitignored-visibility-changed': { hide: boolean };
  'velto:gitignored-visibility-applied': { hide: boolean; visiblePaths: string[] };
  'velto:mission-cycle-refresh': { missionId: string };
}

export type WindowEventName = keyof WindowEvents;

/** Every name of the table, for the check that each is both sent and heard. */
export const WINDOW_EVENT_NAMES = [
  'velto:frontend-ready', 'velto:dispatch-command', 'velto:toggle-note-list-search', 'velto:note-list-search-availability',
  'velto:editor-find-availability', 'velto:add-remote-request', 'velto-zoom-change', 'velto:open-ai-chat', 'velto:new-ai-chat',
  'velto:ai-prompt-queued', 'velto:focus-editor', 'velto:editor-tab-swapped', 'velto:note-content-cache-resolved',
  'velto:focus-note-icon-property', 'velto:open-note-list-properties', 'velto:toggle-gitignored-visibility',
  'velto:gitignored-visibility-changed', 'velto:gitignored-visibility-applied', 'velto:mission-cycle-refresh',
] as const satisfies readonly WindowEventName[];

// The list above names every event of the table: one left out is a compile error here.
type Missing = Exclude<WindowEventName, (typeof WINDOW_EVENT_NAMES)[number]>;
const everyNameListed: [Missing] extends [never] ? true : Missing = true;
void everyNameListed;

type EmitArgs<K extends WindowEventName> = WindowEvents[K] extends undefined
  ? [detail?: undefined, target?: EventTarget]
  : [detail: WindowEvents[K], target?: EventTarget];

/** Sends the event on `target` (the window by default); true unless a listener cancelled it. */
export function emit<K extends WindowEventName>(name: K, ...[detail, target]: EmitArgs<K>): boolean {
  const event = detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail });
  return (target ?? window).dispatchEvent(event);
}

/**
 * Calls `listener` with each event's detail until the returned function is called. The
 * detail is the table's type for what this page sends; a listener of an event that a page
 * script may send too (the automation bridge) still checks what it gets.
 */
export function on<K extends WindowEventName>(
  name: K,
  listener: (detail: WindowEvents[K], event: CustomEvent) => void,
  target: EventTarget = window,
): () => void {
  const handle = (event: Event) => listener((event as CustomEvent<WindowEvents[K]>).detail, event as CustomEvent);
  target.addEventListener(name, handle);
  return () => target.removeEventListener(name, handle);
}
