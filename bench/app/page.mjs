// What the real-app benchmarks measure inside the window, driven through WebKitWebDriver:
// keys as a person types them (the driver's key actions), notes opened from their list row,
// and the list's search. Times are the page's own clock (performance.now).
import { KEY, caretAtEndOf, element, run, session, until } from '../../tests/e2e-app/lib.mjs';

/** FN run in the page with ARG (an async function of one argument); its answer. */
export async function inPage(fn, arg = null) {
  const answer = await session().executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (${fn})(arguments[0]).then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
    [arg],
  );
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

/**
 * Each key's time, from its keydown (taken first, in the capture phase on the window) to the
 * second animation frame after it: the frame that shows it has been painted by then.
 */
function installKeyTimer() {
  window.__keyTimes = [];
  if (window.__keyTimerOn) return Promise.resolve(true);
  window.__keyTimerOn = true;
  window.addEventListener('keydown', () => {
    const t = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => window.__keyTimes.push(performance.now() - t)));
  }, true);
  return Promise.resolve(true);
}

/** COUNT keys typed one by one into whatever has the focus; each one's time (ms). */
export async function typeTimed(count) {
  await inPage(installKeyTimer);
  const s = session();
  for (let i = 0; i < count; i += 1) {
    await s.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: 'x' }, { type: 'keyUp', value: 'x' }] }]);
    await inPage((n) => new Promise((resolve) => {
      const check = () => (window.__keyTimes.length > n ? resolve(true) : setTimeout(check, 5));
      check();
    }), i);
  }
  await s.releaseActions().catch(() => {});
  return run('return window.__keyTimes.slice()');
}

/** A plain text field put over the page, focused by a click as a person would. */
export async function focusPlainField() {
  await run(`if (!document.getElementById('bench-plain-field')) {
    const field = document.createElement('textarea');
    field.id = 'bench-plain-field';
    field.style.cssText = 'position:fixed;right:8px;bottom:8px;width:240px;height:60px;z-index:2147483647';
    document.body.append(field);
  }`);
  await session().elementClick(await element('#bench-plain-field'));
  await until('the plain field focused', () => run("return document.activeElement?.id === 'bench-plain-field'"));
}

export const removePlainField = () => run("document.getElementById('bench-plain-field')?.remove()");

/** The caret at the end of the editor paragraph holding TEXT. */
export const caretInEditor = (text) => caretAtEndOf(text);

/**
 * Scrolls the note list until the row of the note whose path ends in SUFFIX is drawn (the
 * list draws only the rows near its view) and into view.
 */
export function revealRow(suffix) {
  return inPage(async (sfx) => {
    const selector = `[data-testid="note-list-rows"] [data-note-path$="${sfx}"]`;
    const list = document.querySelector('[data-testid="note-list-rows"]');
    if (!list) throw new Error('no note list');
    let scroller = list;
    while (scroller && !(scroller.scrollHeight > scroller.clientHeight && /auto|scroll/.test(getComputedStyle(scroller).overflowY))) scroller = scroller.parentElement;
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    if (!document.querySelector(selector) && scroller) {
      scroller.scrollTop = 0;
      await frame();
      await frame();
      while (!document.querySelector(selector) && scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight) {
        scroller.scrollTop += scroller.clientHeight / 2;
        await frame();
        await frame();
      }
    }
    const row = document.querySelector(selector);
    if (!row) throw new Error(`no row for ${sfx}`);
    row.scrollIntoView({ block: 'center' });
    await frame();
    await frame();
    return true;
  }, suffix);
}

/**
 * Milliseconds from a click on the row of the note whose path ends in SUFFIX until the
 * editor holds NEEDLE and two animation frames have passed (the frame showing it painted).
 */
export function openTimed(suffix, needle) {
  return inPage(async ([sfx, text]) => {
    const row = document.querySelector(`[data-testid="note-list-rows"] [data-note-path$="${sfx}"]`);
    if (!row) throw new Error(`no row for ${sfx}`);
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const start = performance.now();
    (row.querySelector('button') ?? row).click();
    const holds = () => (document.querySelector('.bn-editor')?.textContent ?? '').includes(text);
    while (!holds()) {
      if (performance.now() - start > 60000) throw new Error(`${sfx} not shown within 60 s`);
      await frame();
    }
    await frame();
    await frame();
    return performance.now() - start;
  }, [suffix, needle]);
}

/**
 * The list's search on All Notes: each query set as typed, and the time from the run of the
 * list's 180 ms timer to the painted frame with the new rows (the work after the wait).
 * Each query's last key lands at its own point within a frame, as a person's does.
 */
export async function searchTimed(queries, rounds) {
  await run("window.__veltoTest.dispatchAppCommand('go-all-notes')");
  await until('All Notes', () => run('return document.querySelectorAll(\'[data-testid="note-list-rows"] [data-note-path]\').length > 0'), 60000);
  if (!(await run('return !!document.querySelector(\'[data-testid="note-list-search"]\')'))) {
    await session().elementClick(await element('[data-testid="note-list-search-toggle"]'));
  }
  await element('[data-testid="note-list-search"]');
  const period = await inPage(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const starts = [];
    for (let i = 0; i < 9; i += 1) starts.push(await frame());
    const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
    return gaps[gaps.length >> 1];
  });
  const points = queries.length * rounds;
  const out = [];
  for (let i = 0; i < points; i += 1) {
    // One search per call: a slow one must not hold the driver's request past its bound.
    const t = await inPage(async ({ text, offset }) => {
      if (!window.__searchTimerWrapped) {
        window.__searchTimerWrapped = true;
        const setTimer = window.setTimeout;
        window.setTimeout = (fn, delay, ...rest) => setTimer((...a) => {
          if (delay === 180) window.__searchApplied = performance.now();
          return typeof fn === 'function' ? fn(...a) : undefined;
        }, delay, ...rest);
      }
      const input = document.querySelector('[data-testid="note-list-search"]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const rowsSel = '[data-testid="note-list-rows"] [data-note-path]';
      const shown = () => [...document.querySelectorAll(rowsSel)].map((r) => r.getAttribute('data-note-path')).join('|');
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const before = shown();
      window.__searchApplied = null;
      const start = await frame();
      await new Promise((r) => setTimeout(r, 0));
      while (performance.now() < start + offset) { /* the point within the frame */ }
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      // At each frame's start: once the timer ran and the rows changed, the first task
      // after that frame's rendering is when it was painted.
      const limit = performance.now() + 10000;
      for (;;) {
        await frame();
        if ((window.__searchApplied !== null && shown() !== before) || performance.now() > limit) break;
      }
      if (window.__searchApplied === null || shown() === before) return null;
      const end = await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      });
      return end - window.__searchApplied;
    }, { text: queries[i % queries.length], offset: (period * ((i * 7) % points)) / points });
    if (t !== null) out.push(t);
  }
  return out;
}

export { KEY };
