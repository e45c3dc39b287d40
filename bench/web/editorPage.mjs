// The built front-end opened for the editor benchmarks: All Notes listed, the listed notes'
// texts served by the benchmark, and the two timings a user waits for (a note shown, a key
// drawn). Served and started by web/bench/benchPage.mjs.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const { startBench, pct, reporter } = await import(pathToFileURL(join(webDir, 'bench', 'benchPage.mjs')).href);
export { pct, reporter };

const WAIT = { timeout: 120_000 };
/** A show that has not ended after this long is not waited for: it gives NaN, which every limit reports as over. */
export const SHOW_LIMIT_MS = 60_000;

/** The app in browser mode on All Notes with at least `rows` rows drawn; `texts` maps a row's path to the text served for it. */
export async function openApp(label, { rows = 3, height = 900 } = {}) {
  const bench = await startBench(label);
  const page = await bench.browser.newPage({ viewport: { width: 1400, height } });
  page.on('pageerror', (e) => console.error('[page]', e.message));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(bench.base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true, null, WAIT);
  // The window opens on the Inbox; the notes are taken from All Notes.
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction((n) => document.querySelectorAll('[data-note-path]').length >= n, rows, WAIT);
  const paths = await page.evaluate(() => [...document.querySelectorAll('[data-note-path]')].map((row) => row.getAttribute('data-note-path')));
  await page.evaluate(() => {
    window.__benchTexts = {};
    window.__writes = [];
    const get = window.__mockHandlers.get_note_content;
    window.__mockHandlers.get_note_content = (args) => window.__benchTexts[args.path] ?? get(args);
    const save = window.__mockHandlers.save_note_content;
    window.__mockHandlers.save_note_content = (args) => {
      window.__writes.push(performance.now());
      return save(args);
    };
  });
  return {
    page,
    paths,
    requests,
    serve: (texts) => page.evaluate((t) => Object.assign(window.__benchTexts, t), texts),
    close: () => bench.close(),
  };
}

/**
 * Milliseconds from a click on the note's row until the editor announced the swap to it and
 * its document holds `text` and at least `count` elements matching `selector` (each optional).
 */
export function showNote(page, path, { text = '', selector = null, count = 1 } = {}) {
  return page.evaluate(async ([p, m, sel, n, limit]) => {
    let swapped = false;
    const onSwap = (e) => { if (e.detail?.path === p) swapped = true; };
    window.addEventListener('velto:editor-tab-swapped', onSwap);
    const start = performance.now();
    const row = document.querySelector(`[data-note-path="${p}"]`);
    (row.querySelector('button') ?? row).click();
    const ready = () => {
      const editor = document.querySelector('.bn-editor');
      return swapped && !!editor && editor.textContent.includes(m) && (!sel || editor.querySelectorAll(sel).length >= n);
    };
    await new Promise((resolve) => {
      const check = () => (performance.now() - start > limit || ready() ? resolve() : requestAnimationFrame(check));
      check();
    });
    window.removeEventListener('velto:editor-tab-swapped', onSwap);
    if (!ready()) return Number.NaN;
    await new Promise((r) => requestAnimationFrame(() => r()));
    return performance.now() - start;
  }, [path, text, selector, count, SHOW_LIMIT_MS]);
}

/** Milliseconds from now until `selector` matches at least `count` elements in the editor column. */
export function waitForCount(page, selector, count) {
  return page.evaluate(async ([sel, n, limit]) => {
    const start = performance.now();
    await new Promise((resolve) => {
      const check = () => (performance.now() - start > limit || document.querySelectorAll(sel).length >= n ? resolve() : requestAnimationFrame(check));
      check();
    });
    return document.querySelectorAll(sel).length >= n ? performance.now() - start : Number.NaN;
  }, [selector, count, SHOW_LIMIT_MS]);
}

/** Types 40 keys into the element first matching `selector` (and `hasText`): each key's time to the next frame, and the last key's time. */
export async function keyFrames(page, selector, hasText) {
  await page.locator(selector, hasText ? { hasText } : {}).first().click();
  await page.keyboard.press('End');
  await page.evaluate(() => {
    window.__keyFrames = [];
    if (window.__keyTimer) return;
    window.__keyTimer = true;
    document.addEventListener('keydown', () => {
      const t = performance.now();
      window.__lastKeyAt = t;
      requestAnimationFrame(() => window.__keyFrames.push(performance.now() - t));
    }, true);
  });
  for (let i = 0; i < 40; i += 1) await page.keyboard.type('x');
  await page.waitForFunction(() => window.__keyFrames.length >= 40, null, WAIT);
  const { times, lastKey } = await page.evaluate(() => ({ times: window.__keyFrames, lastKey: window.__lastKeyAt }));
  return { p95: pct(times, 0.95) ?? 0, lastKey };
}
