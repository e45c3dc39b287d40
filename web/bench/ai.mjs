// AI workspace benchmark in Chromium (playwright-core) over the built front-end in browser
// mode: a stored 2,000-message chat opened, 200 stored chats opened, 5,000 thinking and tool
// events streamed at 200 a second (fold time per event, long tasks), "[[" suggestions over
// the 9,039-entry fixture per keystroke (the main thread's work for a key, from a trace), and
// typing in a note while the main window publishes its context (the "velto:ai-" keys' size,
// the publisher's share of the main thread). One run; figures against the targets, not a test.
// Usage: node bench/ai.mjs [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { pct, reporter, startBench } from './benchPage.mjs';

const LIMITS = { bigChat: 400, chats: 800, foldMedian: 0.5, longTask: 50, keystroke: 16, storage: 2 * 1024 * 1024, publishShare: 0.1 };

/** Stored chats before the page starts: `chats` chats of `messages` messages each. */
function seed({ chats, messages }) {
  const settingsKey = 'velto:browser-backend-settings';
  const settings = JSON.parse(localStorage.getItem(settingsKey) ?? '{}');
  const list = Array.from({ length: chats }, (_, i) => ({ id: `bench-${i}`, title: `Bench chat ${i}`, archived: false, target_id: null }));
  localStorage.setItem(settingsKey, JSON.stringify({ ...settings, ai_workspace_conversations: list, ai_features_enabled: true }));
  const sessions = {};
  for (const chat of list) {
    sessions[chat.id] = {
      status: 'done',
      messages: Array.from({ length: messages }, (_, m) => ({
        id: `${chat.id}-m${m}`, userMessage: `Question ${m} about the project plan and its open points?`,
        reasoning: 'Looking at the notes first.', reasoningDone: true,
        actions: m % 5 === 0 ? [{ tool: 'Read', toolId: `t${m}`, label: 'Read', status: 'done', input: '{"file_path":"a.md"}', output: 'line one\nline two' }] : [],
        response: `Answer ${m}: the plan has **three** open points, see [[Website Redesign]] and the list below.\n\n- one\n- two\n- three`,
      })),
    };
  }
  localStorage.setItem('velto:ai-workspace-sessions:v1', JSON.stringify(sessions));
}

/** Long tasks, and the work the context publisher does (its timer callbacks that write or broadcast it). */
function observe() {
  window.__longTasks = [];
  const keep = (entries) => {
    for (const entry of entries) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  };
  const longTasks = new PerformanceObserver((list) => keep(list.getEntries()));
  longTasks.observe({ type: 'longtask', buffered: true });
  // Entries reach the callback in a later task: the task that paints the answer would be
  // missed by a reading taken right after it, so a reading first takes what is queued.
  window.__takeLongTasks = () => keep(longTasks.takeRecords());
  window.__publish = { ms: 0, runs: 0 };
  let publishing = false;
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'velto:ai-workspace-window-context:v1') publishing = true;
    return setItem.call(this, key, value);
  };
  const post = BroadcastChannel.prototype.postMessage;
  BroadcastChannel.prototype.postMessage = function (message) {
    if (message && message.type === 'ai-workspace-window-context-updated') publishing = true;
    return post.call(this, message);
  };
  const setTimer = window.setTimeout;
  window.__foldMarks = [];
  window.setTimeout = (fn, delay, ...rest) => {
    if (delay === 5) window.__foldMarks.push({ end: performance.now() });
    return setTimer((...a) => {
      const t0 = performance.now();
      publishing = false;
      const result = typeof fn === 'function' ? fn(...a) : undefined;
      if (publishing) {
        window.__publish.ms += performance.now() - t0;
        window.__publish.runs += 1;
      }
      return result;
    }, delay, ...rest);
  };
}

/**
 * The main thread's work for each key typed while the trace ran: every task from the one that
 * dispatched the keydown to the end of the first frame drawn after the keyup (the frame that
 * paints what the key changed). The wait for that frame is idle time and not counted: a key
 * typed into an empty page already spends a frame or two before its paint (about 30 ms from
 * the protocol call to the second frame), which says nothing about the suggestions.
 */
