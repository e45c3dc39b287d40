// The first-run screens' speed (Chromium, browser mode, the browser backend's call delay):
// a fresh profile to the focused consent button, the consent answer to the focused welcome
// card, the gear to the painted settings panel, and what an onboarded start fetches.
// `node bench/first-run.mjs [--dist DIR] [--runs N]`. Figures, not a test.
import { startBench, arg, pct, reporter } from './benchPage.mjs';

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

report('fresh profile to the focused consent button (median)', median(consent), 800);
report('consent answer to the focused welcome card (median)', median(welcome), 400);
report('gear click to the painted settings panel (median)', median(gear), 150);
// The onboarding screens and legal texts, and the reporting clients, are chunks of their own.
const firstRunChunks = [...fetched].filter((path) => /\/(OnboardingFlow|WelcomeScreen|AiAgentsScreen|module(\.no-external)?|prod)-[^/]+\.js$/.test(path));
report('onboarding, legal and telemetry chunks fetched by an onboarded start', firstRunChunks.length, 0, 'chunks');
if (firstRunChunks.length > 0) console.log(`  fetched: ${firstRunChunks.join(', ')}`);
await close();
process.exit(failed() ? 1 : 0);
