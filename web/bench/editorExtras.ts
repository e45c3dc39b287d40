// The page side of bench/web/editor-extras.mjs: the table of contents of a long note in the
// worker (and on the page for reference), and finding and replacing in a 1 MiB raw text.
import { requestToc } from '../src/editor/toc/tocRequest';
import { buildTocFromMarkdown } from '../src/editor/toc/tocTree';
import { findMatches, replaceAllChanges } from '../src/editor/raw/find';

function longNote(headings: number): string {
  const lines: string[] = ['# Long note', ''];
  for (let i = 0; i < headings; i += 1) {
    lines.push(`${'#'.repeat((i % 3) + 1)} Heading ${i} with [a link](https://example.com/${i})`, '');
    lines.push(`Paragraph ${i}: ${'words and more words '.repeat(20)}`, '');
    if (i % 50 === 0) lines.push('```sh', '# a comment, not a heading', '```', '');
  }
  return lines.join('\n');
}

/** A 1 MiB text with `matches` occurrences of "needle". */
function mebibyteText(matches: number): string {
  const filler = 'lorem ipsum dolor sit amet ';
  const chunk = Math.floor((1024 * 1024) / matches) - 'needle'.length;
  let text = '';
  const piece = filler.repeat(Math.ceil(chunk / filler.length)).slice(0, chunk);
  for (let i = 0; i < matches; i += 1) text += piece + 'needle';
  return text;
}

const fastest = (list: number[]) => Math.min(...list);

export async function runExtrasBench(rounds: number) {
  const note = longNote(2000);
  // The first request starts the worker: timed apart from the warm ones.
  let t0 = performance.now();
  const first = await requestToc('Long note', note);
  const tocCold = performance.now() - t0;
  const worker: number[] = [];
  const onPage: number[] = [];
  for (let r = 0; r < rounds; r += 1) {
    t0 = performance.now();
    await requestToc('Long note', note);
    worker.push(performance.now() - t0);
    t0 = performance.now();
    buildTocFromMarkdown('Long note', note);
    onPage.push(performance.now() - t0);
  }
  const count = (item: { children: unknown[] }): number => item.children.reduce<number>((n, c) => n + 1 + count(c as { children: unknown[] }), 0);

  const text = mebibyteText(10_000);
  const find: number[] = [];
  const replace: number[] = [];
  let found = 0;
  for (let r = 0; r < rounds; r += 1) {
    t0 = performance.now();
    const result = findMatches(text, 'needle', { regex: false, caseSensitive: false });
    find.push(performance.now() - t0);
    found = result.matches.length;
    t0 = performance.now();
    const changes = replaceAllChanges(text, result.matches, 'needle', 'pin', { regex: false, caseSensitive: false });
    let out = '';
    let at = 0;
    for (const c of changes) {
      out += text.slice(at, c.from) + c.insert;
      at = c.to;
    }
    out += text.slice(at);
    replace.push(performance.now() - t0);
    if (out.length !== text.length - 3 * found) throw new Error('replace all lost text');
  }
  return {
    headings: count(first),
    tocCold,
    tocWorker: fastest(worker),
    tocOnPage: fastest(onPage),
    textBytes: text.length,
    found,
    find: fastest(find),
    replaceAll: fastest(replace),
  };
}
