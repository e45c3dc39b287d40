// The built front-end opened for the editor benchmarks: All Notes listed, the listed notes'
// texts served by the benchmark, and the two timings a user waits for (a note shown, a key
// drawn). Served and started by web/bench/benchPage.mjs.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const { startBench, pct, reporter: plainReporter } = await import(pathToFileURL(join(webDir, 'bench', 'benchPage.mjs')).href);
export { pct };

/** The shared report lines, where a figure that never came out (NaN) is printed as over its limit. */
export function reporter() {
  const r = plainReporter();
  let over = false;
  return {
    report(name, value, limit, unit = 'ms') {
      if (!Number.isNaN(value)) return r.report(name, value, limit, unit);
      over = true;
      console.log(`FAIL ${name}: not done (waited ${SHOW_LIMIT_MS} ms)${limit === undefined ? '' : ` (limit ${limit})`}`);
      return undefined;
    },
    failed: () => over || r.failed(),
  };
}

const WAIT = { timeout: 120_000 };
/** A show that has not ended after this long is not waited for: it gives NaN, which every limit reports as over. */
export const SHOW_LIMIT_MS = 60_000;

/**
 * Installed before the app's own scripts: the backend's note reads answer from
 * `window.__benchTexts` first (a save updates it), and each write call's time is kept.
 * The handlers are wrapped the moment the browser backend puts them in place, so no read
 * (the list's prefetch included) is answered before the served texts are there. The
 * listing tells what the served texts say (title, type, links), as a vault's listing read
 * from its files does: otherwise each note shown would bring its entry in step with its
 * text, and every show would count a listing change that a real vault does not make.
 */
function serveTexts(texts) {
  window.__benchTexts = texts;
  window.__writes = [];
  let handlers;
  // The texts served are plain: an optional frontmatter with a type, then a first-level
  // heading; what the app derives from such a text is read here the same way.
  const listedAs = (text) => {
    const front = /^---\n([\s\S]*?)\n---\n/.exec(text);
    const body = front ? text.slice(front[0].length) : text;
    const h1 = /^# (.+)$/m.exec(body);
    const type = front && /^type: *(.+)$/m.exec(front[1]);
    const links = [...new Set([...text.matchAll(/\[\[([^\]]+)\]\]/g)].map((m) => m[1].split('|')[0]))].sort();
    return { ...(h1 ? { title: h1[1].trim(), hasH1: true } : {}), ...(type ? { isA: type[1].trim() } : {}), outgoingLinks: links };
  };
  const listing = (list) => (...args) => {
    const out = list(...args);
    const patch = (entries) => (Array.isArray(entries) ? entries.map((e) => (e && e.path in window.__benchTexts ? { ...e, ...listedAs(window.__benchTexts[e.path]) } : e)) : entries);
    return out && typeof out.then === 'function' ? out.then(patch) : patch(out);
  };
  const wrap = (h) => {
    for (const name of ['list_vault', 'reload_vault']) if (typeof h[name] === 'function') h[name] = listing(h[name]);
    const get = h.get_note_content;
    h.get_note_content = (args) => window.__benchTexts[args.path] ?? get(args);
    const save = h.save_note_content;
    h.save_note_content = (args) => {
      if (args.path in window.__benchTexts) window.__benchTexts[args.path] = args.content;
      return save(args);
    };
  };
  // A write's time is when the page calls the backend: the browser backend answers after a
  // simulated latency, and what the page draws meanwhile is after the call.
  window.__mockOnCall = (cmd) => {
    if (cmd === 'save_note_content') window.__writes.push(performance.now());
  };
  Object.defineProperty(window, '__mockHandlers', {
    configurable: true,
    enumerable: true,
    get: () => handlers,
    set: (value) => {
      handlers = value;
      if (value) wrap(value);
    },
  });
}

/** Waits for the window, then shows All Notes (the window opens on the Inbox) with at least `rows` rows. */
async function allNotes(page, rows) {
  await page.waitForFunction(() => window.__veltoFrontendReady === true, null, WAIT);
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction((n) => document.querySelectorAll('[data-note-path]').length >= n, rows, WAIT);
  return page.evaluate(() => [...document.querySelectorAll('[data-note-path]')].map((row) => row.getAttribute('data-note-path')));
}

/**
 * The app in browser mode on All Notes with at least `rows` rows drawn. `texts(paths)` maps
 * listed paths to the texts served for them: the window is opened once to learn the paths,
 * then loaded again with the texts in place from its first request.
 */
