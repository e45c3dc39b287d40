// Front-end editor benchmark in Chromium (playwright-core), against references measured in
// the same run. Conversion: note text → editor blocks → note text, at most 4× a
// remark-parse + remark-gfm + remark-stringify trip of the same bodies.
// Usage: node bench/web/editor.mjs [--rounds N]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const require = createRequire(join(webDir, 'package.json'));
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
const { chromium } = require('playwright-core');

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : fallback;
}
const rounds = Number(arg('rounds', '5'));
const CONVERSION_LIMIT = 4;

const server = await createServer({
  root: webDir,
  configFile: false,
  appType: 'custom',
  // Production builds of the libraries (micromark's development build checks every step).
  mode: 'production',
  resolve: { conditions: ['module', 'browser', 'production'] },
  define: { 'process.env.NODE_ENV': '"production"' },
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, hmr: false },
  // Dependencies found from the benchmark's page module and bundled once before it loads.
  optimizeDeps: { entries: ['bench/editorConversion.ts'] },
});
await server.listen();
const { port } = server.httpServer.address();
const base = `http://127.0.0.1:${port}`;

const browser = await chromium.launch({
  executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'],
});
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
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
