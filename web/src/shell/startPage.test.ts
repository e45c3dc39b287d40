// The start page's inline scripts, run as the page runs them.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const html = readFileSync(join(__dirname, '..', '..', 'index.html'), 'utf8');
function inlineScript(id: string): string {
  const match = html.match(new RegExp(`<script id="${id}">([\\s\\S]*?)</script>`));
  if (!match) throw new Error(`no inline script ${id}`);
  return match[1];
}
const bootstrap = inlineScript('velto-theme-bootstrap');
const watchdog = inlineScript('velto-startup-watchdog');
const run = (code: string) => new Function(code)();

describe('theme bootstrap', () => {
  afterEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute('data-theme');
    document.documentElement.className = '';
  });

  it.each([
    ['dark', 'dark'], ['light', 'light'], ['Dark', 'light'], ['system', 'light'], [null, 'light'],
  ])('stored %j starts %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('velto-theme', stored);
    run(bootstrap);
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected);
    expect(document.documentElement.classList.contains('dark')).toBe(expected === 'dark');
  });

  it('falls back to light when storage throws', () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    run(bootstrap);
    spy.mockRestore();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});

describe('start-up watchdog', () => {
  const reload = vi.fn();
  beforeEach(() => {
    vi.useFakeTimers();
    sessionStorage.clear();
    delete window.__veltoFrontendReady;
    reload.mockReset();
    Object.defineProperty(window, 'location', { configurable: true, value: { ...window.location, reload } });
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__VELTO__;
  });
  const native = () => {
    window.__VELTO__ = {} as never;
  };

  it('never reloads in a plain browser', () => {
    run(watchdog);
    vi.advanceTimersByTime(20000);
    expect(reload).not.toHaveBeenCalled();
  });

  it('reloads once when the front-end never becomes ready, and not again in the session', () => {
    native();
    run(watchdog);
    vi.advanceTimersByTime(9999);
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem('velto:startup-reload-attempted')).toBe('1');
    run(watchdog);
    vi.advanceTimersByTime(10000);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('does not reload a window that became ready at 9,999 ms, and clears the mark', () => {
    native();
    sessionStorage.setItem('velto:startup-reload-attempted', '1');
    run(watchdog);
    vi.advanceTimersByTime(9999);
    window.__veltoFrontendReady = true;
    window.dispatchEvent(new Event('velto:frontend-ready'));
    vi.advanceTimersByTime(1);
    expect(reload).not.toHaveBeenCalled();
    expect(sessionStorage.getItem('velto:startup-reload-attempted')).toBeNull();
  });

  it('does not reload when the session storage cannot be read', () => {
    native();
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    run(watchdog);
    vi.advanceTimersByTime(10000);
    spy.mockRestore();
    expect(reload).not.toHaveBeenCalled();
  });
});
