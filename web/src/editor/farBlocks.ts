// The blocks of a long note far from the view are not rendered at all.
//
// Every top-level block has `content-visibility: auto` (richEditor.css): the page lays out
// only the blocks near the viewport. But the page still works on every top-level block
// after each change: it checks on every frame which ones are near the view, it walks them
// all to place them again when one of them changes (a key), and its hit test of the
// pointer (after each frame, for hover) walks them all too. Even blocks with
// `content-visibility: hidden` take part in the last two: at 5,000 blocks some 11 and 8 ms
// a key. So in a long note only a window of blocks around the view (a few screens above and
// below, and always the block holding the caret) is rendered; the others get
// `display: none`, and the space they took is kept as padding above and below the window
// (their heights as last laid out, an estimate for a block never laid out), so that the
// scroll height and position stay. The window moves as the view scrolls near its edge, as
// blocks come and go, and as the caret goes beyond it (a key such as Ctrl+End, a heading
// chosen in the contents, a search): before the editor puts its selection into the page
// (`revealFarBlock`), and again on the page's own selection events.
//
// The rule is a style sheet of the editor's own (the blocks are the editor component's
// elements, and an attribute written on them would read to it as an edit), naming the
// window by position among the top-level blocks.
//
// The note's first and last blocks are never taken out of rendering: WebKit, on every
// change of the selection in an editable element (each key), finds the first and the last
// place a caret could go in the whole editable content, walking from each end over every
// node that is not rendered, at a cost that grows with the square of their number (a key
// in a 5,000-block note took most of a second, a selection moved by script as long). With
// a rendered block at each end the walk stops at once. Outside the window those two are
// out of the flow (their space stays in the padding), not seen and not hit by the pointer.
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

/** Height of a block never laid out: the `contain-intrinsic-size` estimate (1.5em of 16 px). */
export const UNMEASURED_BLOCK_PX = 24;

/** The space kept for the hidden blocks: above the window's first block and below its last. */
export interface FarPadding {
  top: number;
  bottom: number;
}

/**
 * The padding that stands for the blocks outside `window`, from each block's height and the
 * gap the page puts between two blocks (a block's margin from the one before it; the first
 * block has none). The window's first block keeps its own gap.
 */
export function farPadding(heights: readonly number[], gap: number, window: BlockWindow): FarPadding {
  let top = 0;
  for (let i = 0; i < window.first; i += 1) top += heights[i] + (i > 0 ? gap : 0);
  let bottom = 0;
  for (let i = window.last + 1; i < heights.length; i += 1) bottom += heights[i] + gap;
  return { top, bottom };
}

/**
 * What keeps a rendered block out of the flow, unseen and out of the pointer's way: the
 * note's first or last block while it is outside the window (see the top of this file).
 */
const OUT_OF_FLOW = 'position: absolute; top: 0; left: 0; right: 0; opacity: 0; pointer-events: none; content-visibility: visible;';

/**
 * The rule that hides the blocks outside the window of the editor marked `id` (of `count`
 * top-level blocks) and keeps their space; the first and the last block stay rendered.
 */
export function farBlocksRule(id: string, window: BlockWindow, padding: FarPadding, count: number): string {
  const scope = `.velto-rich-editor[data-far-blocks="${id}"] .bn-editor > .bn-block-group`;
  const rules = [
    `${scope} > .bn-block-outer:not(:first-child):not(:last-child):not(:nth-child(n + ${window.first + 1}):nth-child(-n + ${window.last + 1})) { display: none; }`,
    `${scope} { position: relative; padding-top: ${padding.top.toFixed(1)}px; padding-bottom: ${padding.bottom.toFixed(1)}px; }`,
  ];
  if (window.first > 0) rules.push(`${scope} > .bn-block-outer:first-child { ${OUT_OF_FLOW} }`);
  if (window.last < count - 1) rules.push(`${scope} > .bn-block-outer:last-child { ${OUT_OF_FLOW} }`);
  return rules.join('\n');
}

/** The least height a top-level block takes (a rule, an empty line): a view of H px holds at most H / this many. */
export const SMALLEST_BLOCK_PX = 20;

/**
 * The rule for the first frame of a note shown from its top (richEditor.css): the blocks
 * after as many as could fill a view of `viewHeight` px (and after the thirty laid out whole)
 * are not rendered, as the page would still style each one and check whether it is near
 * the view.
 */
export function openingRule(id: string, viewHeight: number): string {
  const shown = Math.max(30, Math.ceil(viewHeight / SMALLEST_BLOCK_PX));
  const scope = `.velto-rich-editor[data-far-blocks="${id}"][data-note-opening] .bn-editor > .bn-block-group`;
  // The last block stays rendered, out of the flow (see the top of this file): the swap
  // puts the selection at the note's start in this frame.
  return `${scope} > .bn-block-outer:nth-child(n + ${shown + 1}):not(:last-child) { display: none; }\n`
    + `${scope} { position: relative; }\n`
    + `${scope} > .bn-block-outer:nth-child(n + ${shown + 1}):last-child { ${OUT_OF_FLOW} }`;
}

