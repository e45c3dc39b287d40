// The one reload after a render error before the front-end came up.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const MARK = 'velto:startup-reload-attempted';

async function freshStartup() {
  vi.resetModules();
  return import('./startup');
}

describe('reloadOnceIfNotReady', () => {
  // Each fresh module adds its page listeners; a test's pages are gone after it.
  const added: Array<[string, EventListenerOrEventListenerObject]> = [];
  beforeEach(() => {
    sessionStorage.clear();
    delete window.__veltoFrontendReady;
    const add = window.addEventListener.bind(window);
    vi.spyOn(window, 'addEventListener').mockImplementation((type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | AddEventListenerOptions) => {
      if (!listener) return;
      added.push([type, listener]);
      add(type, listener, options);
    });
  });
  afterEach(() => {
    for (const [type, listener] of added.splice(0)) window.removeEventListener(type, listener);
    vi.restoreAllMocks();
  });

  it('reloads once per session, and not once the front-end is ready', async () => {
    const { reloadOnceIfNotReady } = await freshStartup();
    const reload = vi.fn();
    expect(reloadOnceIfNotReady(reload)).toBe(true);
    expect(reloadOnceIfNotReady(reload)).toBe(false);
    expect(reload).toHaveBeenCalledTimes(1);
    sessionStorage.clear();
    window.__veltoFrontendReady = true;
    expect(reloadOnceIfNotReady(reload)).toBe(false);
  });

  it.each(['beforeunload', 'pagehide'])('a page being left (%s) keeps the reload for the next page', async (event) => {
    const { reloadOnceIfNotReady } = await freshStartup();
    const reload = vi.fn();
    window.dispatchEvent(new Event(event));
    expect(reloadOnceIfNotReady(reload)).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(MARK)).toBeNull();
  });

  it('a page left from outside before it came up hands its spent reload on; its own reload keeps it spent', async () => {
    // A page that reloaded itself and then failed again stays without a second reload.
    let startup = await freshStartup();
    const reload = vi.fn();
    expect(startup.reloadOnceIfNotReady(reload)).toBe(true);
    window.dispatchEvent(new Event('pagehide'));
    expect(sessionStorage.getItem(MARK)).toBe('1');
    startup = await freshStartup();
    expect(startup.reloadOnceIfNotReady(reload)).toBe(false);
    // The same page reloaded from outside while still down: the next page may reload again.
    window.dispatchEvent(new Event('pagehide'));
    expect(sessionStorage.getItem(MARK)).toBeNull();
    startup = await freshStartup();
    expect(startup.reloadOnceIfNotReady(reload)).toBe(true);
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it("the start page watchdog's own reload keeps the mark spent, so a slow page is not reloaded in a loop", async () => {
    await freshStartup();
    // What the watchdog in index.html does after 10 s without the ready signal.
    sessionStorage.setItem(MARK, '1');
    window.__veltoStartupReload = true;
    window.dispatchEvent(new Event('pagehide'));
    delete window.__veltoStartupReload;
    expect(sessionStorage.getItem(MARK)).toBe('1');
    const next = await freshStartup();
    expect(next.reloadOnceIfNotReady(vi.fn())).toBe(false);
  });
});
