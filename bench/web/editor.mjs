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
import { arg, launchChromium, productionLibraries, startVite, webDir } from '../../web/bench/benchPage.mjs';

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
  const { keyFrames, openApp, reporter, showNote } = await import('./editorPage.mjs');
  const app = await openApp('editor');
  const { page } = app;
  try {
    const big = bigNote(4999);
    const small = bigNote(199);
    const [bigPath, smallPath, otherPath] = app.paths;
    await app.serve({ [bigPath]: big, [smallPath]: small });

    // Typed into the first paragraph (on screen); then the pause until the write call.
    const typing = async () => {
      const writes = await page.evaluate(() => window.__writes.length);
      const { p95, lastKey } = await keyFrames(page, '.bn-editor .bn-inline-content', 'Paragraph 1:');
      await page.waitForFunction((n) => window.__writes.length > n, writes, { timeout: 60_000 });
      const writeAt = await page.evaluate(() => window.__writes[window.__writes.length - 1]);
      // The editor's 150 ms and the pipeline's 1,500 ms are waits, not work.
      return { p95, afterPause: Math.max(0, writeAt - lastKey - 1500 - 150) };
    };

    console.log(`editor (${(big.length / 1024).toFixed(0)} KiB note), load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}:`);
    const r = reporter();
    const cold = await showNote(page, bigPath, { text: 'Paragraph 4998' });
    r.report('1 MiB note shown cold', cold, 1500);
    await showNote(page, otherPath);
    r.report('shown again on return', await showNote(page, bigPath, { text: 'Paragraph 4998' }), 0.3 * cold);
    const large = await typing();
    await showNote(page, smallPath, { text: 'Paragraph 198' });
    const smallKeys = await typing();
    r.report('key to next frame p95, 200 blocks', smallKeys.p95, 16);
    r.report('key to next frame p95, 5,000 blocks', large.p95, 33);
    r.report('work after the pause, 200 blocks', smallKeys.afterPause, 10);
    r.report('work after the pause, 5,000 blocks', large.afterPause, 400);
    return r.failed();
  } finally {
    await app.close();
  }
}
process.exit(failed ? 1 : 0);
