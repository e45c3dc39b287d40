// A block's edit carried onto its source. The writer's text of the block before and after
// the edit tells what the user changed; where the writer's old text and the block's source
// agree around that change, the same change is made on the source, so everything else of
// it (soft breaks, link titles, reference links, bullet marks, padding) stays as written.
import { diff_match_patch as DiffMatchPatch, DIFF_DELETE, DIFF_EQUAL, DIFF_INSERT } from 'diff-match-patch';

const dmp = new DiffMatchPatch();
// A long block's diff gives up on the finest alignment after this many seconds: the result
// is still a valid diff, only coarser, and a coarse hunk falls back to the writer.
dmp.Diff_Timeout = 0.5;

interface Hunk {
  /** Replaced range of the old text, and what replaces it. */
  from: number;
  to: number;
  insert: string;
}

function hunksOf(oldText: string, newText: string): Hunk[] {
  const hunks: Hunk[] = [];
  let at = 0;
  let open: Hunk | null = null;
  const diffs = dmp.diff_main(oldText, newText);
  // One hunk per change the user made, not a scatter of single characters that happen to match.
  dmp.diff_cleanupSemantic(diffs);
  for (const [op, text] of diffs) {
    if (op === DIFF_EQUAL) {
      if (open) hunks.push(open);
      open = null;
      at += text.length;
      continue;
    }
    open ??= { from: at, to: at, insert: '' };
    if (op === DIFF_DELETE) {
      at += text.length;
      open.to = at;
    } else if (op === DIFF_INSERT) {
      open.insert += text;
    }
  }
  if (open) hunks.push(open);
  return hunks;
}

/** For each character of `a`, where it stands in `b`, or -1 when `b` has no counterpart. */
function alignment(a: string, b: string): Int32Array {
  const map = new Int32Array(a.length).fill(-1);
  let i = 0;
  let j = 0;
  for (const [op, text] of dmp.diff_main(a, b)) {
    if (op === DIFF_EQUAL) {
      for (let k = 0; k < text.length; k += 1) map[i + k] = j + k;
      i += text.length;
      j += text.length;
    } else if (op === DIFF_DELETE) {
      i += text.length;
    } else {
      j += text.length;
    }
  }
  return map;
}

/**
 * The source with the change from `oldText` to `newText` (two writer texts of one block)
 * made on it; null when a changed stretch has no exact counterpart in the source (the
 * caller then writes the block with the writer). Inserted line breaks take the source's
 * line ending. Text added at the block's end goes after all of its source (closing marks,
 * a reference label) unless `atSourceEnd` is false: then after the last character the
 * writer and the source share.
 */
export function carryEdit(source: string, oldText: string, newText: string, eol: string, atSourceEnd = true): string | null {
  if (oldText === newText) return source;
  const hunks = hunksOf(oldText, newText);
  const map = alignment(oldText, source);
  const placed: Array<{ from: number; to: number; insert: string }> = [];
  for (const hunk of hunks) {
    let from: number;
    let to: number;
    if (hunk.to > hunk.from) {
      // Every replaced character must stand in the source, side by side.
      from = map[hunk.from];
      if (from < 0) return null;
      for (let k = hunk.from + 1; k < hunk.to; k += 1) if (map[k] !== map[k - 1] + 1) return null;
      to = map[hunk.to - 1] + 1;
    } else if (hunk.from > 0 && map[hunk.from - 1] >= 0 && !(atSourceEnd && hunk.from === oldText.length && !source.slice(map[hunk.from - 1] + 1).includes('\n'))) {
      from = to = map[hunk.from - 1] + 1;
    } else if (hunk.from === 0) {
      from = to = 0;
    } else if (hunk.from === oldText.length || map[hunk.from] >= 0) {
      // After a stretch the source writes otherwise ("_a_" for "*a*", "[a]" for
      // "[a](/url)"): at that stretch's end in the source, before its trailing blanks.
      let last = hunk.from - 1;
      while (last >= 0 && map[last] < 0) last -= 1;
      const floor = last >= 0 ? map[last] + 1 : 0;
      let at = hunk.from === oldText.length ? source.length : map[hunk.from];
      while (at > floor && (source[at - 1] === ' ' || source[at - 1] === '\t')) at -= 1;
      // Not onto a later line (a quote's closing ">" line): then right after the shared text.
      if (source.slice(floor, at).includes('\n')) at = floor;
      from = to = at;
    } else {
      return null;
    }
    const previous = placed[placed.length - 1];
    if (previous && from < previous.to) return null;
    placed.push({ from, to, insert: eol === '\n' ? hunk.insert : hunk.insert.replace(/\r?\n/g, eol) });
  }
  let out = '';
  let at = 0;
  for (const p of placed) {
    out += source.slice(at, p.from) + p.insert;
    at = p.to;
  }
  return out + source.slice(at);
}
