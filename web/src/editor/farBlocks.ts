// The blocks of a long note far from the view are not rendered at all.
//
// Every top-level block has `content-visibility: auto` (richEditor.css): the page lays out
// only the blocks near the viewport. But the page works out which blocks are near it on
// every frame, for every block: in a note of thousands of blocks that check, and the hit
// test of every block that follows each change, cost more than the typing itself (some 20
// and 10 ms a frame at 5,000 blocks). So in a long note only a window of blocks around the
// view (a few screens above and below, and always the block holding the caret) keeps
// `auto`; the others get `content-visibility: hidden`, which keeps their last size and is
// never checked. The window moves as the view scrolls near its edge, as blocks come and go,
// and as the caret goes beyond it (a key such as Ctrl+End, a search, a link followed).
//
// The rule is a style sheet of the editor's own (the blocks are the editor component's
// elements, and an attribute written on them would read to it as an edit), naming the
// window by position among the top-level blocks.
import { RUNTIME_STYLE_NONCE } from '../theme/themeMode';

/** From this many top-level blocks the window is worked out in the frame that follows a change. */
export const FAR_BLOCKS_MIN = 400;
/**
 * Below this many every block keeps `content-visibility: auto`. Between the two the check
 * of every block still costs a few tenths of a millisecond a frame (each key's frame, the
 * frame of a pause's unsaved mark), but working the window out in the frame that shows
 * the note would slow its show: every block keeps `auto` until the page is idle, when the
 * window is worked out.
 */
export const FAR_BLOCKS_IDLE_MIN = 120;
/** The window reaches this many screens above and below the view. */
export const FAR_MARGIN_SCREENS = 2;

/** Blocks `first` to `last` (0-based, inclusive) keep `auto`. */
export interface BlockWindow {
  first: number;
  last: number;
}

/**
 * The window around the view [viewTop, viewBottom] widened by `margin` on both sides, over
 * `count` blocks laid out in order (`top(i)` and `bottom(i)` give a block's edges, in the
 * view's coordinates); the block `keep` is always in it.
 */
export function nearWindow(count: number, top: (i: number) => number, bottom: (i: number) => number, viewTop: number, viewBottom: number, margin: number, keep: number | null = null): BlockWindow {
  // First block ending below the window's top, last block starting above its bottom.
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bottom(mid) > viewTop - margin) hi = mid;
    else lo = mid + 1;
  }
  const first = lo;
  lo = first;
  hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (top(mid) < viewBottom + margin) lo = mid;
    else hi = mid - 1;
  }
  const last = Math.max(first, lo);
  if (keep === null || keep < 0 || keep >= count) return { first, last };
  return { first: Math.min(first, keep), last: Math.max(last, keep) };
}

/** The rule that hides the blocks outside the window of the editor marked `id`. */
export function farBlocksRule(id: string, window: BlockWindow): string {
  return `.velto-rich-editor[data-far-blocks="${id}"] .bn-editor > .bn-block-group > .bn-block-outer:not(:nth-child(n + ${window.first + 1}):nth-child(-n + ${window.last + 1})) { content-visibility: hidden; }`;
}

let editors = 0;

/**
 * Keeps the window of the editor whose scrolling element is `container` (the
 * `.velto-rich-editor` element) up to date; returns the function that stops it.
 */
