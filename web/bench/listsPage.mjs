// What the list benchmarks measure inside the page, shared by the browser-mode bench
// (lists.mjs, through Playwright) and the real-app one (lists-app.mjs, through
// WebKitWebDriver): each function runs in the page and is handed its argument as one object.
//
// "Painted" is read one way everywhere (installPaintProbe): a condition on the DOM is checked
// at the start of each frame, before that frame's style, layout and paint, and the time is
// taken in the first task after the first frame in which it holds, i.e. once that frame has
// been painted. An action starts at the start of a frame, so a change it renders at once is
// drawn in that same frame and costs what its work costs; a change the app leaves to a later
// frame is counted to that frame.

export const ROWS = '[data-testid="note-list-rows"] [data-note-path]';

/**
 * Installs `window.__paint`: `afterAction(action, holds)` runs ACTION in an animation-frame
 * callback and resolves with the time from it to the painted frame where HOLDS first holds
 * (checked once the action's microtasks have run, then at each frame's start);
 * `after(since, holds)` waits the same way for a change something else started at SINCE;
 * `afterRendering(done)` calls DONE in the first task after the current frame's rendering.
 */
export function installPaintProbe() {
  // The first task after the current frame's rendering: a user-blocking task where the
  // browser has them, so tasks the app queued meanwhile (a render after paint) are not
  // counted; a message otherwise.
  const afterRendering = (done) => {
    if (globalThis.scheduler?.postTask) {
      void globalThis.scheduler.postTask(done, { priority: 'user-blocking' });
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      done();
    };
    channel.port2.postMessage(null);
  };
  // Resolves once HOLDS has held at a frame's start and that frame has been painted; the
  // first check runs now (in a frame callback, so this frame still paints what it sees).
  const whenPainted = (holds, limit = 600) => new Promise((resolve) => {
    let frames = 0;
    const check = () => {
      if (holds() || frames >= limit) afterRendering(() => resolve(performance.now()));
      else {
        frames += 1;
        requestAnimationFrame(check);
      }
    };
    check();
  });
  window.__paint = {
    afterAction: (action, holds) => new Promise((resolve) => {
      requestAnimationFrame(() => {
        const t0 = performance.now();
        action();
        // The action's own microtasks first: a render it queued as one lands in this frame.
        queueMicrotask(() => {
          void whenPainted(holds).then((end) => resolve(end - t0));
        });
      });
    }),
    after: (since, holds) => whenPainted(holds).then((end) => end - since),
    afterRendering,
    whenPainted,
  };
}

/** Each target clicked in turn, `rounds` times: click → the list's title or first row changed, painted. */
export async function measureSwitches({ rows, rounds, targets }) {
  const out = [];
  for (let round = 0; round < rounds; round += 1) {
    for (const selector of targets) {
      const before = document.querySelector('[data-testid="note-list-title"]')?.textContent;
      const firstBefore = document.querySelector(rows)?.getAttribute('data-note-path') ?? null;
      const changed = () => document.querySelector('[data-testid="note-list-title"]')?.textContent !== before
        || (document.querySelector(rows)?.getAttribute('data-note-path') ?? null) !== firstBefore;
      out.push(await window.__paint.afterAction(() => document.querySelector(selector).click(), changed));
    }
  }
  return out;
}

/** The first shown entry's title patched `count` times as typing in its heading patches it: patch → painted row. */
export async function measurePatches({ rows, count }) {
  const row = document.querySelector(rows);
  const path = row.getAttribute('data-note-path');
  const title = () => document.querySelector(`${rows.split(' ')[0]} [data-note-path="${CSS.escape(path)}"] .note-row__title-text`)?.textContent;
  const start = performance.now();
  const out = [];
  let text = title() ?? 'Note';
  for (let i = 0; i < count; i += 1) {
    text += 'x';
    const typed = text;
    out.push(await window.__paint.afterAction(
      () => window.__veltoTest.patchEntry(path, { title: typed, wordCount: 100 + i, snippet: `typed ${i}` }),
      () => title() === typed,
    ));
  }
  const longest = (window.__longTasks ?? []).filter((task) => task.start >= start).reduce((m, task) => Math.max(m, task.duration), 0);
  return { times: out, longest };
}
