// The editor's answer to "velto:focus-editor", sent once a new note is open: the focus
// moves into the note (off the button that made it, which a typed key would press again)
// and the title is made ready to type over. The request may come before the editor shows
// the note, so it waits for the swap of that note, but not for ever.
import { on, type WindowEvents } from '../shell/events';

/** t0: the high-resolution time of the request, for the diagnostic line. */
export type FocusEditorDetail = WindowEvents['velto:focus-editor'];

/** What the request needs of the rich editor. */
export interface FocusTarget {
  /** Focuses the editor's editable root (a caret at its start when focusing alone does not take). */
  focus(): void;
  /** The focused element is an editable area of the editor. */
  hasEditableFocus(): boolean;
  /**
   * An empty first level-1 heading gets the caret at its start; otherwise the first
   * heading's text is selected. False while there is no heading to act on yet.
   */
  selectTitle(): boolean;
}

export interface FocusScheduler {
  frame(run: () => void): number;
  cancelFrame(id: number): void;
  timeout(run: () => void, ms: number): number;
  cancelTimeout(id: number): void;
  now(): number;
}

const SWAP_WAIT_MS = 250;
const UNSWAPPED_DELAY_MS = 80;
const MAX_FRAMES = 12;

const browserScheduler: FocusScheduler = {
  frame: (run) => requestAnimationFrame(run),
  cancelFrame: (id) => cancelAnimationFrame(id),
  timeout: (run, ms) => window.setTimeout(run, ms),
  cancelTimeout: (id) => window.clearTimeout(id),
  now: () => performance.now(),
};

/**
 * Listens for focus requests on `win` until the returned stop is called; a stop drops
 * every pending wait, so a request never reaches an editor that has gone.
 */
export function listenForFocusRequests(target: () => FocusTarget | null, win: Window = window, scheduler: FocusScheduler = browserScheduler): () => void {
  const frames = new Set<number>();
  const timers = new Set<number>();
  const cleanups = new Set<() => void>();
  const frame = (run: () => void) => {
    const id = scheduler.frame(() => {
      frames.delete(id);
      run();
    });
    frames.add(id);
  };
  const timeout = (run: () => void, ms: number) => {
    const id = scheduler.timeout(() => {
      timers.delete(id);
      run();
    }, ms);
    timers.add(id);
    return id;
  };

  // For twelve frames the editor keeps the focus: a focus taken away in the meantime (the
  // list drawing the new row, the swap's last steps) is taken back, and the title is
  // selected once there is a heading to select.
  const watch = (detail: FocusEditorDetail, left: number, titleDone: boolean) => {
    const editor = target();
    if (!editor) return;
    if (!editor.hasEditableFocus()) editor.focus();
    let done = titleDone || !detail.selectTitle;
    if (!done && editor.hasEditableFocus()) {
      done = editor.selectTitle();
      if (done) console.debug(`[editor] focus+select ${Math.round(scheduler.now() - (detail.t0 ?? scheduler.now()))} ms`);
    }
    if (left > 1) frame(() => watch(detail, left - 1, done));
    else if (!detail.selectTitle) console.debug(`[editor] focus ${Math.round(scheduler.now() - (detail.t0 ?? scheduler.now()))} ms`);
  };
  const focus = (detail: FocusEditorDetail) => watch(detail, MAX_FRAMES, false);
  const start = (detail: FocusEditorDetail, swapped: boolean) => {
    if (swapped) frame(() => focus(detail));
    else timeout(() => focus(detail), UNSWAPPED_DELAY_MS);
  };

  const onRequest = (raw: FocusEditorDetail | null) => {
    const detail: FocusEditorDetail = raw && typeof raw === 'object' ? raw : {};
    const path = typeof detail.path === 'string' && detail.path !== '' ? detail.path : null;
    if (!path) {
      start(detail, true);
      return;
    }
    // Whichever comes first: the editor showing this note, or the wait running out.
    let settled = false;
    const settle = (swapped: boolean) => {
      if (settled) return;
      settled = true;
      stopSwapped();
      scheduler.cancelTimeout(timer);
      timers.delete(timer);
      cleanups.delete(stopSwapped);
      start(detail, swapped);
    };
    const stopSwapped = on('velto:editor-tab-swapped', (swap) => {
      if (swap?.path === path) settle(true);
    }, win);
    cleanups.add(stopSwapped);
    const timer = timeout(() => settle(false), SWAP_WAIT_MS);
  };

  const stopRequests = on('velto:focus-editor', onRequest, win);
  return () => {
    stopRequests();
    for (const id of frames) scheduler.cancelFrame(id);
    for (const id of timers) scheduler.cancelTimeout(id);
    for (const cleanup of cleanups) cleanup();
    frames.clear();
    timers.clear();
    cleanups.clear();
  };
}