export function watchFarBlocks(container: HTMLElement): () => void {
  const id = String(++editors);
  container.dataset.farBlocks = id;
  const style = document.createElement('style');
  style.setAttribute('nonce', RUNTIME_STYLE_NONCE);
  style.dataset.farBlocks = id;
  document.head.append(style);

  let current: (BlockWindow & { count: number; topPx: number; bottomPx: number }) | null = null;
  let frame = 0;
  let idle: (() => void) | null = null;

  const group = () => container.querySelector<HTMLElement>(':scope .bn-editor > .bn-block-group');
  const clear = () => {
    if (current === null) return;
    current = null;
    style.textContent = '';
  };

  /** Works the window out again from the blocks' places; `keep` joins it. */
  const update = (keep: number | null = null) => {
    const blocks = group()?.children;
    const count = blocks?.length ?? 0;
    if (!blocks || count < FAR_BLOCKS_IDLE_MIN || container.clientHeight === 0) {
      clear();
      return;
    }
    const origin = container.getBoundingClientRect().top - container.scrollTop;
    const edges = new Map<number, DOMRect>();
    const rect = (i: number) => {
      let r = edges.get(i);
      if (!r) {
        r = blocks[i].getBoundingClientRect();
        edges.set(i, r);
      }
      return r;
    };
    const top = (i: number) => rect(i).top - origin;
    const bottom = (i: number) => rect(i).bottom - origin;
    const view = container.clientHeight;
    const next = nearWindow(count, top, bottom, container.scrollTop, container.scrollTop + view, FAR_MARGIN_SCREENS * view, keep);
    const changed = !current || current.first !== next.first || current.last !== next.last;
    current = { ...next, count, topPx: top(next.first), bottomPx: bottom(next.last) };
    if (changed) style.textContent = farBlocksRule(id, next);
  };

  const cancelIdle = () => {
    idle?.();
    idle = null;
  };
  const schedule = () => {
    const count = group()?.childElementCount ?? 0;
    if (count >= FAR_BLOCKS_IDLE_MIN && count < FAR_BLOCKS_MIN && typeof requestIdleCallback === 'function') {
      // The blocks changed (another note, blocks added or removed): the window of before no
      // longer says which blocks are near the view, so every block is checked until then.
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      clear();
      if (idle) return;
      const handle = requestIdleCallback(() => {
        idle = null;
        update();
      }, { timeout: 1000 });
      idle = () => cancelIdleCallback(handle);
      return;
    }
    cancelIdle();
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      update();
    });
  };

  // Scrolling moves the window once the view comes within a screen of its edge (the
  // document's own ends excepted).
  const onScroll = () => {
    if (!current) {
      schedule();
      return;
    }
    const view = container.clientHeight;
    const top = container.scrollTop;
    const nearTop = current.first > 0 && top < current.topPx + view;
    const nearBottom = current.last < current.count - 1 && top + view > current.bottomPx - view;
    if (nearTop || nearBottom) update();
  };

  // The caret beyond the window brings the window to it: at once when the selection moves,
  // and again before a key acts (the browser's own editing must find the caret's block
  // rendered; a key can come before the selection's event).
  const onSelection = () => {
    if (!current) return;
    const selection = document.getSelection();
    const node = selection?.focusNode;
    const list = group();
    if (!selection || !node || !list || !list.contains(node)) return;
    let index: number;
    if (node === list) {
      // Between two blocks (Ctrl+End may leave the caret after the last one).
      index = Math.min(Math.max(selection.focusOffset - 1, 0), list.children.length - 1);
    } else {
      let block: Node | null = node;
      while (block && block.parentNode !== list) block = block.parentNode;
      if (!block) return;
      index = Array.prototype.indexOf.call(list.children, block) as number;
    }
    if (index >= 0 && (index < current.first || index > current.last)) update(index);
  };

  // Blocks added or removed, or the whole document replaced (another note shown).
  const mutations = new MutationObserver(() => {
    watchGroup();
    schedule();
  });
  let watched: HTMLElement | null = null;
  const watchGroup = () => {
    const list = group();
    if (list === watched) return;
    watched = list;
    mutations.disconnect();
    const editorRoot = container.querySelector<HTMLElement>(':scope .bn-editor');
    if (editorRoot) mutations.observe(editorRoot, { childList: true });
    if (list) mutations.observe(list, { childList: true });
  };
  // The editor's own element may appear after the surface is mounted.
  const rootWatch = new MutationObserver(() => {
    if (!group()) return;
    rootWatch.disconnect();
    watchGroup();
    schedule();
  });
  watchGroup();
  if (watched === null) rootWatch.observe(container, { childList: true, subtree: true });

  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
  resize?.observe(container);
  container.addEventListener('scroll', onScroll, { passive: true });
  // Ctrl+Home and Ctrl+End take the caret to a far end: the window goes there first.
  const onKey = (event: KeyboardEvent) => {
    if (current && (event.ctrlKey || event.metaKey) && (event.key === 'End' || event.key === 'Home')) update(event.key === 'End' ? current.count - 1 : 0);
    else onSelection();
  };
  document.addEventListener('selectionchange', onSelection);
  container.addEventListener('keydown', onKey, true);
  schedule();

  return () => {
    if (frame) cancelAnimationFrame(frame);
    cancelIdle();
    mutations.disconnect();
    rootWatch.disconnect();
    resize?.disconnect();
    container.removeEventListener('scroll', onScroll);
    document.removeEventListener('selectionchange', onSelection);
    container.removeEventListener('keydown', onKey, true);
    style.remove();
    if (container.dataset.farBlocks === id) delete container.dataset.farBlocks;
  };
}