function keystrokeWork(events) {
  const threads = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  let thread = null;
  let keys = [];
  for (const t of threads) {
    const found = events.filter((e) => e.pid === t.pid && e.tid === t.tid && e.name === 'EventDispatch' && ['keydown', 'keyup'].includes(e.args?.data?.type));
    if (found.length > keys.length) [thread, keys] = [t, found];
  }
  if (!thread) return [];
  const mine = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid);
  const tasks = [];
  for (const task of mine.filter((e) => e.ph === 'X' && e.name === 'ThreadControllerImpl::RunTask').sort((a, b) => a.ts - b.ts)) {
    const last = tasks.at(-1);
    if (!last || task.ts >= last.ts + last.dur) tasks.push(task);
  }
  const taskAt = (ts) => tasks.find((t) => t.ts <= ts && ts <= t.ts + t.dur);
  const renders = mine.filter((e) => e.name === 'AnimationFrame::Render' && e.ph === 'b').map((e) => e.ts).sort((a, b) => a - b);
  keys.sort((a, b) => a.ts - b.ts);
  const work = [];
  keys.forEach((down, i) => {
    if (down.args.data.type !== 'keydown') return;
    const up = keys.slice(i + 1).find((k) => k.args.data.type === 'keyup');
    const upEnd = up && (taskAt(up.ts) ?? up);
    const render = upEnd && renders.find((ts) => ts > upEnd.ts + upEnd.dur);
    const frame = render !== undefined && taskAt(render);
    if (!frame) return;
    const start = taskAt(down.ts)?.ts ?? down.ts;
    const end = frame.ts + frame.dur;
    let busy = 0;
    for (const t of tasks) busy += Math.max(0, Math.min(t.ts + t.dur, end) - Math.max(t.ts, start));
    work.push(busy / 1000);
  });
  return work;
}

async function openPage(browser, base, seedWith) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  if (seedWith) await page.addInitScript({ content: `(${seed})(${JSON.stringify(seedWith)});` });
  await page.addInitScript({ content: `(${observe})();` });
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true, null, { timeout: 120000 });
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="note-list-rows"] [data-note-path]').length > 0, null, { timeout: 120000 });
  await page.waitForSelector('[data-testid="ai-workspace-floating-button"]');
  return page;
}

/** Floating button → the active chat's messages painted. */
function openTime(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const t0 = performance.now();
    document.querySelector('[data-testid="ai-workspace-floating-button"]').click();
    for (let i = 0; i < 2000 && !document.querySelector('[data-testid="ai-workspace-chat"]:not([hidden]) [data-testid="ai-message"]'); i += 1) await frame();
    await frame();
    return performance.now() - t0;
  });
}

const INPUT = '[data-testid="ai-workspace-chat"]:not([hidden]) [data-testid="agent-input"]';

