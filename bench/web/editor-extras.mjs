// Editor extras benchmark in Chromium (playwright-core) over a Vite server of web/ with
// production library builds: the table of contents of a 2,000-heading note through the
// module worker (limit 100 ms; the same computation on the page is printed beside it), and
// find (10,000 matches, limit 100 ms) and Replace All of them (limit 200 ms) in a 1 MiB
// raw text. Fastest of --rounds runs each.
// Usage: node bench/web/editor-extras.mjs [--rounds N]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { loadavg } from 'node:os';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const require = createRequire(join(webDir, 'package.json'));
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
const { chromium } = require('playwright-core');

const i = process.argv.indexOf('--rounds');
const rounds = i >= 0 ? Number(process.argv[i + 1]) : 5;
const LIMITS = { tocWorker: 100, find: 100, replaceAll: 200 };

const server = await createServer({
  root: webDir,
  configFile: false,
  appType: 'custom',
  mode: 'production',
  resolve: { conditions: ['module', 'browser', 'production'] },
  define: { 'process.env.NODE_ENV': '"production"' },
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, hmr: false },
  optimizeDeps: { entries: ['bench/editorExtras.ts'] },
});
await server.listen();
const base = `http://127.0.0.1:${server.httpServer.address().port}`;
const browser = await chromium.launch({
  executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
});
let failed = false;
const report = (name, value, limit) => {
  const ok = limit === undefined || value <= limit;
  if (!ok) failed = true;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${value.toFixed(2)} ms${limit === undefined ? '' : ` (limit ${limit})`}`);
};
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
process.exit(failed ? 1 : 0);
