// What the browser benchmarks share: the built front-end served on loopback, Chromium
// through playwright-core, Vite (modules loaded in Node, or served to a page), percentiles
// and the report lines.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ONBOARDED_KEYS } from '../e2e/firstRunPresets.mjs';

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(webDir, 'package.json'));
const { chromium } = require('playwright-core');

export function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

/** Headless Chromium (VELTO_CHROMIUM overrides /usr/bin/chromium). */
export function launchChromium(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', ...extraArgs],
  });
}

/**
 * The built front-end in `dist` on a loopback port; unknown paths get index.html. `isolated`
 * serves it cross-origin isolated, where the page's clocks tick in microseconds, not in
 * jittered tenths of a millisecond (frame times are compared with 16.7 ms).
 */
export async function serveDist(dist, { isolated = false } = {}) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = normalize(join(dist, decodeURIComponent(url.pathname)));
    if (!file.startsWith(dist) || !existsSync(file) || url.pathname === '/') file = join(dist, 'index.html');
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
    res.setHeader('Content-Type', types[extname(file)] ?? 'application/octet-stream');
    if (isolated) {
      res.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
      res.setHeader('Cross-Origin-Embedder-Policy', 'credentialless');
    }
    res.end(readFileSync(file).toString('binary').replaceAll('__VELTO_STYLE_NONCE__', 'bench'), 'binary');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { base: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

/** Serves the build (`--dist`, default build/web-dist; `options` go to serveDist) and starts Chromium; `close()` stops both. */
export async function startBench(label, options = {}) {
  const dist = resolve(arg('dist', join(webDir, '..', 'build', 'web-dist')));
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`${label} bench: no build at ${dist}`);
    process.exit(1);
  }
  const server = await serveDist(dist, options);
  const browser = await launchChromium();
  // The benches measure an onboarded user's window: every page starts past the first-run
  // screens (bench/first-run.mjs measures those on its own pages).
  const plainPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await plainPage(options);
    await page.addInitScript((keys) => {
      if (localStorage.getItem('velto-e2e-presets') === '1') return;
      localStorage.setItem('velto-e2e-presets', '1');
      for (const key of keys) localStorage.setItem(key, '1');
    }, ONBOARDED_KEYS);
    return page;
  };
  return {
    base: server.base,
    browser,
    plainPage,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

const vite = () => import(pathToFileURL(require.resolve('vite')).href);

/** Front-end modules loaded in Node's V8 through Vite's loader; `close()` stops the loader. */
export async function loadModules(...paths) {
  const { createServer: createVite } = await vite();
  const server = await createVite({ root: webDir, configFile: false, appType: 'custom', logLevel: 'error', server: { middlewareMode: true, hmr: false } });
  const modules = [];
  for (const path of paths) modules.push(await server.ssrLoadModule(path));
  return { modules, close: () => server.close() };
}

/** Vite settings that serve the libraries' production builds (development builds check every step). */
export const productionLibraries = {
  configFile: false,
  appType: 'custom',
  mode: 'production',
  resolve: { conditions: ['module', 'browser', 'production'] },
  define: { 'process.env.NODE_ENV': '"production"' },
};

/** A Vite server of web/ on a loopback port, for pages that import modules; `options` are added to Vite's. */
export async function startVite(options = {}) {
  const { createServer: createVite } = await vite();
  // VELTO_VITE_CACHE_DIR keeps a run's pre-bundled dependencies apart from another run's
  // (two benchmarks started at once would otherwise rewrite the same cache under each other).
  const cacheDir = process.env.VELTO_VITE_CACHE_DIR;
  const server = await createVite({ root: webDir, logLevel: 'error', server: { host: '127.0.0.1', port: 0, hmr: false }, ...(cacheDir ? { cacheDir } : {}), ...options });
  await server.listen();
  return { base: `http://127.0.0.1:${server.httpServer.address().port}`, close: () => server.close() };
}

export const pct = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];

/** Prints one figure against its limit (none: printed only); `failed()` says whether any was over. */
export function reporter() {
  let over = false;
  return {
    report(name, value, limit, unit = 'ms') {
      const ok = limit === undefined || value <= limit;
      if (!ok) over = true;
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${value.toFixed(2)} ${unit}${limit === undefined ? '' : ` (limit ${limit})`}`);
    },
    failed: () => over,
  };
}

/**
 * An init script that answers the vault listing with N generated notes in FOLDER of the
 * fixture vault (titles "Note i about project …", with "and meeting …" when MEETINGS).
 */
export function generatedVaultScript(n, folder, meetings = false) {
  const fill = (n, folder, meetings) => {
    const wait = setInterval(() => {
      const h = window.__mockHandlers;
      if (!h) return;
      clearInterval(wait);
      const vault = '/Users/mock/demo-vault-v2';
      const entries = Array.from({ length: n }, (_, i) => ({
        path: `${vault}/${folder}/note-${i}.md`, filename: `note-${i}.md`,
        title: `Note ${i} about project ${i % 97}${meetings ? ` and meeting ${i % 13}` : ''}`,
        isA: 'Note', aliases: [], modifiedAt: 1_700_000_000 + i, createdAt: 1_700_000_000 + i, fileKind: 'markdown', wordCount: 10, outgoingLinks: [],
      }));
      h.list_vault = () => entries;
      h.reload_vault = () => entries;
    }, 0);
  };
  return { content: `(${fill})(${n}, ${JSON.stringify(folder)}, ${meetings});` };
}
