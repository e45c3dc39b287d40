// Mission screens benchmark in Chromium (playwright-core), one run over the modules as the
// dev server serves them: the reader's diff of two 2,000-line snapshots, the hash and
// expert edits of a 1 MiB deliverable, and the inspector's mission panels drawn for a
// 2 MiB mission note (first draw and a redraw after an edit).
// Usage: node bench/missions.mjs   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { launchChromium, startVite } from './benchPage.mjs';

const LIMITS = { diff: 250, certificate: 100, panels: 100 };

const vite = await startVite();
const { base } = vite;

const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(`${base}/bench/blank`);

const results = await page.evaluate(async (origin) => (await import(`${origin}/bench/missionsEntry.ts`)).run(), base);

await browser.close();
await vite.close();
const row = (label, ms, limit) => `${label.padEnd(46)} ${ms.toFixed(1).padStart(8)} ms  ${(ms / results.reference).toFixed(1).padStart(6)}x ref  (limit ${limit} ms)${ms <= limit ? '' : '  OVER'}`;
console.log(`snapshots ${results.sizes.sent} B, deliverable note ${results.sizes.note} B, mission note ${results.sizes.big} B; panels drawn: ${results.drawn}; diff computed: ${results.diffComputed}`);
console.log(`reference (UTF-8 encode and decode of the 2 MiB note): ${results.reference.toFixed(1)} ms; medians of five runs`);
console.log(row('diff of two 2,000-line snapshots', results.diff, LIMITS.diff));
console.log(row('hash and expert edits of a 1 MiB deliverable', results.certificate, LIMITS.certificate));
console.log(row('mission panels of a 2 MiB note, first draw', results.first, LIMITS.panels));
console.log(row('mission panels of a 2 MiB note, after an edit', results.redraw, LIMITS.panels));
const over = results.diff > LIMITS.diff || results.certificate > LIMITS.certificate || results.first > LIMITS.panels || results.redraw > LIMITS.panels || !results.drawn || !results.diffComputed;
process.exit(over ? 1 : 0);
