// TeX math in the rich editor: rendered by KaTeX (its errors drawn in place), display-only;
// the formula's text is edited in the raw editor.
//
// KaTeX's markup is heavy (some thirty elements for "x_1^2 + \alpha"), and a note of
// hundreds of formulas spent most of its showing styling and laying them out. So a formula
// is drawn when it comes near the view: until then its element holds the TeX as plain text
// (the element itself, its label and its data-latex are there from the start). After the
// note is shown, the formulas not yet drawn are drawn a few at a time while the page is
// idle, so that scrolling meets drawn formulas. Drawn markup is kept by TeX and display
// mode, so a note opened again, or a formula repeated, is not rendered again; the formulas
// of a note, shown or read ahead, are rendered into that cache by a worker (tex.worker.ts)
// as soon as its blocks are known, or while the page is idle where there is none.
import katex from 'katex';
import 'katex/dist/katex.min.css';
import type { Translator } from '../../i18n/translate';
import { setRenderedMarkup } from './renderedMarkup';
import { renderTex, texKey, type TexReplyItem, type TexRequestItem, type TexTarget } from './texMarkup';
import './blocks.css';
import type { WorkerLike } from '../workerLike';

export { renderTex, type TexTarget } from './texMarkup';

const TEX_CACHE_LIMIT = 2000;
/** Formulas rendered ahead of the view (by the worker, or while idle) wait at most this many at a time. */
const PREPARED_LIMIT = TEX_CACHE_LIMIT / 2;
const texCache = new Map<string, string>();

/** Keeps the markup as the most recently used (least recently used first out). */
function remember(key: string, markup: string) {
  texCache.delete(key);
  if (texCache.size >= TEX_CACHE_LIMIT) texCache.delete(texCache.keys().next().value!);
  texCache.set(key, markup);
}

/** `renderTex`, remembered for the last formulas drawn (least recently used first out). */
export function cachedTex(tex: string, displayMode: boolean, target: TexTarget = 'shown'): string {
  const key = texKey(tex, displayMode, target);
  const markup = texCache.get(key) ?? renderTex(tex, displayMode, katex.renderToString, target);
  remember(key, markup);
  return markup;
}

// Rendering a formula is most of the page's work in drawing it (the rest is putting its
// markup in and laying it out), so the formulas of a note are handed to a worker as soon as
// the note's blocks are known (made in the view or read ahead): by the time one nears the
// view its markup is usually there. Where it is not yet, the page renders it itself, so the
// worker never holds a formula back; a late answer is then dropped.
const defaultWorkerFactory = (): WorkerLike | null =>
  typeof Worker === 'undefined' ? null : new Worker(new URL('./tex.worker.ts', import.meta.url), { type: 'module' });

let workerFactory: () => WorkerLike | null = defaultWorkerFactory;
/** Not made yet (undefined), or none: no worker support, or one that failed before answering. */
let texWorker: WorkerLike | null | undefined;
let workerAnswered = false;
/** Formulas asked of the worker and not answered yet, by cache key. */
const asked = new Set<string>();
/** What the next message asks for: the formulas met in this task, in their order. */
let toAsk: TexRequestItem[] = [];

/** Tests swap the worker for a fake (null: no worker support); what was asked is forgotten. */
export function setTexWorkerFactory(make: (() => WorkerLike | null) | null): void {
  texWorker?.terminate();
  texWorker = undefined;
  workerAnswered = false;
  asked.clear();
  toAsk = [];
  workerFactory = make ?? defaultWorkerFactory;
}

function failTexWorker(error: unknown) {
  console.warn('[math] The formula worker failed:', error);
  texWorker?.terminate();
  // One that answered before is made anew when next needed; one that never did, never again.
  texWorker = workerAnswered ? undefined : null;
  asked.clear();
  toAsk = [];
  queueSlice();
}

