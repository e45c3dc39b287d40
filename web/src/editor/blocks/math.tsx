// TeX math in the rich editor: rendered by KaTeX (its errors drawn in place), display-only;
// the formula's text is edited in the raw editor.
import katex from 'katex';
import 'katex/dist/katex.min.css';
import { useAppSettings } from '../../shell/appSettings';
import { RenderedMarkup } from './renderedMarkup';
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
