// Line diff of two snapshots: a longest-common-subsequence table from the ends, walked from
// the start, preferring removals on ties; a removal directly followed by an addition is one
// changed line whose words are diffed the same way. A library diff breaks ties differently,
// so the walk is our own.

export type SegmentKind = 'equal' | 'removed' | 'added';
export interface Segment {
  kind: SegmentKind;
  text: string;
}

export type DiffLine =
  | { kind: 'equal' | 'removed' | 'added'; text: string }
  | { kind: 'changed'; before: Segment[]; after: Segment[] };

export type LineDiffResult = { tooLarge: false; lines: DiffLine[] } | { tooLarge: true; cells: number };

/** Above this many table cells the diff is not computed: the reader shows a notice. */
export const MAX_DIFF_CELLS = 4_000_000;

type Op = { kind: SegmentKind; index: number };

/** Each item as a number, equal numbers for equal items: the table then compares numbers. */
function intern<T>(a: readonly T[], b: readonly T[], from: number): [Int32Array, Int32Array] {
  const ids = new Map<T, number>();
  const idsOf = (list: readonly T[]) => {
    const out = new Int32Array(list.length - from);
    for (let k = from; k < list.length; k += 1) {
      let id = ids.get(list[k]);
      if (id === undefined) {
        id = ids.size;
        ids.set(list[k], id);
      }
      out[k - from] = id;
    }
    return out;
  };
  return [idsOf(a), idsOf(b)];
}

/** The walk over a[from..] and b[from..]; the table is sized for what is left. */
function walk<T>(a: readonly T[], b: readonly T[], from: number): Op[] {
  const ops: Op[] = [];
  for (let k = 0; k < from; k += 1) ops.push({ kind: 'equal', index: k });
  const [ia, ib] = intern(a, b, from);
  const n = ia.length;
  const m = ib.length;
  const width = m + 1;
  const table = new Uint32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i -= 1) {
    const ai = ia[i];
    const row = i * width;
    const below = row + width;
    for (let j = m - 1; j >= 0; j -= 1) {
      if (ai === ib[j]) {
        table[row + j] = table[below + j + 1] + 1;
      } else {
        const down = table[below + j];
        const right = table[row + j + 1];
        table[row + j] = down > right ? down : right;
      }
    }
  }
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (ia[i] === ib[j]) {
      ops.push({ kind: 'equal', index: from + i });
      i += 1;
      j += 1;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) {
      ops.push({ kind: 'removed', index: from + i });
      i += 1;
    } else {
      ops.push({ kind: 'added', index: from + j });
      j += 1;
    }
  }
  for (; i < n; i += 1) ops.push({ kind: 'removed', index: from + i });
  for (; j < m; j += 1) ops.push({ kind: 'added', index: from + j });
  return ops;
}

/** Length of the common leading run: the walk takes equal items first, so trimming it changes nothing. */
function commonPrefix<T>(a: readonly T[], b: readonly T[]): number {
  const limit = Math.min(a.length, b.length);
  let k = 0;
  while (k < limit && a[k] === b[k]) k += 1;
  return k;
}

/** Cells of the table the diff of a and b needs. */
export const diffCells = (n: number, m: number, prefix: number) => (n - prefix) * (m - prefix);

const TOKEN = /\s+|\S+/g;

function pushSegment(out: Segment[], kind: SegmentKind, text: string): void {
  const last = out[out.length - 1];
  if (last && last.kind === kind) last.text += text;
  else out.push({ kind, text });
}

export function wordDiff(before: string, after: string): { before: Segment[]; after: Segment[] } {
  const a = before.match(TOKEN) ?? [];
  const b = after.match(TOKEN) ?? [];
  const prefix = commonPrefix(a, b);
  // A pair of enormous lines is shown whole rather than tabled.
  if (diffCells(a.length, b.length, prefix) > MAX_DIFF_CELLS) {
    return { before: [{ kind: 'removed', text: before }], after: [{ kind: 'added', text: after }] };
  }
  const out = { before: [] as Segment[], after: [] as Segment[] };
  for (const op of walk(a, b, prefix)) {
    if (op.kind === 'equal') {
      pushSegment(out.before, 'equal', a[op.index]);
      pushSegment(out.after, 'equal', a[op.index]);
    } else if (op.kind === 'removed') pushSegment(out.before, 'removed', a[op.index]);
    else pushSegment(out.after, 'added', b[op.index]);
  }
  return out;
}

export function lineDiff(sent: string, received: string): LineDiffResult {
  const a = sent.split('\n');
  const b = received.split('\n');
  const prefix = commonPrefix(a, b);
  const cells = diffCells(a.length, b.length, prefix);
  if (cells > MAX_DIFF_CELLS) return { tooLarge: true, cells };
  const ops = walk(a, b, prefix);
  const lines: DiffLine[] = [];
  for (let k = 0; k < ops.length; k += 1) {
    const op = ops[k];
    const next = ops[k + 1];
    if (op.kind === 'removed' && next?.kind === 'added') {
      lines.push({ kind: 'changed', ...wordDiff(a[op.index], b[next.index]) });
      k += 1;
    } else {
      lines.push({ kind: op.kind, text: op.kind === 'added' ? b[op.index] : a[op.index] });
    }
  }
  return { tooLarge: false, lines };
}
