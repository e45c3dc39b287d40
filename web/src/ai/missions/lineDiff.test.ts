import { describe, expect, it } from 'vitest';
import { lineDiff, MAX_DIFF_CELLS, type DiffLine } from './lineDiff';

// The walk over the whole texts, without trimming the common start.
function plainWalk(a: string[], b: string[]): Array<[string, string]> {
  const n = a.length;
  const m = b.length;
  const L = Array.from({ length: n + 1 }, () => new Array<number>(m + 1).fill(0));
  for (let i = n - 1; i >= 0; i -= 1) for (let j = m - 1; j >= 0; j -= 1) L[i][j] = a[i] === b[j] ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1]);
  const out: Array<[string, string]> = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      out.push(['equal', a[i++]]);
      j += 1;
    }
    else if (L[i + 1][j] >= L[i][j + 1]) out.push(['removed', a[i++]]);
    else out.push(['added', b[j++]]);
  }
  while (i < n) out.push(['removed', a[i++]]);
  while (j < m) out.push(['added', b[j++]]);
  return out;
}

function flatten(lines: DiffLine[]): Array<[string, string]> {
  return lines.flatMap((line): Array<[string, string]> => line.kind === 'changed'
    ? [['removed', line.before.map((s) => s.text).join('')], ['added', line.after.map((s) => s.text).join('')]]
    : [[line.kind, line.text]]);
}

function lines(result: ReturnType<typeof lineDiff>): DiffLine[] {
  if (result.tooLarge) throw new Error('unexpected notice');
  return result.lines;
}

describe('lineDiff', () => {
  it('marks only the changed word of a changed line', () => {
    expect(lines(lineDiff('title\nthe quick fox\nend', 'title\nthe slow fox\nend'))).toEqual([
      { kind: 'equal', text: 'title' },
      {
        kind: 'changed',
        before: [{ kind: 'equal', text: 'the ' }, { kind: 'removed', text: 'quick' }, { kind: 'equal', text: ' fox' }],
        after: [{ kind: 'equal', text: 'the ' }, { kind: 'added', text: 'slow' }, { kind: 'equal', text: ' fox' }],
      },
      { kind: 'equal', text: 'end' },
    ]);
  });

  it('prefers a removal on ties and keeps additions and removals apart from changes', () => {
    expect(flatten(lines(lineDiff('a\nb', 'b\na')))).toEqual([['removed', 'a'], ['equal', 'b'], ['added', 'a']]);
    expect(lines(lineDiff('x', 'x\ny\nz')).map((l) => l.kind)).toEqual(['equal', 'added', 'added']);
  });

  it('gives the plain walk’s result on random pairs', () => {
    let seed = 7;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const words = ['a', 'b', 'c', 'a b', ''];
    for (let round = 0; round < 300; round += 1) {
      const a = Array.from({ length: rand(9) }, () => words[rand(words.length)]);
      const b = rand(2) ? [...a.slice(0, rand(a.length + 1)), ...Array.from({ length: rand(5) }, () => words[rand(words.length)])] : Array.from({ length: rand(9) }, () => words[rand(words.length)]);
      const [sent, received] = [a.join('\n'), b.join('\n')];
      expect(flatten(lines(lineDiff(sent, received)))).toEqual(plainWalk(sent.split('\n'), received.split('\n')));
    }
  });

  it('answers a notice instead of a table above the cell limit, after trimming the common start', () => {
    const side = Math.ceil(Math.sqrt(MAX_DIFF_CELLS)) + 1;
    const a = Array.from({ length: side }, (_, i) => `a${i}`).join('\n');
    const b = Array.from({ length: side }, (_, i) => `b${i}`).join('\n');
    expect(lineDiff(a, b).tooLarge).toBe(true);
    const shared = Array.from({ length: side }, (_, i) => `s${i}`).join('\n');
    expect(lineDiff(`${shared}\nold`, `${shared}\nnew`).tooLarge).toBe(false);
  });
});
