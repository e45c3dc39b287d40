// Command and palette benchmark in Chromium (playwright-core) over the built front-end in
// browser mode with a 9,039-entry vault: quick-open keystroke to painted rows (p95, and the
// scoring alone, median), Ctrl+K to a painted palette, a handle dragged at 120 moves/s
// (width commits per frame, frame time p95), and view-mode and zoom changes to paint.
//
// Frames are timed by the times the browser gives each frame (the animation-frame
// timestamps), counted in whole frames: a frame that is late is seen as two or more. The
// time between two callbacks is not used: it moves with whatever else the thread and the
// machine run, and an idle page measured so reads about 20 ms at p95.
// Usage: node bench/commands.mjs [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { loadModules, pct, reporter, startBench, generatedVaultScript } from './benchPage.mjs';

const ENTRIES = 9039;
const LIMITS = { keystrokeP95: 16, scoringMedian: 4, palette: 50, frameP95: 16.7, paint: 100 };

// The scorer alone, in Node, through Vite's module loader.
const loader = await loadModules('/src/navigation/paletteScoring.ts');
const [scoring] = loader.modules;
const titles = Array.from({ length: ENTRIES }, (_, i) => ({ title: `Note ${i} about project ${i % 97} and meeting ${i % 13}`, aliases: [], isA: 'Note', modifiedAt: i }));
const scoreTimes = [];
const KEYS = ['n', 'no', 'not', 'note', 'note 1', 'note 12', 'note 123', 'proj', 'proje', 'meet', 'meet 1', 'n', 'no', 'not', 'note'];
// The rows each keystroke must show, by the same scorer (the page's entries have the same
// titles in the same order of modification).
const expectedRows = Object.fromEntries(KEYS.map((q) => [q, scoring.quickOpenResults(titles, q).map((e) => e.title)]));
for (const q of ['n', 'no', 'not', 'note', 'note 1', 'proj', 'meet 1', 'zz']) {
  for (let r = 0; r < 5; r += 1) {
    const t0 = performance.now();
    scoring.quickOpenResults(titles, q);
    scoreTimes.push(performance.now() - t0);
  }
}
await loader.close();


