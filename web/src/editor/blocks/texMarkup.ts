// KaTeX's markup for a formula, shared by the page and the formula worker (tex.worker.ts):
// nothing here touches the page.
import katex from 'katex';

/**
 * Where the markup goes: `shown`, a formula element in the editor's view, which is an image
 * to assistive technology (role "img", labelled with its TeX), so the hidden MathML copy
 * KaTeX adds for screen readers is never read there, and building and parsing it was half
 * of a formula's rendering; `exported`, the editor's HTML output (what a copy puts on the
 * clipboard), which keeps it, so that a formula pasted elsewhere keeps its structure.
 */
export type TexTarget = 'shown' | 'exported';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/** KaTeX's markup for the formula; the escaped TeX itself when KaTeX throws anyway. */
export function renderTex(tex: string, displayMode: boolean, render: typeof katex.renderToString = katex.renderToString, target: TexTarget = 'exported'): string {
  try {
    return render(tex, { displayMode, throwOnError: false, trust: false, ...(target === 'shown' ? { output: 'html' as const } : {}) });
  } catch {
    return tex.replace(/[&<>"]/g, (c) => ESCAPES[c]);
  }
}

/** The cache key of a formula's markup: target, display mode and TeX. */
export const texKey = (tex: string, displayMode: boolean, target: TexTarget = 'shown') => `${target === 'shown' ? '' : 'X'}${displayMode ? 'D' : 'I'}${tex}`;

/** A formula the worker is asked to render for the view: its key, TeX and display mode. */
export type TexRequestItem = [key: string, tex: string, display: boolean];
/** The worker's answer for some of them, in the order asked: key and markup. */
export type TexReplyItem = [key: string, markup: string];
