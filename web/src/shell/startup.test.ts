// The one reload after a render error before the front-end came up.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const MARK = 'velto:startup-reload-attempted';

async function freshStartup() {
  vi.resetModules();
  return import('./startup');
}

describe('reloadOnceIfNotReady', () => {
  beforeEach(() => {
    sessionStorage.clear();
    delete window.__veltoFrontendReady;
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
});
