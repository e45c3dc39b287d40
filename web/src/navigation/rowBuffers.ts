// The note list's rows are drawn in two buffers, one shown and one hidden under it. The rows
// of a search that is still pausing are drawn in the hidden one while the user waits: when
// the pause ends, the buffer that holds them is shown and the other hidden, so applying the
// search neither renders rows nor lays them out and measures them again; it shows them.

export type BufferIndex = 0 | 1;

export interface RowBuffers<T> {
  /** The buffer shown. */
  readonly front: BufferIndex;
  /** The list each buffer draws. */
  readonly lists: readonly [T, T];
}

/**
 * The buffers of a render, from the last committed ones. The front draws `shown`: the hidden
 * buffer becomes the front when it already holds `shown` (a swap, which redraws neither), and
 * else the front draws it in place. The hidden buffer draws `hidden`, or keeps what it holds
 * when that is null (or the list shown). Answers `last` itself when nothing changes.
 */
export function placeLists<T>(last: RowBuffers<T>, shown: T, hidden: T | null): RowBuffers<T> {
  const swap = last.lists[last.front] !== shown && last.lists[1 - last.front] === shown;
  const front: BufferIndex = swap ? (last.front === 0 ? 1 : 0) : last.front;
  const back: BufferIndex = front === 0 ? 1 : 0;
  const backList = hidden === null || hidden === shown ? last.lists[back] : hidden;
  if (front === last.front && last.lists[front] === shown && last.lists[back] === backList) return last;
  return { front, lists: front === 0 ? [shown, backList] : [backList, shown] };
}
