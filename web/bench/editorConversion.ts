// Runs in the benchmark's browser page: times note text → blocks → note text through the
// editor's conversion against a remark-parse + remark-gfm + remark-stringify trip of the
// same texts.
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkStringify from 'remark-stringify';
import { unified } from 'unified';
import { noteTextToBlocks, serializeBlocks, splitFrontmatter } from '../src/editor/markdown';
import { forgetMarkedPieces } from '../src/editor/markdown/literalPass';
import { createHeadlessNoteEditor } from '../src/editor/schema';
import { fixtureNoteTexts, largeNoteText } from './notes';

export interface ConversionFigures {
  set: string;
  notes: number;
  bytes: number;
  oursMs: number;
  remarkMs: number;
  /** The editor component's own reader and writer alone, without this layer's rewrites. */
  componentMs: number;
  ratio: number;
}

/**
 * Both sides run in alternating rounds, so a busy machine slows them alike, and the fastest
 * round of each counts: load only ever adds time.
 */
function timeAlternating(rounds: number, runs: Array<() => void>): number[] {
  for (const run of runs) run(); // warm-up: code paths compiled, lazy tables built
  const best = runs.map(() => Infinity);
  for (let r = 0; r < rounds; r += 1) {
    runs.forEach((run, i) => {
      const start = performance.now();
      run();
      best[i] = Math.min(best[i], performance.now() - start);
    });
  }
  return best;
}

export function runConversionBench(rounds = 5): ConversionFigures[] {
  const editor = createHeadlessNoteEditor();
  const remark = unified().use(remarkParse).use(remarkGfm).use(remarkStringify);
  const sets: Array<[string, string[]]> = [['fixture notes', fixtureNoteTexts()], ['1 MiB note', [largeNoteText()]]];
  return sets.map(([set, texts]) => {
    const bodies = texts.map((t) => splitFrontmatter(t).body);
    let sink = 0;
    const [oursMs, remarkMs, componentMs] = timeAlternating(rounds, [
      () => {
        // A first read each round: the pieces marked in the last one are not reused.
        forgetMarkedPieces();
        for (const text of texts) sink += serializeBlocks(editor, noteTextToBlocks(editor, text, { context: 'bench' }), 'bench')?.length ?? 0;
      },
      () => {
        for (const body of bodies) sink += String(remark.processSync(body)).length;
      },
      () => {
        for (const body of bodies) sink += editor.blocksToMarkdownLossy(editor.tryParseMarkdownToBlocks(body)).length;
      },
    ]);
    if (sink < 0) throw new Error('unreachable');
    return { set, notes: texts.length, bytes: texts.reduce((n, t) => n + t.length, 0), oursMs, remarkMs, componentMs, ratio: oursMs / remarkMs };
  });
}
