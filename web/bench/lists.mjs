// Note list and sidebar benchmark in Chromium (playwright-core) over the built front-end in
// browser mode: the 9,039-entry fixture with ten saved views (one of them a regular
// expression), then 50,000 generated entries. Figures: a sidebar selection to painted rows,
// a search applied (the 180 ms pause over, its last key anywhere in a frame) to painted rows, one entry patched as typing
// patches it to the painted list and sidebar counts (with the long tasks seen meanwhile),
// and scrolling All Notes (frame time, rows mounted). Medians and p95; not a test.
// Usage: node bench/lists.mjs [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { pct, reporter, startBench } from './benchPage.mjs';
import { ROWS, installPaintProbe, measurePatches, measureSwitches } from './listsPage.mjs';

const GENERATED = 50000;
const LIMITS = {
  fixture: { switch: 50, search: 16, patch: 16, longTask: 50, frameP95: 16.7, rows: 60 },
  generated: { switch: 150, patch: 40 },
};

/** Page set-up before the app starts: ten views, the search pause's timer, long tasks. */
function prepare(generated) {
  const views = Array.from({ length: 10 }, (_, i) => ({
    filename: `bench-${i}.yml`,
    definition: {
      name: `Bench view ${i}`, icon: null, color: null, sort: null, order: i,
      filters: i === 9
        ? { all: [{ field: 'title', op: 'contains', value: '^(Quick|Weekly) .* [0-9]+$', regex: true }] }
        : { any: [{ field: 'type', op: 'equals', value: ['Project', 'Person', 'Event', 'Topic', 'Procedure'][i % 5] }, { field: 'title', op: 'contains', value: String(i) }] },
    },
  }));
  const install = setInterval(() => {
    const h = window.__mockHandlers;
    if (!h) return;
    clearInterval(install);
    h.list_views = () => JSON.parse(JSON.stringify(views));
    if (generated > 0) {
      const vault = '/Users/mock/demo-vault-v2';
      const types = ['Note', 'Project', 'Person', 'Event', 'Topic'];
      const entries = Array.from({ length: generated }, (_, i) => ({
        path: `${vault}/gen/note-${i}.md`, filename: `note-${i}.md`, title: `${['Quick', 'Weekly', 'Daily'][i % 3]} note ${i}`,
        isA: types[i % 5], aliases: [], status: i % 7 === 0 ? 'Active' : null, modifiedAt: 1_700_000_000 + i, createdAt: 1_700_000_000 + i,
        fileKind: 'markdown', wordCount: 10 + (i % 50), outgoingLinks: [], snippet: `Snippet of note ${i}`, properties: {},
      }));
      h.list_vault = () => entries;
      h.reload_vault = () => entries;
    }
  }, 0);
  // The list applies a search 180 ms after the last key: note when that timer runs.
  const setTimer = window.setTimeout;
  window.setTimeout = (fn, delay, ...rest) => setTimer((...a) => {
    if (delay === 180) window.__searchApplied = performance.now();
    return typeof fn === 'function' ? fn(...a) : undefined;
  }, delay, ...rest);
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}


async function openPage(browser, base, generated) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript({ content: `(${prepare})(${generated});` });
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__veltoTest?.patchEntry, null, { timeout: 120000 });
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction((rows) => document.querySelectorAll(rows).length > 0, ROWS, { timeout: 120000 });
  await page.waitForSelector('[data-view-file="bench-9.yml"]', { timeout: 60000 });
  await page.evaluate(installPaintProbe);
  return page;
}

const SWITCH_TARGETS = [
  '[data-testid="sidebar-inbox"]', '[data-section-type="Project"]', '[data-view-file="bench-9.yml"]',
  '[data-section-type="Person"]', '[data-view-file="bench-2.yml"]', '[data-testid="sidebar-all-notes"]',
];

/** Sidebar click → the list's title and rows for it, painted. */
const switchTimes = (page, rounds) => page.evaluate(measureSwitches, { rows: ROWS, rounds, targets: SWITCH_TARGETS });

