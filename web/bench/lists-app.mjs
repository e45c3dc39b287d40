// Note list benchmark in the real app: WebKitGTK through WebKitWebDriver, over a generated
// vault of 10,000 notes on disk (five types, twenty folders) made and set active by the
// bench. Figures: a sidebar selection to painted rows, and one entry patched as typing
// patches it to the painted row, with the limits of the browser-mode fixture run beside
// them (medians and p95, the load printed). Not a test.
// Usage (a display and a session bus of its own, as the real-app flows have):
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node web/bench/lists-app.mjs PATH/TO/velto OUT-DIR [--notes N]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { loadavg } from 'node:os';
import { ROWS, installPaintProbe, measurePatches, measureSwitches } from './listsPage.mjs';
import { pct, reporter } from './benchPage.mjs';
import { env, configDir, stateFile, freePort, home, makeVault, openVault, run, setSession, startSession, until, waitForBridge } from '../../tests/e2e-app/lib.mjs';

const flag = process.argv.indexOf('--notes');
const NOTES = flag > 0 ? Number(process.argv[flag + 1]) : 10000;
const LIMITS = { switch: 50, patch: 16 };
const TYPES = ['Project', 'Person', 'Event', 'Topic', 'Note'];
const WORDS = ['plan', 'review', 'notes', 'draft', 'meeting', 'summary', 'ideas', 'budget', 'roadmap', 'follow-up'];

/** The vault's files: type notes, then notes spread over folders with a title, a type and a body. */
function vaultFiles(count) {
  const files = {};
  for (const type of TYPES.slice(0, 4)) files[`${type.toLowerCase()}.md`] = `---\ntype: Type\n---\n\n# ${type}\n`;
  for (let i = 0; i < count; i += 1) {
    const type = TYPES[i % TYPES.length];
    const title = `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i}`;
    const body = Array.from({ length: 3 + (i % 5) }, (_, k) => `${WORDS[(i + k) % WORDS.length]} line ${k} of note ${i}.`).join(' ');
    files[`area-${i % 20}/note-${i}.md`] = `---\ntype: ${type}\nstatus: ${i % 7 === 0 ? 'Active' : 'Done'}\n---\n\n# ${title}\n\n${body}\n`;
  }
  return files;
}

/** FN (one of listsPage.mjs's) run in the page with ARG; its answer. */
async function inPage(session, fn, arg) {
  const answer = await session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (${fn})(arguments[0]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [arg],
  );
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

fs.mkdirSync(configDir, { recursive: true });
fs.writeFileSync(stateFile, JSON.stringify({ main: { x: 0, y: 0, width: 1400, height: 900 }, coordinate_space: 'logical' }));
const driverPort = await freePort();
const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], { env, stdio: ['ignore', 'inherit', 'inherit'] });
const { report, failed } = reporter();
let session = null;
try {
  await until('WebKitWebDriver', async () => (await fetch(`http://127.0.0.1:${driverPort}/status`)).ok);
  session = await startSession(driverPort);
  setSession(session);
  await session.setTimeouts(undefined, undefined, 300000);
  await waitForBridge(session);

  const made = Date.now();
  const vault = makeVault('Bench Vault', vaultFiles(NOTES), { git: false });
  console.log(`lists app benchmark: ${NOTES} notes written to ${vault.dir} in ${Date.now() - made} ms`);
  await openVault(vault.dir);
  // Every note listed (the type notes are notes too).
  await until('the listing', () => run(`return Number((document.querySelector('[data-testid="sidebar-all-notes"]')?.textContent ?? '').replace(/\\D+/g, '')) >= ${NOTES}`), 300000);
  await run("window.__veltoTest.dispatchAppCommand('go-all-notes')");
  await until('the rows', () => run(`return document.querySelectorAll(${JSON.stringify(ROWS)}).length > 0`), 60000);
  await until('the long-task observer', () => run(`
    if (!window.__longTasks) {
      window.__longTasks = [];
      try {
        new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration }); })
          .observe({ type: 'longtask', buffered: true });
        window.__longTasksSeen = PerformanceObserver.supportedEntryTypes?.includes('longtask') === true;
      } catch { /* WebKit may not report long tasks */ }
    }
    return true;`), 10000);

  const targets = ['[data-testid="sidebar-inbox"]', '[data-section-type="Project"]', '[data-folder-path="area-3"]',
    '[data-section-type="Person"]', '[data-testid="sidebar-all-notes"]'];
  await until('the sidebar rows', () => run(`return ${JSON.stringify(targets)}.every((s) => !!document.querySelector(s))`), 60000);
  await run(`(${installPaintProbe})(); return true;`);
  const switches = await inPage(session, measureSwitches, { rows: ROWS, rounds: 4, targets });
  await run("document.querySelector('[data-testid=\"sidebar-all-notes\"]').click()");
  const patches = await inPage(session, measurePatches, { rows: ROWS, count: 30 });

  console.log(`lists app benchmark (WebKitGTK, ${NOTES} notes on disk), load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  report('selection switch to painted rows (median)', pct(switches, 0.5), LIMITS.switch);
  console.log(`     selection switch p95: ${pct(switches, 0.95).toFixed(2)} ms`);
  report('entry patch to painted row (median)', pct(patches.times, 0.5), LIMITS.patch);
  const longTasks = await run('return window.__longTasksSeen === true');
  console.log(`     entry patch p95: ${pct(patches.times, 0.95).toFixed(2)} ms; longest task ${longTasks ? `${patches.longest.toFixed(0)} ms` : 'not reported by this engine'}`);
} finally {
  await session?.deleteSession().catch(() => undefined);
  driver.kill();
  fs.rmSync(home, { recursive: true, force: true });
}
process.exit(failed() ? 1 : 0);
