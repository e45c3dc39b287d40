// Delete benchmark in Chromium (playwright-core) over the built front-end in browser mode:
// a 9,039-entry vault whose folder "del" holds 500 notes; they are multi-selected, deleted
// and confirmed, and the time from the confirm click to the frame painted without their
// rows is measured (the backend answers later: the rows must leave before it does), beside a
// reference in the same run: the list switched to another folder of the same vault.
// Usage: node bench/vaults.mjs [--dist DIR] [--runs N]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { arg, pct, startBench } from './benchPage.mjs';

const ENTRIES = 9039;
const DELETED = 500;
const RUNS = Number(arg('runs', 5));
const LIMIT_MS = 100;

function bigVault(n, doomed) {
  const wait = setInterval(() => {
    const h = window.__mockHandlers;
    if (!h) return;
    clearInterval(wait);
    const vault = '/Users/mock/demo-vault-v2';
    const entry = (folder, i) => ({
      path: `${vault}/${folder}/note-${i}.md`, filename: `note-${i}.md`, title: `Note ${i} about project ${i % 97}`,
      isA: 'Note', aliases: [], modifiedAt: 1_700_000_000 + i, createdAt: 1_700_000_000 + i, fileKind: 'markdown', wordCount: 10, outgoingLinks: [],
    });
    const all = Array.from({ length: n }, (_, i) => entry(i < doomed ? 'del' : 'keep', i));
    let deleted = new Set();
    const listed = () => all.filter((e) => !deleted.has(e.path));
    h.list_vault = listed;
    h.reload_vault = listed;
    h.list_vault_folders = () => [{ name: 'del', path: 'del', children: [] }, { name: 'keep', path: 'keep', children: [] }];
    // The backend answers well after the rows must be gone.
    h.batch_delete_notes = (args) => new Promise((r) => setTimeout(() => {
      for (const p of args.paths) deleted.add(p);
      r(args.paths);
    }, 400));
    window.__restoreDeleted = () => {
      deleted = new Set();
    };
  }, 0);
}

const { base, browser, close } = await startBench('vaults');
let failed = false;
const DOOMED_ROW = '[data-testid="note-list-rows"] [data-note-path*="/del/"]';
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.addInitScript({ content: `(${bigVault})(${ENTRIES}, ${DELETED});` });
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__veltoTest?.dispatchAppCommand);
  const times = [];
  const refs = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
    await page.click('[data-folder-path="del"]');
    await page.waitForSelector(DOOMED_ROW, { timeout: 60000 });
    // The reference, in the same run: the list changed to another folder's 8,539 rows.
    refs.push(await page.evaluate(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t0 = performance.now();
      document.querySelector('[data-folder-path="keep"]').click();
      while (!document.querySelector('[data-testid="note-list-rows"] [data-note-path*="/keep/"]')) await frame();
      await frame();
      return performance.now() - t0;
    }));
    await page.click('[data-folder-path="del"]');
    await page.waitForSelector(DOOMED_ROW, { timeout: 60000 });
    await page.click(DOOMED_ROW);
    await page.keyboard.press('Control+a');
    await page.waitForFunction((n) => document.querySelector('[data-testid="bulk-action-bar"]')?.textContent?.includes(`${n} selected`), DELETED);
    await page.click(`[data-testid="bulk-action-bar"] button[aria-label="Permanently delete selected notes"]`);
    await page.waitForSelector('[data-testid="delete-confirm-button"]');
    times.push(await page.evaluate(async (row) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t0 = performance.now();
      document.querySelector('[data-testid="delete-confirm-button"]').click();
      while (document.querySelector(row)) await frame();
      await frame();
      return performance.now() - t0;
    }, DOOMED_ROW));
    await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === '500 notes permanently deleted');
    // Back to the full vault for the next run.
    await page.evaluate(() => window.__restoreDeleted());
    await page.evaluate(() => window.__veltoTest.dispatchAppCommand('vault-reload'));
    await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent?.startsWith('Vault reloaded (9039'));
  }
  const p95 = pct(times, 0.95);
  const ok = p95 <= LIMIT_MS;
  if (!ok) failed = true;
  console.log(`vaults benchmark, ${ENTRIES} entries, ${RUNS} runs`);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${DELETED} of ${ENTRIES} notes deleted: rows gone (p95): ${p95.toFixed(2)} ms (limit ${LIMIT_MS}; median ${pct(times, 0.5).toFixed(2)})`);
  const ref = pct(refs, 0.5);
  console.log(`     reference, the list switched to another folder (median): ${ref.toFixed(2)} ms; rows gone / reference: ${(pct(times, 0.5) / ref).toFixed(2)}`);
} finally {
  await close();
}
process.exit(failed ? 1 : 0);
