// The first-run screens' speed (Chromium, browser mode, the browser backend's call delay):
// a fresh profile to the focused consent button, the consent answer to the focused welcome
// card, the gear to the painted settings panel, the status bar across a 9,039-entry reload
// (how often it is drawn, what each draw costs, the backend calls it makes), and what an
// onboarded start fetches.
// `node bench/first-run.mjs [--dist DIR] [--runs N]`. Figures, not a test.
import { startBench, startVite, productionLibraries, arg, pct, reporter, generatedVaultScript } from './benchPage.mjs';

const RUNS = Number(arg('runs', '10'));
const { base, browser, plainPage, close } = await startBench('first-run');
const { report, failed } = reporter();
const median = (list) => pct(list, 0.5);

// A fresh profile whose designated vault is absent, so the welcome follows the consent.
async function freshPage() {
  const page = await plainPage({ viewport: { width: 1200, height: 800 } });
  await page.addInitScript(() => {
    localStorage.clear();
    localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ telemetry_consent: null }));
    window.__mockHandlers = { ...(window.__mockHandlers ?? {}), check_vault_exists: () => false };
  });
  return page;
}

const consent = [];
const welcome = [];
for (let i = 0; i < RUNS; i += 1) {
  const page = await freshPage();
  await page.goto(base);
  consent.push(await page.waitForFunction(() => document.activeElement?.id === 'telemetry-decline' && performance.now()).then((h) => h.jsonValue()));
  await page.evaluate(() => {
    document.getElementById('telemetry-decline').addEventListener('click', () => { window.__answeredAt = performance.now(); }, { capture: true, once: true });
  });
  await page.click('#telemetry-decline');
  const focused = await page.waitForFunction(() => document.activeElement?.id === 'welcome-create-new' && performance.now()).then((h) => h.jsonValue());
  welcome.push(focused - (await page.evaluate(() => window.__answeredAt)));
  await page.close();
}

const gear = [];
const fetched = new Set();
for (let i = 0; i < RUNS; i += 1) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  if (i === 0) page.on('request', (request) => fetched.add(new URL(request.url()).pathname));
  await page.goto(base);
  await page.waitForSelector('[data-testid="status-settings"]');
  gear.push(await page.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
    const observer = new MutationObserver(() => {
      if (document.querySelector('[data-testid="app-settings"]')) {
        observer.disconnect();
        done();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.querySelector('[data-testid="status-settings"]').click();
  })));
  await page.close();
}

// A reload of a 9,039-entry vault: every run of the status bar's component (with the
// reloading flag it saw) and every backend call made while it runs. The component is found
// from its element and its function wrapped in place, so the built bundle is measured as
// shipped.
const ENTRIES = 9039;
const reloadPage = await browser.newPage({ viewport: { width: 1200, height: 800 } });
await reloadPage.addInitScript(generatedVaultScript(ENTRIES, 'notes', false));
await reloadPage.goto(base);
await reloadPage.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__veltoTest?.dispatchAppCommand && !!document.querySelector('[data-testid="status-bar"]'));
await reloadPage.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
await reloadPage.waitForSelector('[data-testid="note-list-rows"] [data-note-path*="/notes/note-"]', { timeout: 60000 });
const reload = await reloadPage.evaluate(async () => {
  const bar = document.querySelector('[data-testid="status-bar"]');
  let fiber = bar[Object.keys(bar).find((k) => k.startsWith('__reactFiber$'))];
  // The nearest function component above the footer: the status bar itself.
  while (fiber && !(typeof fiber.type === 'function' && [0, 15].includes(fiber.tag))) fiber = fiber.return;
  const renders = [];
  const original = fiber.type;
  const counted = function statusBarProbe(props, second) {
    renders.push({ reloading: props.reloading });
    return original(props, second);
  };
  fiber.type = counted;
  if (fiber.alternate) fiber.alternate.type = counted;
  const calls = [];
  const handlers = window.__mockHandlers;
  for (const [name, fn] of Object.entries(handlers)) {
    if (typeof fn === 'function') handlers[name] = (...args) => { calls.push(name); return fn(...args); };
  }
  // The window settles first (agent statuses, the start-up pull): no draw for 2 s.
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const settleBy = performance.now() + 30000;
  for (let quietSince = performance.now(), seen = renders.length; performance.now() - quietSince < 2000 && performance.now() < settleBy; await frame()) {
    if (renders.length !== seen) {
      seen = renders.length;
      quietSince = performance.now();
    }
  }
  renders.length = 0;
  calls.length = 0;
  window.__veltoTest.dispatchAppCommand('vault-reload');
  while (!document.querySelector('[data-testid="toast"]')?.textContent?.startsWith('Vault reloaded (9039')) await frame();
  for (let i = 0; i < 10; i += 1) await frame();
  return { renders, calls };
});
await reloadPage.close();

// The cost of each of those two renders: the status bar alone (the production libraries
// through Vite), its flag turned on and off 40 times, each from the render to the laid-out
// footer.
const vite = await startVite({
  ...productionLibraries,
  // The libraries bundled once, as production builds (the bundler's own define).
  optimizeDeps: { entries: ['bench/statusBarEntry.ts'], rolldownOptions: { transform: { define: { 'process.env.NODE_ENV': '"production"' } } } },
});
const barPage = await browser.newPage();
await barPage.goto(`${vite.base}/bench/statusBarEntry.ts`);
const bar = await barPage.evaluate(async () => (await import('/bench/statusBarEntry.ts')).run(40));
await barPage.close();
await vite.close();

report('fresh profile to the focused consent button (median)', median(consent), 800);
report('consent answer to the focused welcome card (median)', median(welcome), 400);
report('gear click to the painted settings panel (median)', median(gear), 150);
// The onboarding screens and legal texts, and the reporting clients, are chunks of their own.
const flagChanges = reload.renders.filter((r, i) => i === 0 || r.reloading !== reload.renders[i - 1].reloading).length;
report(`status bar renders during a ${ENTRIES.toLocaleString('en')}-entry reload (the reloading flag changes twice)`, reload.renders.length, 2, 'renders');
console.log(`  flags seen: ${reload.renders.map((r) => (r.reloading ? 'on' : 'off')).join(' ')}; renders that changed the flag: ${flagChanges}`);
report('one status-bar render for a change of the reloading flag (median of 40)', median(bar.times), 2);
report('one status-bar render for a change of the reloading flag (slowest of 40)', Math.max(...bar.times), undefined);
const STATUS_BAR_COMMANDS = ['read_velto_address', 'get_build_number', 'check_mcp_status', 'get_ai_agents_status'];
const statusCalls = reload.calls.filter((name) => STATUS_BAR_COMMANDS.includes(name));
report('backend calls of the status bar during the reload', statusCalls.length, 0, 'calls');
console.log(`  every backend call during the reload: ${[...new Set(reload.calls)].join(', ') || 'none'}`);
const firstRunChunks = [...fetched].filter((path) => /\/(OnboardingFlow|WelcomeScreen|AiAgentsScreen|module(\.no-external)?|prod)-[^/]+\.js$/.test(path));
report('onboarding, legal and telemetry chunks fetched by an onboarded start', firstRunChunks.length, 0, 'chunks');
if (firstRunChunks.length > 0) console.log(`  fetched: ${firstRunChunks.join(', ')}`);
await close();
process.exit(failed() ? 1 : 0);