export async function openApp(label, { rows = 3, height = 900, texts = () => ({}) } = {}) {
  const bench = await startBench(label);
  const page = await bench.browser.newPage({ viewport: { width: 1400, height } });
  page.on('pageerror', (e) => console.error('[page]', e.message));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(bench.base);
  const listed = await allNotes(page, rows);
  await page.addInitScript(serveTexts, texts(listed));
  await page.reload();
  const paths = await allNotes(page, rows);
  requests.length = 0;
  return { page, paths, requests, close: () => bench.close() };
}

/**
 * Milliseconds from a click on the note's row until the editor announced the swap to it and
 * its document holds `text` and at least `count` elements matching `selector` (each optional).
 * With `whole`, a long note put in by parts is waited for until its document holds that text
 * too, and both times are given: { shown, whole }. With `drawn`, what is waited for is every
 * element matching `selector` in the editor's view holding an element matching `drawn`
 * (items drawn as they near the view), besides at least `count` of them in the document.
 */
export function showNote(page, path, { text = '', selector = null, count = 1, whole = null, drawn = null } = {}) {
  return page.evaluate(async ([p, m, sel, n, last, limit, inner]) => {
    let swapped = false;
    const onSwap = (e) => { if (e.detail?.path === p) swapped = true; };
    window.addEventListener('velto:editor-tab-swapped', onSwap);
    const start = performance.now();
    const row = document.querySelector(`[data-note-path="${p}"]`);
    (row.querySelector('button') ?? row).click();
    const holds = (t) => document.querySelector('.bn-editor')?.textContent.includes(t);
    const scroller = (el) => {
      for (let q = el.parentElement; q; q = q.parentElement) if (/auto|scroll/.test(getComputedStyle(q).overflowY)) return q;
      return document.documentElement;
    };
    // An item is looked at only if the note's top-level block holding it is in view: asking
    // where an element lies inside a block laid out only near the view (content-visibility)
    // makes the page lay that block out, once per element asked.
    const outermostBlock = (el) => {
      let block = null;
      for (let q = el.closest('.bn-block-outer'); q; q = q.parentElement?.closest('.bn-block-outer') ?? null) block = q;
      return block;
    };
    const inViewDrawn = (items) => {
      const box = scroller(document.querySelector('.bn-editor')).getBoundingClientRect();
      const top = Math.max(0, box.top);
      const bottom = Math.min(innerHeight, box.bottom);
      const inView = (r) => r.bottom > top && r.top < bottom;
      const blocks = new Map();
      return [...items].every((el) => {
        const block = outermostBlock(el);
        if (block) {
          if (!blocks.has(block)) blocks.set(block, inView(block.getBoundingClientRect()));
          if (!blocks.get(block)) return true;
        }
        return !inView(el.getBoundingClientRect()) || !!el.querySelector(inner);
      });
    };
    const matching = () => {
      if (!sel) return true;
      const items = document.querySelector('.bn-editor').querySelectorAll(sel);
      return items.length >= n && (!inner || inViewDrawn(items));
    };
    const ready = () => swapped && holds(m) && matching();
    const until = (done) => new Promise((resolve) => {
      const check = () => (performance.now() - start > limit || done() ? resolve() : requestAnimationFrame(check));
      check();
    });
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    await until(ready);
    window.removeEventListener('velto:editor-tab-swapped', onSwap);
    if (!ready()) return last ? { shown: Number.NaN, whole: Number.NaN } : Number.NaN;
    await frame();
    const shown = performance.now() - start;
    if (!last) return shown;
    // The last two top-level blocks alone are read (the editor keeps an empty one of its own at
    // the end): the whole text of a long note each frame would slow it.
    const atEnd = () => {
      const end = document.querySelector('.bn-editor .bn-block-group')?.lastElementChild;
      return !!end && (end.textContent.includes(last) || !!end.previousElementSibling?.textContent.includes(last));
    };
    await until(atEnd);
    if (!atEnd()) return { shown, whole: Number.NaN };
    await frame();
    return { shown, whole: performance.now() - start };
  }, [path, text, selector, count, whole, SHOW_LIMIT_MS, drawn]);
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

/**
 * Types 40 keys into the element first matching `selector` (and `hasText`): the p95 of each
 * key's time to the next frame. With `untilWrite`, the main thread's busy time from the end of
 * the last key's frame until the page calls the next write is measured too (`work`, over `span`
 * milliseconds): every gap over 1 ms in a chain of zero-delay messages is time the page was
 * working (handing the text over, patching, calling the write) rather than waiting on its timers.
 * `beforeKeys` runs once the caret is placed, just before the first key.
 */
export async function keyFrames(page, selector, hasText, { untilWrite = false, beforeKeys = null } = {}) {
  await page.locator(selector, hasText ? { hasText } : {}).first().click();
  await page.keyboard.press('End');
  if (beforeKeys) await beforeKeys();
  await installBusyWatch(page);
  await page.evaluate((watch) => {
    window.__keyFrames = [];
    window.__work = null;
    const writes = window.__writes?.length ?? 0;
    const startWatch = () => {
      const started = performance.now();
      // Work in the task that called the write counts up to the call, not what follows it.
      const until = () => (window.__writes.length > writes ? window.__writes[writes] : null);
      void window.__watchBusy(until).then((busy) => {
        window.__workSpan = window.__writes[writes] - started;
        window.__work = busy;
      });
    };
    // The pause starts once the last key is drawn: its frame (the rendering after this
    // callback) belongs to the key, and the first task after it starts the watch.
    const afterFrame = (run) => (globalThis.scheduler?.postTask ? void scheduler.postTask(run, { priority: 'user-blocking' }) : setTimeout(run, 0));
    window.__onKeyFrame = (n) => { if (watch && n === 40) afterFrame(startWatch); };
    if (window.__keyTimer) return;
    window.__keyTimer = true;
    document.addEventListener('keydown', () => {
      const t = performance.now();
      requestAnimationFrame(() => window.__onKeyFrame(window.__keyFrames.push(performance.now() - t)));
    }, true);
  }, untilWrite);
  for (let i = 0; i < 40; i += 1) await page.keyboard.type('x');
  await page.waitForFunction(() => window.__keyFrames.length >= 40, null, WAIT);
  const p95 = pct(await page.evaluate(() => window.__keyFrames), 0.95) ?? 0;
  if (!untilWrite) return { p95 };
  // Polled on a timer, not on animation frames (the default): a frame asked for every 16 ms
  // makes an idle page draw all along, and that drawing (hit tests, style and the lay-out
  // checks of every block) was counted as the page's own work after the pause.
  const done = await page.waitForFunction(() => window.__work !== null, null, { timeout: SHOW_LIMIT_MS, polling: 100 }).then(() => true, () => false);
  if (!done) return { p95, work: Number.NaN, span: Number.NaN };
  const { work, span } = await page.evaluate(() => ({ work: window.__work, span: window.__workSpan }));
  return { p95, work, span };
}

/**
 * The same key timing in a plain text field put on the page (the reference for the key
 * figures): a key waits for the next frame whatever the page does, up to a whole frame
 * (16.7 ms at 60 Hz), so even a field that does nothing has a p95 near 16 ms.
 */
export async function plainFieldKeys(page) {
  await page.evaluate(() => {
    const field = document.createElement('textarea');
    field.id = 'bench-plain-field';
    field.style.cssText = 'position:fixed;right:0;bottom:0;width:200px;height:40px;z-index:99999';
    document.body.append(field);
  });
  try {
    return (await keyFrames(page, '#bench-plain-field')).p95;
  } finally {
    await page.evaluate(() => document.getElementById('bench-plain-field')?.remove());
  }
}

/**
 * Puts in the page the busy-time watch of `keyFrames` and `idleWork`: a chain of zero-delay
 * messages, where every gap over 1 ms is time the page was working. `until()` gives the
 * moment the watch ends once there is one (gaps count up to it); resolves with the busy time.
 */
function installBusyWatch(page) {
  return page.evaluate(() => {
    window.__watchBusy ??= (until) => new Promise((resolve) => {
      const channel = new MessageChannel();
      let last = performance.now();
      let busy = 0;
      channel.port1.onmessage = () => {
        const now = performance.now();
        const end = until(now);
        if (now - last > 1) busy += (end === null ? now : Math.min(now, end)) - last;
        last = now;
        if (end !== null && now >= end) resolve(busy);
        else channel.port2.postMessage(0);
      };
      channel.port2.postMessage(0);
    });
  });
}

/**
 * The main thread's busy time over `ms` milliseconds of a page left alone, watched as
 * `keyFrames` watches a pause: what the page does anyway meanwhile (the caret's blinking,
 * its own timers), the reference for the work a pause causes.
 */
export async function idleWork(page, ms) {
  await installBusyWatch(page);
  return page.evaluate((span) => {
    const end = performance.now() + span;
    return window.__watchBusy((now) => (now >= end ? end : null));
  }, ms);
}
