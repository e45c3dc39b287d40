// Git views benchmark in Chromium (playwright-core) over the built front-end in browser
// mode: the first history page painted after its answer, scrolling 2,000 loaded commits
// (frame p95) and the main-thread work of a new page, a 5,000-line diff painted after its
// answer, and 60 s of idle AutoGit checks on the page clock (DOM mutations: none expected).
//
// Frames are timed by the times the browser gives each frame (the animation-frame
// timestamps), counted in whole frames; a page's work is the main thread's busy time from
// its answer to the end of the frame that draws its rows, seen by a message loop that runs
// whenever the thread is free. Times between two callbacks are not used: an idle page reads
// about 20 ms at p95 so, and a callback-to-callback wait is one frame whatever the work.
// Usage: node bench/git.mjs [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { pct, reporter, startBench } from './benchPage.mjs';

const LIMITS = { firstPage: 50, frameP95: 16.7, pageWork: 16, diff: 100, idleMutations: 0 };

/** 2,000 commits, answered when the page asks; each answer's time is kept. */
function history() {
  const wait = setInterval(() => {
    const h = window.__mockHandlers;
    if (!h) return;
    clearInterval(wait);
    const now = Math.floor(Date.now() / 1000);
    const all = Array.from({ length: 2000 }, (_, i) => ({
      hash: `${i}`.padStart(12, 'c'), shortHash: `${i}`.padStart(7, 'c'), message: `Change ${i} to the project notes`, date: now - i * 1_800,
      files: [{ path: `notes/n${i}.md`, status: 'modified', title: `Note ${i}` }], added: i % 3, modified: 1, deleted: i % 5 === 0 ? 1 : 0,
      githubUrl: i % 2 ? `https://github.com/me/vault/commit/${i}` : undefined,
    }));
    window.__pulseAnswers = [];
    h.get_vault_pulse = ({ limit, skip }) => {
      window.__pulseAnswers.push(performance.now());
      return all.slice(skip, skip + limit);
    };
    const lines = Array.from({ length: 5000 }, (_, i) => (i % 3 === 0 ? `+added line ${i}` : i % 3 === 1 ? `-removed line ${i}` : ` kept line ${i}`));
    h.get_file_diff = () => {
      window.__diffAnswered = performance.now();
      return diffText;
    };
    const diffText = `diff --git a/a.md b/a.md\n--- a/a.md\n+++ b/a.md\n@@ -1,5000 +1,5000 @@\n${lines.join('\n')}\n`;
  }, 0);
}