const bench = await startBench('ai');
const { report, failed } = reporter();
try {
  const big = await openPage(bench.browser, bench.base, { chats: 1, messages: 2000 });
  const bigOpen = await openTime(big);
  const mounted = await big.$$eval('[data-testid="ai-message"]', (rows) => rows.length);
  await big.close();

  const many = await openPage(bench.browser, bench.base, { chats: 200, messages: 10 });
  const manyOpen = await openTime(many);
  await many.close();

  const page = await openPage(bench.browser, bench.base, null);
  await page.click('[data-testid="ai-workspace-floating-button"]');
  await page.waitForSelector(INPUT);

  // "[[" and a title typed one key at a time: the work from each key to its painted
  // suggestions, read from a trace of the page's main thread.
  await page.click(INPUT);
  await page.keyboard.type('[[');
  await page.waitForSelector('[data-testid="ai-wikilink-suggestions"]');
  const wallTimes = [];
  await bench.browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline'] });
  for (const key of 'website red') {
    const t0 = await page.evaluate(() => performance.now());
    await page.keyboard.type(key);
    wallTimes.push(await page.evaluate(async (t0) => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return performance.now() - t0;
    }, t0));
  }
  const keyTimes = keystrokeWork(JSON.parse((await bench.browser.stopTracing()).toString('utf8')).traceEvents);
  if (keyTimes.length !== 'website red'.length) console.log(`     note: the trace shows ${keyTimes.length} of ${'website red'.length} keys`);
  if (keyTimes.length === 0) keyTimes.push(Number.NaN); // reported as a failure, not as no work
  const suggested = await page.$eval('[data-testid="ai-wikilink-suggestions"]', (list) => list.textContent);
  if (!suggested.includes('Website Redesign')) console.log(`     note: the suggestions show ${suggested.slice(0, 80)}`);
  await page.keyboard.press('Escape');
  if (!(await page.$(INPUT))) {
    await page.click('[data-testid="ai-workspace-floating-button"]');
    await page.waitForSelector(INPUT);
  }
  await page.click(INPUT);
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');

  // 5,000 events, one every 5 ms, folded into the chat.
  await page.evaluate(() => {
    const steps = [];
    for (let i = 0; i < 5000; i += 1) {
      const tool = i % 10 === 3;
      const step = tool
        ? (i % 20 === 3 ? { kind: 'ToolStart', tool_name: 'Read', tool_id: `t${i}`, input: '{"file_path":"a.md"}' } : { kind: 'ToolDone', tool_id: `t${i - 10}`, output: 'ok' })
        : { kind: 'ThinkingDelta', text: `thought ${i} ` };
      // When the stream first reads an event, its fold starts; it ends when the next pause is asked for.
      const kind = step.kind;
      let read = false;
      Object.defineProperty(step, 'kind', { get() { if (!read) { read = true; window.__foldMarks.push({ start: performance.now() }); } return kind; }, enumerable: true });
      step.delayMs = 5;
      steps.push(step);
    }
    steps.push({ kind: 'TextDelta', text: 'Done thinking.' }, { kind: 'Done' });
    window.__foldMarks = [];
    window.__streamStart = performance.now();
    window.__mockAiStream = steps;
  });
  await page.click(INPUT);
  await page.keyboard.type('Think hard');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="ai-answer"]')].some((a) => a.textContent.includes('Done thinking.')), null, { timeout: 300000 });
  const stream = await page.evaluate(() => {
    window.__takeLongTasks();
    const folds = [];
    let start = null;
    for (const mark of window.__foldMarks) {
      if ('start' in mark) start = mark.start;
      else if (start !== null) {
        folds.push(mark.end - start);
        start = null;
      }
    }
    const longest = window.__longTasks.filter((t) => t.start >= window.__streamStart).reduce((m, t) => Math.max(m, t.duration), 0);
    return { folds, longest, seconds: (performance.now() - window.__streamStart) / 1000 };
  });

  // Typing in a note for ten seconds while the context is published.
  await page.click('[data-testid="ai-workspace-close"]');
  const first = await page.$eval('[data-testid="note-list-rows"] [data-note-path]', (row) => row.getAttribute('data-note-path'));
  await page.click(`[data-testid="note-list-rows"] [data-note-path="${first}"]`);
  await page.waitForSelector('.bn-editor .bn-inline-content');
  await page.locator('.bn-editor .bn-inline-content').first().click();
  await page.keyboard.press('End');
  const typing = await page.evaluate(() => ({ t0: performance.now(), publish: { ...window.__publish } }));
  for (let i = 0; i < 100; i += 1) await page.keyboard.type(i % 10 === 9 ? ' ' : 'w', { delay: 100 });
  const after = await page.evaluate(({ t0, publish }) => {
    const wall = performance.now() - t0;
    let bytes = 0;
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      if (key.startsWith('velto:ai-')) bytes += (key.length + (localStorage.getItem(key) ?? '').length) * 2;
    }
    return { share: (window.__publish.ms - publish.ms) / wall, runs: window.__publish.runs - publish.runs, bytes };
  }, typing);
  await page.close();

  console.log('ai benchmark');
  report('a 2,000-message chat opened to painted rows', bigOpen, LIMITS.bigChat);
  console.log(`     rows mounted: ${mounted} of 2000`);
  report('200 stored chats opened to painted rows', manyOpen, LIMITS.chats);
  report(`fold per streamed event (median of ${stream.folds.length})`, pct(stream.folds, 0.5), LIMITS.foldMedian);
  console.log(`     fold p95: ${pct(stream.folds, 0.95).toFixed(3)} ms; 5,000 events took ${stream.seconds.toFixed(1)} s`);
  report('longest task while streaming', stream.longest, LIMITS.longTask);
  report('"[[" suggestions per keystroke (median)', pct(keyTimes, 0.5), LIMITS.keystroke);
  console.log(`     "[[" keystroke p95: ${pct(keyTimes, 0.95).toFixed(2)} ms; key to the second frame after it, wall clock (protocol round trips and frame waits included): median ${pct(wallTimes, 0.5).toFixed(1)} ms`);
  report('"velto:ai-" keys after typing', after.bytes / (1024 * 1024), LIMITS.storage / (1024 * 1024), 'MiB');
  report('context publishing share of the main thread while typing', after.share * 100, LIMITS.publishShare * 100, '%');
  console.log(`     publishes while typing: ${after.runs}`);
} finally {
  await bench.close();
}
process.exit(failed() ? 1 : 0);