function texWorkerNow(): WorkerLike | null {
  if (texWorker !== undefined) return texWorker;
  try {
    texWorker = workerFactory();
  } catch (error) {
    console.warn('[math] The formula worker could not start:', error);
    texWorker = null;
  }
  if (!texWorker) return null;
  texWorker.onmessage = (event: MessageEvent) => {
    workerAnswered = true;
    const results = (event.data as { results?: TexReplyItem[] } | null)?.results ?? [];
    for (const [key, markup] of results) {
      asked.delete(key);
      if (!texCache.has(key)) remember(key, markup);
    }
    // Formulas the idle slices left to the worker can be drawn now.
    queueSlice();
  };
  texWorker.onerror = (event: ErrorEvent) => {
    event.preventDefault?.();
    failTexWorker(event.error ?? new Error(event.message || 'formula worker failed'));
  };
  return texWorker;
}

function sendAsked() {
  const items = toAsk;
  toAsk = [];
  if (items.length === 0) return;
  if (texWorker) texWorker.postMessage({ items });
  else for (const [key] of items) asked.delete(key);
}

/** Asks the worker for the formula's markup for the view (once); false where there is no worker. */
function askWorker(tex: string, display: boolean): boolean {
  const key = texKey(tex, display);
  if (texCache.has(key) || asked.has(key)) return true;
  // As many at most as the cache keeps beside a note's own drawn formulas (the rest are
  // rendered on the page), so that the answers never push out those drawn first.
  if (asked.size >= PREPARED_LIMIT || !texWorkerNow()) return false;
  asked.add(key);
  if (toAsk.push([key, tex, display]) === 1) queueMicrotask(sendAsked);
  return true;
}

/** Formulas drawn ahead of the view, above and below (the idle slices draw the rest soon after). */
const NEAR_VIEW_MARGIN = '100px 0px';
/** An idle slice draws at most this many formulas, and stops after this many milliseconds. */
const SLICE_FORMULAS = 12;
const SLICE_MS = 6;

interface Pending {
  tex: string;
  display: boolean;
  /** Its markup's cache key. */
  key: string;
}

/** Formulas waiting to be drawn, in the order their elements were made (the note's order). */
const pending = new Map<HTMLElement, Pending>();
/**
 * Formulas of notes read ahead (parsed before they are shown) that no worker renders,
 * rendered into the cache while the page is idle: showing such a note then only puts their
 * markup in place. Keyed as the cache is; at most half the cache waits, so a note's own
 * formulas stay in it.
 */
const prepared = new Map<string, Pending>();
let observer: IntersectionObserver | null | undefined;
let sliceQueued = false;

function drawNow(element: HTMLElement, tex: string, display: boolean) {
  element.classList.remove('math--pending');
  setRenderedMarkup(element, cachedTex(tex, display));
}

function drawPending(element: HTMLElement) {
  const p = pending.get(element);
  if (!p) return;
  pending.delete(element);
  observer?.unobserve(element);
  drawNow(element, p.tex, p.display);
}

function nearViewObserver(): IntersectionObserver | null {
  if (observer === undefined) {
    observer = typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
        for (const entry of entries) if (entry.isIntersecting) drawPending(entry.target as HTMLElement);
      }, { rootMargin: NEAR_VIEW_MARGIN });
  }
  return observer;
}

type IdleDeadlineLike = { timeRemaining(): number };
const whenIdle = (run: (deadline: IdleDeadlineLike) => void) => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(() => run({ timeRemaining: () => SLICE_MS }), 50);
};

