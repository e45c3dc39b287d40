// The ready signal that ends the start-up watchdog, and the one reload after a render
// error before the front-end came up.
import { emit } from './events';
export const STARTUP_RELOAD_MARK = 'velto:startup-reload-attempted';

export function signalFrontendReady(): void {
  window.__veltoFrontendReady = true;
  try {
    window.sessionStorage.removeItem(STARTUP_RELOAD_MARK);
  } catch {
    /* storage errors are ignored */
  }
  emit('velto:frontend-ready');
}

// A page that is being left (a reload or a navigation under way) sees its pending chunk
// loads cancelled and fails to render: that is the navigation's doing, not a fault to
// recover from. Spending the one reload there would leave the next page, if it failed
// for real, without its reload and blank. Likewise a page left by an outside navigation
// before it came up (a page still recovering with its reload) hands the reload on: the next
// page's chunk loads may fail from this page's cancelled ones, and only its own reload,
// with nothing else in flight, brings it up. A page leaving through its own reload (after a
// render error, or the start page's watchdog after 10 s) keeps the mark, so a page that
// fails or hangs for real reloads once and no more: no reload loop on a slow machine.
let leaving = false;
let reloadingSelf = false;
function markLeaving(): void {
  leaving = true;
  if (reloadingSelf || window.__veltoStartupReload === true || window.__veltoFrontendReady === true) return;
  try {
    window.sessionStorage.removeItem(STARTUP_RELOAD_MARK);
  } catch {
    /* storage errors are ignored */
  }
}
window.addEventListener('beforeunload', markLeaving);
window.addEventListener('pagehide', markLeaving);

/** Reloads the page once per window session when the front-end is not ready yet. */
export function reloadOnceIfNotReady(reload: () => void = () => window.location.reload()): boolean {
  if (window.__veltoFrontendReady === true || leaving) return false;
  try {
    if (window.sessionStorage.getItem(STARTUP_RELOAD_MARK) === '1') return false;
    window.sessionStorage.setItem(STARTUP_RELOAD_MARK, '1');
  } catch {
    return false;
  }
  reloadingSelf = true;
  reload();
  return true;
}
