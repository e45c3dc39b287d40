// What the list benchmarks measure inside the page, shared by the browser-mode bench
// (lists.mjs, through Playwright) and the real-app one (lists-app.mjs, through
// WebKitWebDriver): each function runs in the page and is handed its argument as one object.

export const ROWS = '[data-testid="note-list-rows"] [data-note-path]';

/** Each target clicked in turn, `rounds` times: click → the list's title or first row changed, painted. */
export async function measureSwitches({ rows, rounds, targets }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const out = [];
  for (let round = 0; round < rounds; round += 1) {
    for (const selector of targets) {
      const before = document.querySelector('[data-testid="note-list-title"]')?.textContent;
      const firstBefore = document.querySelector(rows)?.getAttribute('data-note-path') ?? null;
      const t0 = performance.now();
      document.querySelector(selector).click();
      for (let i = 0; i < 600; i += 1) {
        const title = document.querySelector('[data-testid="note-list-title"]')?.textContent;
        const first = document.querySelector(rows)?.getAttribute('data-note-path') ?? null;
        if (title !== before || first !== firstBefore) break;
        await frame();
      }
      await frame();
      out.push(performance.now() - t0);
    }
  }
  return out;
}

/** The first shown entry's title patched `count` times as typing in its heading patches it: patch → painted row. */
export async function measurePatches({ rows, count }) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const row = document.querySelector(rows);
  const path = row.getAttribute('data-note-path');
  const title = () => document.querySelector(`${rows.split(' ')[0]} [data-note-path="${CSS.escape(path)}"] .note-row__title-text`)?.textContent;
  const start = performance.now();
  const out = [];
  let text = title() ?? 'Note';
  for (let i = 0; i < count; i += 1) {
    text += 'x';
    const t0 = performance.now();
    window.__veltoTest.patchEntry(path, { title: text, wordCount: 100 + i, snippet: `typed ${i}` });
    for (let n = 0; n < 600 && title() !== text; n += 1) await frame();
    await frame();
    out.push(performance.now() - t0);
  }
  const longest = (window.__longTasks ?? []).filter((task) => task.start >= start).reduce((m, task) => Math.max(m, task.duration), 0);
  return { times: out, longest };
}
