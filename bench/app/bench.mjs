// The front-end's benchmarks in the real app: `build/velto` in its own WebKitGTK, driven
// through WebKitWebDriver, each figure beside its reference measured in the same run.
//   keys    a key in a 5,000-block (1 MiB) note and in a 200-block note, from its keydown to
//           the second animation frame after it (p50, p95), beside a plain textarea put on
//           the same page and typed in the same way, in alternating rounds;
//   open    a small note clicked right after a 1 MiB note was shown, beside a small note
//           clicked after a small note (click → text in the editor → two frames);
//   launch  asking the driver for the window → the first `[data-note-path]` row, for each
//           vault size, beside the same app on a 10-note vault, launches alternating; with
//           the page cache warm, and after the vault, the home, the app and the web
//           engine's libraries were taken out of it;
//   memory  resident memory of `velto` plus its WebKitWebProcess 5 s after the first row of
//           a warm launch, beside the 10-note vault's;
//   search  the note list's search on the 10,000-note vault: from the run of its 180 ms
//           timer to the painted rows (no reference: the work itself is the figure).
// The vaults (see vaults.mjs for their notes) are kept in --vaults and written once.
// Benchmarks, not tests: nothing here fails a build.
// Usage: bench/app/run.sh build/velto OUT [--only keys,open,launch,memory,search]
//        [--sizes 10000,100000] [--runs 3] [--vaults DIR]
import fs from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { app, home, run, screenshot, sleep } from '../../tests/e2e-app/lib.mjs';
import { evict, launch, prepareHome } from './instance.mjs';
import { caretInEditor, focusPlainField, openTimed, removePlainField, revealRow, searchTimed, typeTimed } from './page.mjs';
import { editorVault, listedVault } from './vaults.mjs';

const flags = process.argv.slice(4);
const opt = (name, fallback) => {
  const i = flags.indexOf(`--${name}`);
  return i >= 0 ? flags[i + 1] : fallback;
};
const only = new Set(opt('only', 'keys,open,launch,memory,search').split(','));
const sizes = opt('sizes', '10000,100000').split(',').map(Number);
const runs = Number(opt('runs', '3'));
const vaultRoot = path.resolve(opt('vaults', '/tmp/velto-bench-vaults'));
// --against OTHER: the launch and memory figures of another build (the one before a change)
// too, its launches alternating with this build's.
const against = opt('against', null);
const builds = against ? [['this build', app], ['against', path.resolve(against)]] : [['', app]];

