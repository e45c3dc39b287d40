// Browser-mode tests: serves the built front-end on loopback and drives Debian's Chromium
// with playwright-core.
// Usage: node e2e/run.mjs --dist <web-dist> --out <folder> [--group NAME | --files a,b] [--only TEXT]
//        node e2e/run.mjs --list-groups
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { TESTS as SHELL_TESTS } from './tests.mjs';
import { EDITOR_TESTS } from './editorTests.mjs';
import { AI_TESTS } from './aiTests.mjs';
import { EXTRAS_TESTS } from './extrasTests.mjs';
import { NAVIGATION_TESTS } from './navigationTests.mjs';
import { PANE_TESTS } from './paneTests.mjs';
import { VAULTS_TESTS } from './vaultsTests.mjs';
import { MISSION_TESTS } from './missionTests.mjs';
import { FIRST_TESTS } from './firstTests.mjs';
import { INSP_TESTS } from './inspTests.mjs';
import { LIST_TESTS } from './listTests.mjs';
import { GIT_TESTS } from './gitTests.mjs';
import { presetOnboarded } from './firstRunPresets.mjs';

// The flows of each file, by the file's name.
const FILES = {
  tests: SHELL_TESTS, editorTests: EDITOR_TESTS, aiTests: AI_TESTS, extrasTests: EXTRAS_TESTS,
  navigationTests: NAVIGATION_TESTS, paneTests: PANE_TESTS, vaultsTests: VAULTS_TESTS,
  missionTests: MISSION_TESTS, firstTests: FIRST_TESTS, inspTests: INSP_TESTS, listTests: LIST_TESTS,
  gitTests: GIT_TESTS,
};

// The build runs each group as its own test, side by side: groups of files that take about
// the same time, so that the slowest group sets the wall time. Every file is in one group.
const GROUPS = {
  shell: ['tests', 'firstTests', 'listTests'],
  editor: ['editorTests', 'extrasTests'],
  panes: ['paneTests', 'navigationTests', 'vaultsTests'],
  ai: ['aiTests', 'missionTests'],
  git: ['gitTests', 'inspTests'],
};

function fail(message) {
  console.error(`web e2e: ${message}`);
  process.exit(2);
}

const grouped = Object.values(GROUPS).flat();
for (const name of Object.keys(FILES)) {
  const count = grouped.filter((f) => f === name).length;
  if (count !== 1) fail(`${name}.mjs is in ${count} groups; list it in exactly one of GROUPS`);
}
for (const name of grouped) if (!(name in FILES)) fail(`group file ${name}.mjs is not imported`);

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

if (process.argv.includes('--list-groups')) {
  console.log(Object.keys(GROUPS).join(';'));
  process.exit(0);
}

function selectedFiles() {
  const group = arg('group', null);
  const files = arg('files', null);
  if (group !== null && files !== null) fail('give --group or --files, not both');
  if (group !== null) {
    if (!(group in GROUPS)) fail(`no group "${group}"; the groups are ${Object.keys(GROUPS).join(', ')}`);
    return GROUPS[group];
  }
  if (files !== null) {
    const names = files.split(',').map((f) => f.trim().replace(/^.*\//, '').replace(/\.mjs$/, '')).filter((f) => f !== '');
    for (const name of names) if (!(name in FILES)) fail(`no flows file ${name}.mjs; the files are ${Object.keys(FILES).join(', ')}`);
    return names;
  }
  return Object.keys(FILES);
}
const TESTS = selectedFiles().flatMap((name) => FILES[name]);

const dist = resolve(arg('dist', 'dist'));
const out = resolve(arg('out', join(dist, '..', 'web-e2e')));
const only = arg('only', null);
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`web e2e: no build at ${dist}; build the front-end first`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.json': 'application/json', '.png': 'image/png',
};

// The page is served under the desktop host's policy: the start page's per-load style nonce
// and inline-script hashes, the fixed nonce of style elements made at run time, no outside
// host. A violation fails the test that caused it.
const STYLE_NONCE = 'e2e-style-nonce';
function startPage() {
  const html = readFileSync(join(dist, 'index.html'), 'utf8').replaceAll('__VELTO_STYLE_NONCE__', STYLE_NONCE);
  const hashes = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)]
    .map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`);
  const csp = [
    "default-src 'self'",
    `script-src 'self' ${hashes.join(' ')}`,
    `style-src 'self' 'unsafe-inline' 'nonce-${STYLE_NONCE}'`,
    `style-src-elem 'self' 'nonce-velto-runtime-style' 'nonce-${STYLE_NONCE}'`,
    "style-src-attr 'unsafe-inline'",
    "font-src 'self' data:",
    "img-src 'self' asset: data: blob: https:",
    "media-src 'self' asset: data: blob: https:",
    "object-src 'self' asset:",
    // As the desktop host allows: the MCP bridge's ports on loopback.
    "connect-src 'self' asset: ws://localhost:9710 ws://127.0.0.1:9710 ws://localhost:9711 ws://127.0.0.1:9711 data:",
    "frame-ancestors 'none'",
    "base-uri 'self'",
  ].join('; ');
  return { html, csp };
}
const START = startPage();

const server = createServer((req, res) => {
  const url = new URL(req.url ?? '/', 'http://localhost');
  let path = decodeURIComponent(url.pathname);
  if (path === '/' || path === '') path = '/index.html';
  const file = normalize(join(dist, path));
  if (!file.startsWith(dist) || !existsSync(file)) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
    return;
  }
  if (path === '/index.html') {
    res.writeHead(200, { 'Content-Type': TYPES['.html'], 'Content-Security-Policy': START.csp });
    res.end(START.html);
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
  res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const executablePath = process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium';
const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ],
});

let passed = 0;
let failed = 0;
// A flow that fails is run once more in a fresh context: on a machine loaded by the other
// suites a page can miss a 30 s bound. A pass on the second run is printed as such, so a
// flow that needs it is seen and looked at; two failures fail the run.
async function runOnce(test, attempt) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 760 }, locale: 'en-US' });
  const errors = [];
  await context.exposeBinding('__veltoCspViolation', (_source, text) => errors.push(`CSP violation: ${text}`));
  await presetOnboarded(context);
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__veltoCspViolation(`${e.violatedDirective} ${e.blockedURI} ${e.sample ?? ''} ${e.sourceFile ?? ''}:${e.lineNumber ?? ''}:${e.columnNumber ?? ''}`);
    });
  });
  const started = Date.now();
  try {
    await test.run({ browser, context, base, out, errors });
    if (errors.length > 0) throw new Error(`page errors: ${errors.join('; ')}`);
    console.log(`ok   ${test.name} (${Date.now() - started} ms)${attempt > 1 ? ' (passed when run again)' : ''}`);
    return true;
  } catch (error) {
    console.log(`FAIL ${test.name}${attempt > 1 ? ' (run again)' : ''}: ${error && error.stack ? error.stack : error}`);
    // What the page showed when the flow gave up: the first thing to look at.
    const slug = test.name.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 60);
    for (const [i, page] of context.pages().entries()) {
      await page.screenshot({ path: join(out, `FAIL-${slug}-${attempt}-${i}.png`), timeout: 10000 }).catch(() => {});
    }
    return false;
  } finally {
    await context.close();
  }
}
for (const test of TESTS) {
  if (only && !test.name.includes(only)) continue;
  if ((await runOnce(test, 1)) || (await runOnce(test, 2))) passed += 1;
  else failed += 1;
}
await browser.close();
server.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
