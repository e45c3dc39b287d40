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
// of a note read ahead are rendered into that cache while the page is idle.
import katex from 'katex';
import 'katex/dist/katex.min.css';
import type { Translator } from '../../i18n/translate';
import { setRenderedMarkup } from './renderedMarkup';
import './blocks.css';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/**
 * Where the markup goes: `shown`, a formula element in the editor's view, which is an image
 * to assistive technology (role "img", labelled with its TeX), so the hidden MathML copy
 * KaTeX adds for screen readers is never read there, and laying it out took about a third
 * of a formula's drawing; `exported`, the editor's HTML output (what a copy puts on the
 * clipboard), which keeps it, so that a formula pasted elsewhere keeps its structure.
 */
export type TexTarget = 'shown' | 'exported';

/** KaTeX's markup for the formula; the escaped TeX itself when KaTeX throws anyway. */
export function renderTex(tex: string, displayMode: boolean, render: typeof katex.renderToString = katex.renderToString, target: TexTarget = 'exported'): string {
  try {
    return render(tex, { displayMode, throwOnError: false, trust: false, ...(target === 'shown' ? { output: 'html' as const } : {}) });
  } catch {
    return tex.replace(/[&<>"]/g, (c) => ESCAPES[c]);
  }
}

const TEX_CACHE_LIMIT = 2000;
const texCache = new Map<string, string>();
const cacheKey = (tex: string, displayMode: boolean, target: TexTarget = 'shown') => `${target === 'shown' ? '' : 'X'}${displayMode ? 'D' : 'I'}${tex}`;

/** `renderTex`, remembered for the last formulas drawn (least recently used first out). */
export function cachedTex(tex: string, displayMode: boolean, target: TexTarget = 'shown'): string {
  const key = cacheKey(tex, displayMode, target);
  let markup = texCache.get(key);
  if (markup === undefined) {
    markup = renderTex(tex, displayMode, katex.renderToString, target);
    if (texCache.size >= TEX_CACHE_LIMIT) texCache.delete(texCache.keys().next().value!);
  } else texCache.delete(key);
  texCache.set(key, markup);
  return markup;
}

/** Formulas drawn ahead of the view, above and below (the idle slices draw the rest soon after). */
const NEAR_VIEW_MARGIN = '100px 0px';
/** An idle slice draws at most this many formulas, and stops after this many milliseconds. */
const SLICE_FORMULAS = 12;
const SLICE_MS = 6;

interface Pending {
  tex: string;
  display: boolean;
}

/** Formulas waiting to be drawn, in the order their elements were made (the note's order). */
const pending = new Map<HTMLElement, Pending>();
/**
 * Formulas of notes read ahead (parsed before they are shown), rendered into the cache
 * while the page is idle: showing such a note then only puts their markup in place.
 * Keyed as the cache is; at most half the cache waits, so a note's own formulas stay in it.
 */
const prepared = new Map<string, Pending>();
const PREPARED_LIMIT = TEX_CACHE_LIMIT / 2;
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
  const more = () => done < SLICE_FORMULAS && (done === 0 || (performance.now() - start <= SLICE_MS && deadline.timeRemaining() > 0));
  for (const element of pending.keys()) {
    if (!more()) break;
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
  queueSlice();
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
  pending.set(element, { tex, display });
  near.observe(element);
  loadMathFonts();
  queueSlice();
}

/** The element is gone (or shows another formula): it is not drawn. */
export function forgetMath(element: HTMLElement): void {
  if (pending.delete(element)) observer?.unobserve(element);
}

/** Renders the formula into the cache while the page is idle, for a note about to be shown. */
export function prepareTex(tex: string, display: boolean): void {
  const key = cacheKey(tex, display);
  if (texCache.has(key) || prepared.has(key) || prepared.size >= PREPARED_LIMIT) return;
  prepared.set(key, { tex, display });
  loadMathFonts();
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