const { base, browser, close } = await startBench('commands');
const { report, failed } = reporter();
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.addInitScript(generatedVaultScript(ENTRIES, 'bench', true));
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__veltoTest?.dispatchAppCommand);
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="note-list-rows"] [data-note-path]').length > 0, null, { timeout: 60000 });

  // Each Ctrl+K at the start of a frame, timed to the end of the first frame that shows the
  // palette's rows, as the keystrokes below are. The palette is drawn in a microtask of the
  // key's task: looking for its rows before that microtask, and then timing to the next
  // frame's callback, counted two frames in which the palette was already on screen (an
  // opening painted in its own frame read 33 ms).
  const paletteTimes = await page.evaluate(async () => {
    const out = [];
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const afterThisFrame = () => new Promise((r) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(0);
    });
    for (let i = 0; i < 10; i += 1) {
      await frame();
      const t0 = performance.now();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true, cancelable: true }));
      await Promise.resolve();
      while (!document.querySelector('[data-testid="command-palette-row"]')) await frame();
      await afterThisFrame();
      out.push(performance.now() - t0);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      while (document.querySelector('[data-testid="command-palette"]')) await frame();
    }
    return out;
  });

  await page.keyboard.press('Control+p');
  await page.waitForSelector('[data-testid="quick-open-input"]');
  // Each keystroke at the start of a frame, timed to the end of the first frame that shows
  // its rows (a task queued in that frame runs once the frame's style, layout and paint are
  // done). Timing it to the next frame's callback instead adds the rest of a frame to every
  // keystroke: a keystroke that does nothing reads 17 to 25 ms at p95 so.
  const keyTimes = await page.evaluate(async ({ keys, expected }) => {
    const input = document.querySelector('[data-testid="quick-open-input"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const afterThisFrame = () => new Promise((r) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(0);
    });
    const shown = () => [...document.querySelectorAll('[data-testid="quick-open-row"] .palette__row-label')].map((row) => row.textContent);
    // The list is virtualised: it draws the rows in and around its view, so a keystroke's
    // rows are there once the drawn rows are the first of its rows, at least as many as the
    // view holds (all of them when fewer). The view's rows are counted once, before typing.
    await frame();
    const list = document.querySelector('[data-testid="quick-open-palette"] .palette__list').getBoundingClientRect();
    const inView = [...document.querySelectorAll('[data-testid="quick-open-row"]')].filter((row) => row.getBoundingClientRect().top < list.bottom).length;
    if (inView === 0) throw new Error('quick open shows no rows before typing');
    const showsRows = (want) => {
      const drawn = shown();
      return drawn.length >= Math.min(want.length, inView) && drawn.length <= want.length && drawn.every((title, i) => title === want[i]);
    };
    const out = [];
    for (const text of keys) {
      const t0 = performance.now();
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      const want = expected[text];
      // Rows that never come read as the second the wait is given up after.
      for (let i = 0; i < 60 && !showsRows(want); i += 1) await frame();
      await afterThisFrame();
      out.push(performance.now() - t0);
      await frame();
    }
    return out;
  }, { keys: KEYS, expected: expectedRows });
  await page.keyboard.press('Escape');

  const drag = await page.evaluate(async () => {
    const idle = [];
    await new Promise((done) => {
      const tick = (stamp) => {
        idle.push(stamp);
        if (idle.length < 21) requestAnimationFrame(tick);
        else done();
      };
      requestAnimationFrame(tick);
    });
    // The display's period: its rate in whole hertz from the idle frames' median gap.
    const period = 1000 / Math.round(1000 / idle.slice(1).map((t, i) => t - idle[i]).sort((a, b) => a - b)[10]);
    const handle = document.querySelector('[data-testid="note-list-resize-handle"]');
    const list = document.querySelector('[data-testid="app-note-list"]');
    const box = handle.getBoundingClientRect();
    let commits = 0;
    let lastWidth = list.getBoundingClientRect().width;
    const stamps = [];
    let stop = false;
    const perFrame = [];
    const watch = (stamp) => {
      stamps.push(stamp);
      const w = list.getBoundingClientRect().width;
      perFrame.push(w !== lastWidth ? 1 : 0);
      if (w !== lastWidth) commits += 1;
      lastWidth = w;
      if (!stop) requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
    handle.dispatchEvent(new MouseEvent('mousedown', { button: 0, clientX: box.x + 2, clientY: box.y + 100, bubbles: true }));
    let x = box.x + 2;
    for (let i = 0; i < 120; i += 1) {
      x += (i % 40 < 20 ? 1 : -1);
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: box.y + 100, bubbles: true }));
      await new Promise((r) => setTimeout(r, 1000 / 120));
    }
    window.dispatchEvent(new MouseEvent('mouseup', { clientX: x, clientY: box.y + 100, bubbles: true }));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    stop = true;
    // Whole frames between two frames' timestamps, in the frame period of the idle page.
    const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
    // A gap a tenth of a period longer than one frame is two: the clock's own jitter is less.
    const frames = gaps.map((g) => Math.max(1, Math.ceil(g / period - 0.1)) * period);
    return { frames: frames.slice(1), maxCommitsPerFrame: Math.max(...perFrame), commits };
  });

  const paints = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const press = (init) => document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ctrlKey: true, ...init }));
    const out = { view: [], zoom: [] };
    for (let i = 0; i < 5; i += 1) {
      let t0 = performance.now();
      press({ key: '1' });
      while (document.querySelector('[data-testid="app-note-list"]')) await frame();
      await frame();
      out.view.push(performance.now() - t0);
      t0 = performance.now();
      press({ key: '3' });
      while (!document.querySelector('[data-testid="app-sidebar"]')) await frame();
      await frame();
      out.view.push(performance.now() - t0);
      t0 = performance.now();
      press({ key: '=' });
      await frame();
      await frame();
      out.zoom.push(performance.now() - t0);
      t0 = performance.now();
      press({ key: '0' });
      await frame();
      await frame();
      out.zoom.push(performance.now() - t0);
    }
    return out;
  });

  console.log(`commands benchmark, ${ENTRIES} entries`);
  report('quick open: scoring (median)', pct(scoreTimes, 0.5), LIMITS.scoringMedian);
  report('quick open: keystroke to painted rows (p95)', pct(keyTimes, 0.95), LIMITS.keystrokeP95);
  report('Ctrl+K to painted palette (p95)', pct(paletteTimes, 0.95), LIMITS.palette);
  report('handle drag: width commits per frame (max)', drag.maxCommitsPerFrame, 1, 'commits');
  report('handle drag: frame time (p95)', pct(drag.frames, 0.95), LIMITS.frameP95);
  report('view mode change to paint (p95)', pct(paints.view, 0.95), LIMITS.paint);
  report('zoom change to paint (p95)', pct(paints.zoom, 0.95), LIMITS.paint);
} finally {
  await close();
}
process.exit(failed() ? 1 : 0);
