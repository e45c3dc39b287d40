// Front-end editor benchmark in Chromium (playwright-core), against references measured in
// the same run. Conversion: note text → editor blocks → note text, at most 4× a
// remark-parse + remark-gfm + remark-stringify trip of the same bodies. Save: one word
// changed, the save that keeps the source of the rest at most 1.2× the whole writer's.
// Editor: the built
// front-end in browser mode (--dist, default build/web-dist; skipped when absent) with a
// 1 MiB, 5,000-block note and 200-block notes: shown cold, shown again on return, a note the
// list read ahead shown, key to next frame (p95), the main thread's work after a pause until
// the write call, and the parses and swaps the save's echo caused (none expected). The work
// after a pause is the median of three pauses, less what the page does anyway over the same
// time (the median of three windows with the caret in the note and no key: the caret's
// blinking, the page's own timers); one pause alone was at the mercy of a collection of the
// garbage earlier steps left (some 100–300 ms, on about one run in four).
// Usage: node bench/web/editor.mjs [--rounds N] [--dist DIR]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { arg, launchChromium, productionLibraries, startVite, webDir } from '../../web/bench/benchPage.mjs';

const rounds = Number(arg('rounds', '5'));
const CONVERSION_LIMIT = 4;
const SAVE_LIMIT = 1.2;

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
  // A save after one word changed: the source of the rest kept, against the whole writer.
  const saves = await page.evaluate(async (n) => {
    const bench = await import('/bench/editorConversion.ts');
    return { figures: bench.runSaveBench(n), corpus: bench.corpusKept() };
  }, rounds);
  console.log('save after one word changed (fastest of %d alternating rounds):', rounds);
  for (const f of saves.figures) {
    const ok = f.ratio <= SAVE_LIMIT;
    if (f.limited) failed ||= !ok;
    console.log(
      `  ${f.set.padEnd(14)} ${String(f.blocks).padStart(5)} blocks ${(f.bytes / 1024).toFixed(0).padStart(5)} KiB  whole writer ${f.writerMs.toFixed(1).padStart(7)} ms  source kept ${f.keptMs.toFixed(1).padStart(7)} ms  ratio ${f.ratio.toFixed(2)} ${f.limited ? `(limit ${SAVE_LIMIT}) ${ok ? 'ok' : 'OVER'}` : '(shown, not limited)'}`,
    );
  }
  console.log(`  GFM corpus: ${saves.corpus.kept} of ${saves.corpus.examples} examples keep their bytes untouched`);
  const dist = resolve(arg('dist', join(webDir, '..', 'build', 'web-dist')));
  if (existsSync(join(dist, 'index.html'))) failed = (await editorBench()) || failed;
  else console.log(`editor: no built front-end at ${dist}; skipped`);
} finally {
  await browser.close();
  await server.close();
}

/** A note of `blocks` blocks (about 210 bytes each): headings, paragraphs with marks and links, lists. */
function bigNote(blocks) {
  const parts = ['---\ntype: Note\n---\n# Big note'];
  for (let i = 1; i < blocks; i += 1) {
    if (i % 25 === 0) parts.push(`## Section ${i / 25}`);
    else if (i % 5 === 0) parts.push(`- item ${i} with **bold** and [[note-${i % 40}]]`);
    else parts.push(`Paragraph ${i}: ${'lorem ipsum dolor sit amet, consectetur adipiscing elit '.repeat(4)}*end* \`${i}\`.`);
  }
  return `${parts.join('\n\n')}\n`;
}

/** Parses and document swaps of `path` the editor made while `during` ran, from its user-timing measures. */
async function countEditorWork(page, path, during) {
  await page.evaluate(() => performance.clearMeasures());
  await during();
  return page.evaluate((p) => {
    const count = (name) => performance.getEntriesByName(name).filter((e) => e.detail?.path === p).length;
    return { parses: count('velto:editor-parse'), swaps: count('velto:editor-apply') };
  }, path);
}

