// Front-end editor benchmark in Chromium (playwright-core), against references measured in
// the same run. Conversion: note text → editor blocks → note text, at most 4× a
// remark-parse + remark-gfm + remark-stringify trip of the same bodies. Editor: the built
// front-end in browser mode (--dist, default build/web-dist; skipped when absent) with a
// 1 MiB, 5,000-block note and a 200-block note: shown cold, shown again on return, key to
// next frame (p95), and the work after a pause until the write call.
// Usage: node bench/web/editor.mjs [--rounds N] [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { arg, launchChromium, pct, productionLibraries, reporter, startBench, startVite, webDir } from '../../web/bench/benchPage.mjs';

const rounds = Number(arg('rounds', '5'));
const CONVERSION_LIMIT = 4;

const server = await startVite({
  ...productionLibraries,
  // Dependencies found from the benchmark's page module and bundled once before it loads.
  optimizeDeps: { entries: ['bench/editorConversion.ts'] },
});
const { base } = server;

const browser = await launchChromium(['--no-first-run']);
let failed = false;
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.goto(`${base}/bench/notes.ts`);
  const figures = await page.evaluate(async (n) => {
    const bench = await import('/bench/editorConversion.ts');
    return bench.runConversionBench(n);
  }, rounds);
  console.log('conversion (fastest of %d alternating rounds):', rounds);
  for (const f of figures) {
    const ok = f.ratio <= CONVERSION_LIMIT;
    failed ||= !ok;
    console.log(
      `  ${f.set.padEnd(14)} ${String(f.notes).padStart(3)} notes ${(f.bytes / 1024).toFixed(0).padStart(5)} KiB  ours ${f.oursMs.toFixed(1).padStart(8)} ms  remark ${f.remarkMs.toFixed(1).padStart(8)} ms  (component alone ${f.componentMs.toFixed(1)} ms)  ratio ${f.ratio.toFixed(2)} (limit ${CONVERSION_LIMIT}) ${ok ? 'ok' : 'OVER'}`,
    );
  }
  const dist = resolve(arg('dist', join(webDir, '..', 'build', 'web-dist')));
  if (existsSync(join(dist, 'index.html'))) failed = (await editorBench()) || failed;
  else console.log(`editor: no built front-end at ${dist}; skipped`);
} finally {
  await browser.close();
  await server.close();
}

/** A note of about `blocks` blocks: headings, paragraphs with marks and links, lists. */
function bigNote(blocks) {
  const parts = ['---\ntype: Note\n---\n# Big note\n'];
  for (let i = 0; i < blocks; i += 1) {
    if (i % 25 === 0) parts.push(`## Section ${i / 25}`);
    else if (i % 5 === 0) parts.push(`- item ${i} with **bold** and [[note-${i % 40}]]`);
    else parts.push(`Paragraph ${i}: ${'lorem ipsum dolor sit amet, consectetur adipiscing elit '.repeat(3)}*end* \`${i}\`.`);
  }
  return `${parts.join('\n\n')}\n`;
}

async function editorBench() {
  // The built front-end as the other browser benchmarks serve it (the page's style nonce filled in).
  const bench = await startBench('editor');
  const WAIT = { timeout: 120_000 };
  let over = false;
  try {
    const big = bigNote(4999);
    const small = bigNote(199);
    const page = await bench.browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on('pageerror', (e) => console.error('[page]', e.message));
    await page.goto(bench.base);
    await page.waitForFunction(() => window.__veltoFrontendReady === true, null, WAIT);
    // The window opens on the Inbox; the notes are taken from All Notes.
    await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
    await page.waitForFunction(() => document.querySelectorAll('[data-note-path]').length > 2, null, WAIT);
    const [bigPath, smallPath, otherPath] = await page.evaluate(() => [...document.querySelectorAll('[data-note-path]')].slice(0, 3).map((li) => li.getAttribute('data-note-path')));
    await page.evaluate(([bp, bt, sp, st]) => {
      const get = window.__mockHandlers.get_note_content;
      window.__mockHandlers.get_note_content = (args) => (args.path === bp ? bt : args.path === sp ? st : get(args));
      window.__writes = [];
      const save = window.__mockHandlers.save_note_content;
      window.__mockHandlers.save_note_content = (args) => { window.__writes.push(performance.now()); return save(args); };
    }, [bigPath, big, smallPath, small]);

    // Shown: the editor announced the swap to that note and its text holds the marker.
    const show = (path, marker) => page.evaluate(async ([p, m]) => {
      let swapped = false;
      const onSwap = (e) => { if (e.detail?.path === p) swapped = true; };
      window.addEventListener('velto:editor-tab-swapped', onSwap);
      const start = performance.now();
      const row = document.querySelector(`[data-note-path="${p}"]`);
      (row.querySelector('button') ?? row).click();
      await new Promise((resolve) => {
        // Bounded: a show that never ends is reported as over its limit, not waited for.
        const check = () => (performance.now() - start > 60_000 || (swapped && document.querySelector('.bn-editor')?.textContent.includes(m)) ? resolve() : requestAnimationFrame(check));
        check();
      });
      window.removeEventListener('velto:editor-tab-swapped', onSwap);
      await new Promise((r) => requestAnimationFrame(() => r()));
      return performance.now() - start;
    }, [path, marker]);

    // Typed into the first paragraph: on screen, so the click lands without scrolling.
    const keyFrames = async () => {
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Paragraph 1:' }).first().click();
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
      const writes = await page.evaluate(() => window.__writes.length);
      for (let i = 0; i < 40; i += 1) await page.keyboard.type('x');
      await page.waitForFunction((n) => window.__writes.length > n, writes, { timeout: 60_000 });
      const { times, writeAt, lastKey } = await page.evaluate(() => ({ times: window.__keyFrames, writeAt: window.__writes[window.__writes.length - 1], lastKey: window.__lastKeyAt }));
      // The editor's 150 ms and the pipeline's 1,500 ms are waits, not work.
      return { p95: pct(times, 0.95) ?? 0, afterPause: Math.max(0, writeAt - lastKey - 1500 - 150) };
    };

    console.log(`editor (${(big.length / 1024).toFixed(0)} KiB note), load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}:`);
    const r = reporter();
    const cold = await show(bigPath, 'Paragraph 4998');
    r.report('1 MiB note shown cold', cold, 1500);
    await show(otherPath, '');
    r.report('shown again on return', await show(bigPath, 'Paragraph 4998'), 0.3 * cold);
    const large = await keyFrames();
    await show(smallPath, 'Paragraph 198');
    const smallKeys = await keyFrames();
    r.report('key to next frame p95, 200 blocks', smallKeys.p95, 16);
    r.report('key to next frame p95, 5,000 blocks', large.p95, 33);
    r.report('work after the pause, 200 blocks', smallKeys.afterPause, 10);
    r.report('work after the pause, 5,000 blocks', large.afterPause, 400);
    over = r.failed();
  } finally {
    await bench.close();
  }
  return over;
}
process.exit(failed ? 1 : 0);