// KaTeX's fonts are fetched by the page when a drawn formula first needs them, which lays out
// again every formula on the page once they arrive (some 100 ms over a screen of formulas,
// just after a note is shown). So once a formula is met (a note read ahead or shown), its
// fonts are loaded while the page is idle.
let fontsQueued = false;
function loadMathFonts() {
  if (fontsQueued || typeof document === 'undefined' || !document.fonts) return;
  fontsQueued = true;
  whenIdle(() => {
    document.fonts.forEach((face) => {
      if (face.status === 'unloaded' && face.family.replace(/["']/g, '').startsWith('KaTeX_')) face.load().catch(() => undefined);
    });
  });
}

// Elements never put in the page (an editor's HTML output) are drawn here too, which lets
// go of them: nothing waits for them past the idle slices. A slice called when its time is
// up (a page that is never idle) still draws one, so the drawing always ends.
// Formulas on the page come first; those of notes not shown yet only when none waits.
function drawSlice(deadline: IdleDeadlineLike) {
  sliceQueued = false;
  const start = performance.now();
  let done = 0;
  let cut = false;
  const more = () => done < SLICE_FORMULAS && (done === 0 || (performance.now() - start <= SLICE_MS && deadline.timeRemaining() > 0));
  for (const [element, p] of pending) {
    // One asked of the worker is drawn by a slice after its answer (which queues one).
    if (asked.has(p.key)) continue;
    if (!more()) {
      cut = true;
      break;
    }
    drawPending(element);
    done += 1;
  }
  for (const [key, p] of prepared) {
    if (!more()) break;
    prepared.delete(key);
    if (texCache.has(key)) continue;
    cachedTex(p.tex, p.display);
    done += 1;
  }
  if (cut || prepared.size > 0) queueSlice();
}

function queueSlice() {
  if (sliceQueued || (pending.size === 0 && prepared.size === 0)) return;
  sliceQueued = true;
  whenIdle(drawSlice);
}

/**
 * Fills a formula's element with its markup: at once where the page cannot tell what is in
 * view, else with the TeX as text until the element nears the view or an idle slice draws it.
 */
export function drawMath(element: HTMLElement, tex: string, display: boolean): void {
  forgetMath(element);
  const near = nearViewObserver();
  if (!near) {
    drawNow(element, tex, display);
    return;
  }
  element.classList.add('math--pending');
  element.textContent = tex;
  const key = texKey(tex, display);
  pending.set(element, { tex, display, key });
  near.observe(element);
  loadMathFonts();
  askWorker(tex, display);
  // The slices draw it, unless it waits for the worker's answer (which queues one).
  if (!asked.has(key)) queueSlice();
}

/** The element is gone (or shows another formula): it is not drawn. */
export function forgetMath(element: HTMLElement): void {
  if (pending.delete(element)) observer?.unobserve(element);
}

/** Renders the formula into the cache while the page is idle, for a note about to be shown. */
export function prepareTex(tex: string, display: boolean): void {
  const key = texKey(tex, display);
  if (texCache.has(key) || prepared.has(key)) return;
  loadMathFonts();
  if (askWorker(tex, display) || prepared.size >= PREPARED_LIMIT) return;
  prepared.set(key, { tex, display, key });
  queueSlice();
}

/**
 * `prepareTex` for every formula in these editor blocks (inline ones in text and table
 * cells, display ones as blocks), in the note's order, nested blocks included.
 */
export function prepareBlocksMath(blocks: readonly unknown[]): void {
  const visit = (value: unknown): void => {
    if (Array.isArray(value)) {
      for (const item of value) visit(item);
      return;
    }
    if (!value || typeof value !== 'object') return;
    const item = value as { type?: unknown; props?: { latex?: unknown }; content?: unknown; children?: unknown; rows?: unknown; cells?: unknown };
    const latex = item.props?.latex;
    if (typeof latex === 'string' && (item.type === 'mathInline' || item.type === 'mathBlock')) prepareTex(latex, item.type === 'mathBlock');
    visit(item.content);
    visit(item.rows);
    visit(item.cells);
    visit(item.children);
  };
  visit(blocks);
}

/** How many formulas wait to be drawn (tests). */
export const pendingMathCount = () => pending.size;

/**
 * A formula as a plain element: the math span, and for a display formula the shell around
 * it (the editor draws these items itself: a note with hundreds of formulas would otherwise
 * mount a component, each its own portal, per formula). `lazy`: the element goes into the
 * editor's view and is drawn near the view; otherwise (the editor's HTML output) at once.
 */
export function mathElement(latex: string, display: boolean, t: Translator, lazy = false): HTMLElement {
  const element = document.createElement('span');
  element.className = display ? 'math math--block' : 'math math--inline';
  element.setAttribute('role', 'img');
  element.dataset.latex = latex;
  element.setAttribute('aria-label', t('editorExtras.math.label', { tex: latex }));
  element.title = display ? `$$\n${latex}\n$$` : `$${latex}$`;
  if (lazy) drawMath(element, latex, display);
  else setRenderedMarkup(element, cachedTex(latex, display, 'exported'));
  if (!display) return element;
  const shell = document.createElement('div');
  shell.className = 'math-block-shell';
  shell.append(element);
  return shell;
}