async function editorBench() {
  const { idleWork, keyFrames, openApp, pct, plainFieldKeys, reporter, showNote } = await import('./editorPage.mjs');
  const big = bigNote(5000);
  const small = bigNote(200);
  const roles = {};
  const app = await openApp('editor', {
    rows: 6,
    texts: (paths) => {
      // The big note is too large for the page's text cache, so its first show is cold
      // whatever the list prefetched; the prefetched note sits among the rows the list reads ahead.
      [roles.big, roles.small, roles.other, roles.prefetched] = paths;
      return { [roles.big]: big, [roles.small]: small, [roles.prefetched]: small.replace('# Big note', '# Prefetched note') };
    },
  });
  const { page } = app;
  try {
    const PAUSES = 3;
    const typing = async (path, text) => {
      const rounds = [];
      let echo = null;
      for (let i = 0; i < PAUSES; i += 1) {
        const writes = await page.evaluate(() => window.__writes.length);
        rounds.push(await keyFrames(page, '.bn-editor .bn-inline-content', text, { untilWrite: true }));
        // The echo: the saved text comes back as the tab's text; the editor already shows it.
        const counted = await countEditorWork(page, path, async () => {
          await page.waitForFunction((n) => window.__writes.length > n, writes, { timeout: 60_000 }).catch(() => {});
          await page.waitForTimeout(1000);
        });
        echo ??= counted;
      }
      const spans = rounds.map((r) => r.span);
      const idle = [];
      // With the caret still in the note, once the last save's own work is over.
      if (spans.every((v) => !Number.isNaN(v))) {
        for (let i = 0; i < PAUSES; i += 1) {
          await page.waitForTimeout(1500);
          idle.push(await idleWork(page, pct(spans, 0.5)));
        }
      }
      const pause = rounds.some((r) => Number.isNaN(r.work)) ? Number.NaN : pct(rounds.map((r) => r.work), 0.5);
      const ambient = idle.length ? pct(idle, 0.5) : Number.NaN;
      return { p95: rounds[0].p95, pause, ambient, work: Math.max(0, pause - ambient), echo };
    };

    console.log(`editor (${(Buffer.byteLength(big) / 1024).toFixed(0)} KiB, 5,000-block note), load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}:`);
    const r = reporter();
    // The list's read-ahead and background parses settle first.
    await page.waitForTimeout(2000);
    // Shown: the note announced and its first screen drawn; its last block in place is printed beside.
    const bigShow = { text: 'Paragraph 1:', whole: 'Paragraph 4999' };
    const cold = await showNote(page, roles.big, bigShow);
    r.report('1 MiB note shown cold', cold.shown, 1500);
    r.report('  (its last block in place)', cold.whole);
    await showNote(page, roles.other);
    const back = await showNote(page, roles.big, bigShow);
    r.report('shown again on return (limit 0.3× cold)', back.shown, 0.3 * (Number.isNaN(cold.shown) ? 1500 : cold.shown));
    r.report('  (its last block in place)', back.whole);
    // From a plain note, once the list's read-ahead around it (the prefetched note's neighbour) settled.
    await showNote(page, roles.other);
    await page.waitForTimeout(1500);
    let prefetchedMs = Number.NaN;
    const prefetchedWork = await countEditorWork(page, roles.prefetched, async () => {
      prefetchedMs = await showNote(page, roles.prefetched, { text: 'Paragraph 199' });
    });
    r.report(`prefetched note shown (parses during the show: ${prefetchedWork.parses})`, prefetchedMs, 50);
    // Typing starts once the switch's own work (read-ahead, background parses) is over.
    await showNote(page, roles.big, { text: 'Paragraph 4999' });
    await page.waitForTimeout(1500);
    const large = await typing(roles.big, 'Paragraph 1:');
    await showNote(page, roles.small, { text: 'Paragraph 199' });
    await page.waitForTimeout(1500);
    const smallKeys = await typing(roles.small, 'Paragraph 1:');
    r.report('key to next frame p95, 200 blocks', smallKeys.p95, 16);
    r.report('  the same in a plain text field on the page (reference: the wait for the next frame)', await plainFieldKeys(page));
    r.report('key to next frame p95, 5,000 blocks', large.p95, 33);
    for (const [name, typed, limit] of [['200', smallKeys, 10], ['5,000', large, 400]]) {
      r.report(`work after the pause, ${name} blocks (${typed.pause.toFixed(1)} ms, less ${typed.ambient.toFixed(1)} ms the page spends anyway)`, typed.work, limit);
    }
    for (const [name, echo] of [['200', smallKeys.echo], ['5,000', large.echo]]) {
      r.report(`save echo at ${name} blocks: parses`, echo.parses, 0, '');
      r.report(`save echo at ${name} blocks: swaps`, echo.swaps, 0, '');
    }
    return r.failed();
  } finally {
    await app.close();
  }
}
process.exit(failed ? 1 : 0);