/** The watchers by editor mark: the caret's block is brought into the window through them. */
const watchers = new Map<string, (index: number) => void>();

/**
 * Brings the top-level block `index` of the editor whose scrolling element is `container`
 * into its window at once, before the editor puts a selection there or scrolls to it.
 */
export function revealFarBlock(container: Element | null, index: number): void {
  const id = container instanceof HTMLElement ? container.dataset.farBlocks : undefined;
  if (id) watchers.get(id)?.(index);
}

let editors = 0;

/** A style element of the editor marked `id`, in the page's head, with the page's style nonce. */
function editorStyleElement(id: string): HTMLStyleElement {
  const style = document.createElement('style');
  style.setAttribute('nonce', RUNTIME_STYLE_NONCE);
  style.dataset.farBlocks = id;
  document.head.append(style);
  return style;
}

/**
 * Keeps the window of the editor whose scrolling element is `container` (the
 * `.velto-rich-editor` element) up to date; returns the function that stops it.
 */
export function watchFarBlocks(container: HTMLElement): () => void {
  const id = String(++editors);
  container.dataset.farBlocks = id;
  const style = editorStyleElement(id);
  const opening = editorStyleElement(id);
  let openingHeight = -1;
  const followView = () => {
    const height = container.clientHeight;
    if (height === openingHeight) return;
    openingHeight = height;
    opening.textContent = openingRule(id, Math.max(height, window.innerHeight));
  };
  followView();

  let current: (BlockWindow & { count: number; topPx: number; bottomPx: number; padTop: number }) | null = null;
  let frame = 0;
  let idle: (() => void) | null = null;
  // Each block's height as last laid out: a hidden block has no box to read.
  let heights = new WeakMap<Element, number>();

  const group = () => container.querySelector<HTMLElement>(':scope .bn-editor > .bn-block-group');
  const clear = () => {
    if (current === null) return;
    current = null;
    style.textContent = '';
  };

  /** Works the window out again from the blocks' heights; `keep` joins it. */
  const update = (keep: number | null = null) => {
    const list = group();
    const blocks = list?.children;
    const count = blocks?.length ?? 0;
    if (!list || !blocks || count < FAR_BLOCKS_IDLE_MIN || container.clientHeight === 0) {
      clear();
      return;
    }
    // The rendered blocks give their heights now: the window's places (blocks that came or
    // went shift the others, but a height is kept by block), or every block before the first window.
    const shownFrom = current ? Math.min(current.first, count - 1) : 0;
    const shownTo = current ? Math.min(current.last, count - 1) : count - 1;
    for (let i = shownFrom; i <= shownTo; i += 1) {
      const height = blocks[i].getBoundingClientRect().height;
      if (height > 0) heights.set(blocks[i], height);
    }
    const sizes: number[] = new Array(count);
    for (let i = 0; i < count; i += 1) sizes[i] = heights.get(blocks[i]) ?? UNMEASURED_BLOCK_PX;
    const gap = count > 1 ? parseFloat(getComputedStyle(blocks[Math.max(shownFrom, 1)]).marginTop) || 0 : 0;
    // Each block's top from the first block's, as if every block were laid out.
    const tops: number[] = new Array(count);
    let y = 0;
    for (let i = 0; i < count; i += 1) {
      if (i > 0) y += gap;
      tops[i] = y;
      y += sizes[i];
    }
    // Where the first block's top is in the scroller's content, less the padding kept for
    // the blocks hidden above.
    const origin = list.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop
      + (parseFloat(getComputedStyle(list).paddingTop) || 0) - (current?.padTop ?? 0);
    const top = (i: number) => origin + tops[i];
    const bottom = (i: number) => origin + tops[i] + sizes[i];
    const view = container.clientHeight;
    const next = nearWindow(count, top, bottom, container.scrollTop, container.scrollTop + view, FAR_MARGIN_SCREENS * view, keep);
    const padding = farPadding(sizes, gap, next);
    // The padding follows the heights even when the window stays (a block in it grew).
    const changed = !current || current.first !== next.first || current.last !== next.last || current.count !== count
      || Math.abs(current.padTop - padding.top) > 0.5;
    current = { ...next, count, topPx: top(next.first), bottomPx: bottom(next.last), padTop: changed ? padding.top : current!.padTop };
    if (changed) style.textContent = farBlocksRule(id, next, padding, count);
  };
  watchers.set(id, (index) => {
    if (current && (index < current.first || index > current.last)) update(index);
  });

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

  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(() => {
    followView();
    schedule();
  }) : null;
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
    opening.remove();
    watchers.delete(id);
    heights = new WeakMap();
    if (container.dataset.farBlocks === id) delete container.dataset.farBlocks;
  };
}