const p95 = (list) => pct(list, 0.95);
const { base, browser, close } = await startBench('git');
const { report, failed } = reporter();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.addInitScript({ content: `(${history})();` });
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__veltoTest?.dispatchBrowserMenuCommand);

  // First page: from its answer to the first frame that shows a commit row, five openings.
  const openHistory = async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('velto:dispatch-command', { detail: 'view-command-palette' })));
    await page.fill('[role="dialog"] input', 'Go to History');
    await page.keyboard.press('Enter');
  };
  const runs = [];
  for (let r = 0; r < 5; r += 1) {
    await page.evaluate(() => {
      window.__rowSeen = null;
      const loop = () => {
        if (document.querySelector('[data-testid="history-commit"]')) window.__rowSeen = performance.now();
        else requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
    });
    const before = await page.evaluate(() => window.__pulseAnswers.length);
    await openHistory();
    await page.waitForFunction(() => window.__rowSeen !== null);
    runs.push(await page.evaluate((n) => window.__rowSeen - window.__pulseAnswers[n], before));
    if (r < 4) {
      await page.evaluate(() => window.dispatchEvent(new CustomEvent('velto:dispatch-command', { detail: 'go-all-notes' })));
      await page.waitForSelector('[data-testid="history-panel"]', { state: 'detached' });
    }
  }
  report('first history page painted after its answer (median)', [...runs].sort((a, b) => a - b)[2], LIMITS.firstPage);

  // Loading the rest: page after page, the main thread's busy time of each page's work.
  const paging = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const afterThisFrame = () => new Promise((r) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(0);
    });
    // Busy stretches: a turn of the message loop that comes more than 1 ms after the one
    // before waited on a task (or a frame) that held the thread.
    const busy = [];
    let looping = true;
    let last = performance.now();
    const loop = new MessageChannel();
    loop.port1.onmessage = () => {
      const now = performance.now();
      if (now - last > 1) busy.push([last, now]);
      last = now;
      if (looping) loop.port2.postMessage(0);
    };
    loop.port2.postMessage(0);
    const busyBetween = (from, to) => busy.reduce((sum, [a, b]) => sum + Math.max(0, Math.min(b, to) - Math.max(a, from)), 0);

    const s = document.querySelector('[data-testid="history-scroll"]');
    const rowsHeight = () => s.firstElementChild?.style.height ?? '';
    const work = [];
    let guard = 0;
    while (window.__pulseAnswers.length < 100 && guard < 5000) {
      const before = window.__pulseAnswers.length;
      const height = rowsHeight();
      s.scrollTop = s.scrollHeight;
      // Until the page asked for is answered and drawn (scrolled to the end again while no
      // request is under way: a scroll may land before the marker is seen).
      while ((window.__pulseAnswers.length === before || rowsHeight() === height) && guard < 5000) {
        guard += 1;
        await frame();
        if (window.__pulseAnswers.length === before && s.scrollTop + s.clientHeight < s.scrollHeight - 1) s.scrollTop = s.scrollHeight;
      }
      await afterThisFrame();
      if (window.__pulseAnswers.length > before) work.push(busyBetween(window.__pulseAnswers[before], performance.now()));
    }
    looping = false;
    // Scrolling the whole list: whole frames between frame timestamps.
    const idle = [];
    for (let i = 0; i < 21; i += 1) idle.push(await frame());
    // The display's period: its rate in whole hertz from the idle frames' median gap.
    const period = 1000 / Math.round(1000 / idle.slice(1).map((t, i) => t - idle[i]).sort((a, b) => a - b)[10]);
    const stamps = [];
    for (let y = 0; y < s.scrollHeight; y += 240) {
      s.scrollTop = y;
      stamps.push(await frame());
    }
    // A gap a tenth of a period longer than one frame is two: the clock's own jitter is less.
    const frames = stamps.slice(1).map((t, i) => Math.max(1, Math.ceil((t - stamps[i]) / period - 0.1)) * period);
    return { work, frames, requests: window.__pulseAnswers.length };
  });
  console.log(`     ${paging.requests} pages loaded`);
  report('2,000 commits: scroll frame p95', p95(paging.frames.slice(1)), LIMITS.frameP95);
  report('a new page: work p95', p95(paging.work), LIMITS.pageWork);

  // A 5,000-line working diff painted.
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('velto:dispatch-command', { detail: 'go-all-notes' })));
  await page.waitForSelector('[data-testid="note-list-rows"] [role="option"]');
  await page.click('[data-testid="note-list-rows"] [role="option"]');
  await page.waitForSelector('[data-testid="breadcrumb-filename"]');
  const diffTimes = [];
  for (let r = 0; r < 5; r += 1) {
    diffTimes.push(await page.evaluate(async () => {
      const frame = () => new Promise((res) => requestAnimationFrame(() => res()));
      // From the backend's answer (browser mode answers 100 ms after the call) to the frame
      // after the first drawn line, as the history page is timed.
      window.__diffAnswered = null;
      window.dispatchEvent(new CustomEvent('velto:dispatch-command', { detail: 'edit-toggle-diff' }));
      while (!document.querySelector('[data-testid="diff-view"] .diff-view__line')) await frame();
      await frame();
      const took = performance.now() - window.__diffAnswered;
      window.dispatchEvent(new CustomEvent('velto:dispatch-command', { detail: 'edit-toggle-diff' }));
      while (document.querySelector('[data-testid="diff-view"]')) await frame();
      return took;
    }));
  }
  report('5,000-line diff painted after its answer (median)', [...diffTimes].sort((a, b) => a - b)[2], LIMITS.diff);
  await page.close();

  // 60 s of idle AutoGit checks: the page's clock runs, nothing in the DOM changes.
  const idle = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await idle.clock.install();
  await idle.addInitScript(() => {
    localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ autogit_enabled: true }));
  });
  await idle.goto(base);
  await idle.clock.runFor(5_000);
  await idle.waitForFunction(() => window.__veltoFrontendReady === true);
  await idle.clock.runFor(5_000);
  await idle.evaluate(() => {
    window.__mutations = 0;
    // The sync item's "Synced just now" / "Synced 1m ago" follows the clock by design: its
    // minute turning over within the window is no render of the checks.
    const clockLabel = (node) => !!(node.nodeType === 1 ? node : node.parentElement)?.closest('[data-testid="status-sync"]');
    new MutationObserver((list) => {
      window.__mutations += list.filter((m) => !clockLabel(m.target)).length;
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  await idle.clock.runFor(60_000);
  report('60 s of idle AutoGit checks: DOM mutations', await idle.evaluate(() => window.__mutations), LIMITS.idleMutations, '');
} finally {
  await close();
}
process.exit(failed() ? 1 : 0);
