// TeX math in the rich editor: rendered by KaTeX (its errors drawn in place), display-only;
// the formula's text is edited in the raw editor.
import katex from 'katex';
import 'katex/dist/katex.min.css';
import { useAppSettings } from '../../shell/appSettings';
import type { Translator } from '../../i18n/translate';
import { RenderedMarkup, setRenderedMarkup } from './renderedMarkup';
import './blocks.css';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/** KaTeX's markup for the formula; the escaped TeX itself when KaTeX throws anyway. */
export function renderTex(tex: string, displayMode: boolean, render: typeof katex.renderToString = katex.renderToString): string {
  try {
    return render(tex, { displayMode, throwOnError: false, trust: false });
  } catch {
    return tex.replace(/[&<>"]/g, (c) => ESCAPES[c]);
  }
}

/**
 * An inline formula as a plain element (the editor draws inline items itself: a note with
 * hundreds of formulas would otherwise mount a component, each its own portal, per formula).
 */
export function inlineMathElement(latex: string, t: Translator): HTMLElement {
  const element = document.createElement('span');
  element.className = 'math math--inline';
  element.setAttribute('role', 'img');
  element.dataset.latex = latex;
  element.setAttribute('aria-label', t('editorExtras.math.label', { tex: latex }));
  element.title = `$${latex}$`;
  setRenderedMarkup(element, renderTex(latex, false));
  return element;
}

export function MathView({ latex, display }: { latex: string; display: boolean }) {
  const { t } = useAppSettings();
  const math = (
    <RenderedMarkup
      role="img"
      className={display ? 'math math--block' : 'math math--inline'}
      data-latex={latex}
      aria-label={t('editorExtras.math.label', { tex: latex })}
      title={display ? `$$\n${latex}\n$$` : `$${latex}$`}
      markup={renderTex(latex, display)}
    />
  );
  return display ? <div className="math-block-shell">{math}</div> : math;
}