const pct = (values, p) => {
  const v = [...values].sort((a, b) => a - b);
  if (!v.length) return Number.NaN;
  // The median of an even count is the mean of the middle two (two launches: not the slower).
  if (p === 0.5 && v.length % 2 === 0) return (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  return v[Math.min(v.length - 1, Math.floor(p * v.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;
const rows = [];
const row = (measure, figure, reference, ratio) => {
  rows.push({ measure, figure, reference, ratio });
  console.log(`  ${measure}: ${figure}   reference ${reference}   ${ratio}`);
};
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');

console.log(`real-app benchmarks (WebKitGTK), load average ${load()}`);

/** What the window showed when the run stopped, to look at. */
const shot = () => {
  try {
    screenshot('stopped');
  } catch { /* no screen */ }
};

/** The page's own marks of the vault's first load (ms since the page began), as one line. */
const loadingMarks = () => run(`const seen = new Set();
  return performance.getEntriesByType('mark').filter((m) => m.name.startsWith('velto:') && !seen.has(m.name) && seen.add(m.name))
    .map((m) => m.name.slice(6) + ' ' + Math.round(m.startTime)).join(', ')`).catch(() => '?');

let homes = 0;
/** A home that opens VAULT, past the onboarding screens (one launch to set them). */
async function homeFor(vault) {
  const dir = prepareHome(path.join(home, `h${homes += 1}`), vault);
  const first = await launch(dir, { presets: true });
  await first.stop();
  return dir;
}

try {
  if (only.has('keys') || only.has('open')) {
    const { dir } = editorVault(vaultRoot, 40);
    const instance = await launch(await homeFor(dir));
    try {
      await run("window.__veltoTest.dispatchAppCommand('go-all-notes')");
      if (only.has('keys')) {
        for (const [label, file, heading, paragraph] of [
          ['5,000-block (1 MiB) note', 'big-1.md', 'Big note 1', 'Paragraph 3:'],
          ['200-block note', 'mid.md', 'Mid note', 'Paragraph 3:'],
        ]) {
          await revealRow(`/${file}`);
          await openTimed(`/${file}`, heading);
          await sleep(2000);
          const editor = [];
          const plain = [];
          for (let round = 0; round < 2 * runs; round += 1) {
            await caretInEditor(paragraph);
            editor.push(...await typeTimed(20));
            await focusPlainField();
            plain.push(...await typeTimed(20));
            await removePlainField();
          }
          const [e95, p95] = [pct(editor, 0.95), pct(plain, 0.95)];
          row(`key → painted, ${label}, p95 (p50)`, `${ms(e95)} (${ms(pct(editor, 0.5))})`,
            `textarea ${ms(p95)} (${ms(pct(plain, 0.5))})`, `${(e95 / p95).toFixed(2)}×`);
        }
      }
      if (only.has('open')) {
        const afterBig = [];
        const afterSmall = [];
        const small = (i) => [`/small-${String(i).padStart(2, '0')}.md`, `Small body ${i} last.`];
        const show = async (suffix, needle) => {
          await revealRow(suffix);
          const t = await openTimed(suffix, needle);
          await sleep(500);
          return t;
        };
        for (let round = 0; round < Math.min(10, 3 * runs); round += 1) {
          await show(...small(4 * round));
          afterSmall.push(await show(...small(4 * round + 1)));
          await show(round % 2 ? '/big-2.md' : '/big-1.md', round % 2 ? 'Big note 2' : 'Big note 1');
          afterBig.push(await show(...small(4 * round + 2)));
        }
        const [b, s] = [pct(afterBig, 0.5), pct(afterSmall, 0.5)];
        row('small note right after a 1 MiB note, median (max)', `${ms(b)} (${ms(Math.max(...afterBig))})`,
          `small after small ${ms(s)} (${ms(Math.max(...afterSmall))})`, `${(b / s).toFixed(2)}×`);
      }
    } catch (e) {
      shot();
      throw e;
    } finally {
      await instance.stop();
    }
  }

  if (only.has('launch') || only.has('memory') || only.has('search')) {
    const ref = listedVault(vaultRoot, 10).dir;
    const refHome = await homeFor(ref);
    for (const size of sizes) {
      const made = Date.now();
      const { dir, made: written } = listedVault(vaultRoot, size);
      if (written) console.log(`  (${size} notes written to ${dir} in ${((Date.now() - made) / 1000).toFixed(0)} s)`);
      const bigHome = await homeFor(dir);
      const figures = builds.map(() => ({ warm: { big: [], ref: [] }, cold: { big: [], ref: [] }, mem: { big: [], ref: [] } }));
      let searches = null;
      for (let i = 0; i < runs; i += 1) {
        for (const [key, h, vault] of [['ref', refHome, ref], ['big', bigHome, dir]]) {
          for (const [b, [, binary]] of builds.entries()) {
            const { warm, cold, mem } = figures[b];
            const instance = await launch(h, { binary });
            try {
              warm[key].push(instance.firstRowMs);
              console.log(`     (${key === 'ref' ? 10 : size} notes${builds.length > 1 ? `, ${builds[b][0]}` : ''}, warm: ${(instance.firstRowMs / 1000).toFixed(2)} s; in the page: ${await loadingMarks()})`);
              await sleep(5000);
              mem[key].push(instance.rssMiB());
              if (b === 0 && key === 'big' && size === 10000 && only.has('search') && i === runs - 1) {
                searches = await searchTimed(['plan', 'budget', 'zzz', 'weekly 3', 'garden', 'q', 'review 1', '', 'design 4', 'e'], 3);
              }
            } finally {
              await instance.stop();
            }
            if (!only.has('launch')) continue;
            evict([vault, h, binary]);
            const coldInstance = await launch(h, { binary });
            cold[key].push(coldInstance.firstRowMs);
            console.log(`     (${key === 'ref' ? 10 : size} notes${builds.length > 1 ? `, ${builds[b][0]}` : ''}, cold: ${(coldInstance.firstRowMs / 1000).toFixed(2)} s)`);
            await coldInstance.stop();
          }
        }
      }
      const listed = (v) => v.map((t) => (t / 1000).toFixed(2)).join(', ');
      for (const [b, [name]] of builds.entries()) {
        const { warm, cold, mem } = figures[b];
        const tag = name ? ` [${name}]` : '';
        if (only.has('launch')) {
          for (const [label, m] of [['page cache warm', warm], ['page cache dropped', cold]]) {
            const [x, r] = [pct(m.big, 0.5), pct(m.ref, 0.5)];
            row(`launch → first row, ${size} notes, ${label}, median of ${runs} (each, s)${tag}`, `${(x / 1000).toFixed(2)} s (${listed(m.big)})`,
              `10 notes ${(r / 1000).toFixed(2)} s (${listed(m.ref)})`, `${(x / r).toFixed(2)}×`);
          }
        }
        if (only.has('memory')) {
          const [x, r] = [pct(mem.big, 0.5), pct(mem.ref, 0.5)];
          row(`memory (velto + web process), ${size} notes, median${tag}`, `${x.toFixed(0)} MiB`, `10 notes ${r.toFixed(0)} MiB`, `+${(x - r).toFixed(0)} MiB`);
        }
      }
      if (searches) {
        row('list search, from the 180 ms timer to painted rows, 10000 notes, median (p95)',
          `${ms(pct(searches, 0.5))} (${ms(pct(searches, 0.95))}) over ${searches.length}`, '—', '');
      }
    }
  }
} finally {
  console.log(`load average at the end ${load()}`);
  fs.writeFileSync(path.join(process.argv[3], 'figures.json'), JSON.stringify(rows, null, 2));
  fs.rmSync(home, { recursive: true, force: true });
}
process.exit(0);
