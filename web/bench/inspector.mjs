// Inspector benchmark: the backlink index, the vault's status/tag/type lists, a keystroke's
// patch with the inspector shown, and the note pickers' search, over the browser-mode
// fixture (9,039 entries) and a generated vault of 50,000. The modules run in Node's V8
// (Chromium's engine) through Vite's loader; medians and p95 in ms. Not a test.
// Usage: node bench/inspector.mjs
import { loadModules } from './benchPage.mjs';

const loader = await loadModules('/src/shell/fixture/vault.ts', '/src/inspector/backlinkIndex.ts', '/src/inspector/propertiesModel.ts', '/src/inspector/noteSearch.ts');
const [fixture, index, model, search] = loader.modules;

const LIMITS = { index9k: 25, index50k: 150, patch: 8, picker9k: 5, picker50k: 25 };

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95) };
}
const time = (fn) => {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
};
const fmt = (x) => x.toFixed(2);

function generated(n) {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: n }, (_, i) => {
    const e = fixture.generatedEntry(i, now);
    // Every fifth note links to another one in its body and through a relationship.
    if (i % 5 === 0) return { ...e, outgoingLinks: [`Note ${(i * 7) % n}`], relationships: { belongs_to: [`[[bench/note-${(i * 3) % n}]]`] } };
    return e;
  });
}

function bench(label, entries, indexLimit, pickerLimit) {
  const builds = [];
  const references = [];
  for (let r = 0; r < 9; r += 1) {
    builds.push(time(() => index.buildBacklinkIndex(entries)));
    // The reference: one map of every entry's names and one lookup per link, the least an index does.
    references.push(time(() => {
      const names = new Map();
      for (const e of entries) names.set(e.title, e);
      let hits = 0;
      for (const e of entries) for (const t of e.outgoingLinks) if (names.has(t)) hits += 1;
      return hits;
    }));
  }
  const choices = [];
  for (let r = 0; r < 9; r += 1) choices.push(time(() => model.vaultChoices([...entries])));

  // Typing: every patch replaces one entry with a copy whose body fields changed; the
  // index and the vault lists must be carried, and one note's lookups stay cheap.
  let list = [...entries];
  const note = list[Math.floor(list.length / 2)];
  index.backlinkIndexFor(list);
  model.vaultChoices(list);
  const patches = [];
  for (let k = 0; k < 60; k += 1) {
    const at = list.indexOf(list.find((e) => e.path === note.path));
    list = list.map((e, i) => (i === at ? { ...e, snippet: `typing ${k}`, wordCount: k } : e));
    patches.push(time(() => {
      index.backlinkIndexFor(list);
      model.vaultChoices(list);
      const refs = index.referencedByFor(note, list);
      index.backlinksFor(note, list, refs);
    }));
  }

  const queries = ['m', 'me', 'mee', 'meet', 'meeti', 'meetin', 'meeting', 'meeting 1', 'q', 'qu', 'qui', 'quick', 'zz', ''];
  const keys = [];
  for (let r = 0; r < 3; r += 1) for (const q of queries) keys.push(time(() => search.searchNotesForPicker(entries, q, 8)));

  const rows = [
    ['index build', stats(builds), indexLimit],
    ['status/tag/type lists', stats(choices), null],
    ['patch with inspector shown', stats(patches), LIMITS.patch],
    ['picker keystroke', stats(keys), pickerLimit],
  ];
  console.log(`\n${label} (${entries.length} entries); index / reference map: ${fmt(stats(builds).median / Math.max(0.01, stats(references).median))}x`);
  for (const [name, s, limit] of rows) {
    const verdict = limit === null ? '' : s.median <= limit ? `  ok (≤ ${limit})` : `  OVER (${limit})`;
    console.log(`  ${name.padEnd(28)} median ${fmt(s.median).padStart(7)}  p95 ${fmt(s.p95).padStart(7)}${verdict}`);
  }
}

bench('fixture', fixture.buildFixture().entries, LIMITS.index9k, LIMITS.picker9k);
bench('generated', generated(50_000), LIMITS.index50k, LIMITS.picker50k);
await loader.close();
