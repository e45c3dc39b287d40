// Editor extras benchmark in Chromium (playwright-core) over a Vite server of web/ with
// production library builds: the table of contents of a 2,000-heading note through the
// module worker (limit 100 ms; the same computation on the page is printed beside it), and
// find (10,000 matches, limit 100 ms) and Replace All of them (limit 200 ms) in a 1 MiB
// raw text. Fastest of --rounds runs each.
// Usage: node bench/web/editor-extras.mjs [--rounds N]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { loadavg } from 'node:os';
import { arg, launchChromium, productionLibraries, reporter, startVite } from '../../web/bench/benchPage.mjs';

const rounds = Number(arg('rounds', '5'));
const LIMITS = { tocWorker: 100, find: 100, replaceAll: 200 };

const server = await startVite({ ...productionLibraries, optimizeDeps: { entries: ['bench/editorExtras.ts'] } });
const { base } = server;
const browser = await launchChromium(['--no-first-run']);
const { report, failed } = reporter();
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.goto(`${base}/bench/editorExtras.ts`);
  const f = await page.evaluate(async (n) => (await import('/bench/editorExtras.ts')).runExtrasBench(n), rounds);
  console.log(`editor extras benchmark, fastest of ${rounds}, load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`table of contents: ${f.headings} headings listed`);
  report('table of contents, first request (worker start)', f.tocCold);
  report('table of contents in the worker', f.tocWorker, LIMITS.tocWorker);
  report('table of contents on the page (reference)', f.tocOnPage);
  console.log(`raw text: ${f.textBytes} bytes, ${f.found} matches`);
  report('find', f.find, LIMITS.find);
  report('replace all', f.replaceAll, LIMITS.replaceAll);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed() ? 1 : 0);