// A person's last key lands anywhere within a frame, so the pause's timer runs anywhere
// within one. Each search's last key is typed at its own point of the frame (spread evenly
// over it, searches × rounds points): typed just after each painted frame, the timer ran at
// one fixed point (the 180 ms pause is 10.8 frames), and every search waited nearly a whole
// frame for the next one whatever its work.
async function searchTimes(page, rounds = 3) {
  await page.click('[data-testid="sidebar-all-notes"]');
  await page.click('[data-testid="note-list-search-toggle"]');
  await page.waitForSelector('[data-testid="note-list-search"]');
  return page.evaluate(async ({ rows, rounds }) => {
    const input = document.querySelector('[data-testid="note-list-search"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const shown = () => [...document.querySelectorAll(rows)].map((r) => r.getAttribute('data-note-path')).join('|');
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    // The frame's period, from a few frames' starts.
    const starts = [];
    for (let i = 0; i < 9; i += 1) starts.push(await frame());
    const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
    const period = gaps[gaps.length >> 1];
    const texts = ['q', 'qu', 'quick', 'quick 1', 'weekly', 'plan', 'zzz', 'e', 'meeting', ''];
    const points = texts.length * rounds;
    const out = [];
    for (let i = 0; i < points; i += 1) {
      const text = texts[i % texts.length];
      const before = shown();
      window.__searchApplied = null;
      // The key at its point of the frame: in a task after the frame's rendering, held back
      // until the point (a point the rendering already passed is taken as it ends).
      const start = await frame();
      const at = start + (period * ((i * 7) % points)) / points;
      await new Promise((r) => setTimeout(r, 0));
      while (performance.now() < at) { /* the point within the frame */ }
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      // From the 180 ms timer's run to the painted frame with the new rows.
      const end = await window.__paint.whenPainted(() => window.__searchApplied !== null && shown() !== before);
      if (window.__searchApplied !== null && shown() !== before) out.push(end - window.__searchApplied);
    }
    return out;
  }, { rows: ROWS, rounds });
}

/** A shown entry's title patched as a keystroke in its heading patches it. */
const patchTimes = (page, count) => page.evaluate(measurePatches, { rows: ROWS, count });

// Frame time while scrolling, as the screen shows it: a frame is shown at the first vsync
// after the page has painted it (its callbacks' start time is its vsync; the first task
// after its rendering is when its paint was done), and its time is the gap to the frame
// shown before it. A frame painted in time shows one period after the last; a frame whose
// work overran shows a period later, and one that never reaches the screen adds its time to
// the next. When a frame's callbacks happen to run within it is not part of its time.
function scrollFrames(page) {
  return page.evaluate(async (rows) => {
    const list = document.querySelector('[data-testid="note-list-rows"]');
    const scroller = list.scrollHeight > list.clientHeight ? list : list.parentElement;
    const frames = [];
    let mounted = 0;
    for (let i = 0; i < 242; i += 1) {
      scroller.scrollTop += 120;
      const frame = { start: await new Promise((r) => requestAnimationFrame(r)), painted: null };
      window.__paint.afterRendering(() => {
        frame.painted = performance.now();
      });
      frames.push(frame);
      mounted = Math.max(mounted, document.querySelectorAll(rows).length);
    }
    while (frames.some((f) => f.painted === null)) await new Promise((r) => setTimeout(r, 20));
    const gaps = frames.slice(1).map((f, i) => f.start - frames[i].start).sort((a, b) => a - b);
    const period = gaps[gaps.length >> 1];
    const shown = frames.map((f) => f.start + period * Math.max(1, Math.ceil((f.painted - f.start) / period - 1e-6)));
    const times = shown.slice(3).map((at, i) => at - shown[i + 2]);
    return { frames: times, late: times.filter((t) => t > period * 1.5).length, period, mounted, scrolled: scroller.scrollTop };
  }, ROWS);
}

const bench = await startBench('lists', { isolated: true });
const { report, failed } = reporter();
try {
  const page = await openPage(bench.browser, bench.base, 0);
  const entries = await page.evaluate(() => document.querySelector('[data-testid="sidebar-all-notes"]')?.textContent ?? '');
  const switches = await switchTimes(page, 4);
  const scroll = await scrollFrames(page);
  const patches = await patchTimes(page, 30);
  const searches = await searchTimes(page);
  await page.close();

  console.log(`lists benchmark: the fixture (All Notes ${entries.replace(/\D+/g, ' ').trim()}) with ten views`);
  report('selection switch to painted rows (median)', pct(switches, 0.5), LIMITS.fixture.switch);
  console.log(`     selection switch p95: ${pct(switches, 0.95).toFixed(2)} ms`);
  report('search applied to painted rows (median)', pct(searches, 0.5), LIMITS.fixture.search);
  console.log(`     search p95: ${pct(searches, 0.95).toFixed(2)} ms over ${searches.length} searches`);
  report('entry patch to painted list and counts (median)', pct(patches.times, 0.5), LIMITS.fixture.patch);
  console.log(`     entry patch p95: ${pct(patches.times, 0.95).toFixed(2)} ms`);
  report('longest task while patching', patches.longest, LIMITS.fixture.longTask);
  report('scrolling All Notes: frame time (p95)', pct(scroll.frames, 0.95), LIMITS.fixture.frameP95);
  console.log(`     frames shown late: ${scroll.late} of ${scroll.frames.length} (vsync period ${scroll.period.toFixed(2)} ms)`);
  report('scrolling All Notes: rows mounted (max)', scroll.mounted, LIMITS.fixture.rows - 1, 'rows');

  const big = await openPage(bench.browser, bench.base, GENERATED);
  const bigSwitches = await switchTimes(big, 3);
  const bigPatches = await patchTimes(big, 20);
  await big.close();
  console.log(`lists benchmark: ${GENERATED} generated entries`);
  report('selection switch to painted rows (median)', pct(bigSwitches, 0.5), LIMITS.generated.switch);
  console.log(`     selection switch p95: ${pct(bigSwitches, 0.95).toFixed(2)} ms`);
  report('entry patch to painted list and counts (median)', pct(bigPatches.times, 0.5), LIMITS.generated.patch);
  console.log(`     entry patch p95: ${pct(bigPatches.times, 0.95).toFixed(2)} ms; longest task ${bigPatches.longest.toFixed(0)} ms`);
} finally {
  await bench.close();
}
process.exit(failed() ? 1 : 0);
