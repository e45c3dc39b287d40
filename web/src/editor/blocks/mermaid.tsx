// Mermaid diagrams in the rich editor: the renderer is loaded with the first diagram,
// initialised once, and renders one diagram at a time (it keeps global state).
import { useEffect, useId, useState } from 'react';
import { Maximize2 } from 'lucide-react';
import type { Mermaid } from 'mermaid';
import { useAppSettings } from '../../shell/appSettings';
import { RUNTIME_STYLE_NONCE } from '../../theme/themeMode';
import { ViewerDialog } from '../viewerDialog';
import { RenderedMarkup } from './renderedMarkup';
import './blocks.css';

/** The id a diagram renders under: only letters, digits, "_" and "-" of the block's id. */
export function mermaidRenderId(instanceId: string): string {
  const kept = instanceId.replace(/[^A-Za-z0-9_-]/g, '');
  return `velto-mermaid-${kept || 'diagram'}`;
}

let loading: Promise<Mermaid> | null = null;

function loadMermaid(): Promise<Mermaid> {
  loading ??= import('mermaid').then(({ default: mermaid }) => {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      htmlLabels: false,
      flowchart: { htmlLabels: false },
      theme: 'default',
      fontFamily: 'ui-sans-serif, system-ui, sans-serif',
    });
    return mermaid;
  });
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

/**
 * Runs `draw` with every style element the page creates meanwhile carrying the fixed style
 * nonce: the renderer puts its own style element into the page while it draws, and the
 * content-security policy would refuse one without the nonce. The page hides a nonce once
 * its element is in the document (the attribute reads empty), and the renderer copies the
 * SVG out as text and parses it again: so the attribute is written back after insertion.
 */
export async function withStyleNonce<T>(draw: () => Promise<T>, doc: Document = document): Promise<T> {
  const createElement = doc.createElement;
  const createElementNS = doc.createElementNS;
  const made = new Set<Element>();
  const mark = <E extends Element>(element: E): E => {
    if (element.localName === 'style') {
      element.setAttribute('nonce', RUNTIME_STYLE_NONCE);
      made.add(element);
    }
    return element;
  };
  const restore = () => {
    for (const element of made) if (element.getAttribute('nonce') !== RUNTIME_STYLE_NONCE) element.setAttribute('nonce', RUNTIME_STYLE_NONCE);
  };
  const observer = typeof MutationObserver === 'function' ? new MutationObserver(restore) : null;
  observer?.observe(doc.documentElement, { childList: true, subtree: true });
  doc.createElement = function (this: Document, ...args: Parameters<Document['createElement']>) {
    return mark(createElement.apply(this, args));
  } as Document['createElement'];
  doc.createElementNS = function (this: Document, ...args: [string | null, string]) {
    return mark(createElementNS.apply(this, args as never) as Element);
  } as Document['createElementNS'];
  try {
    return await draw();
  } finally {
    observer?.disconnect();
    doc.createElement = createElement;
    doc.createElementNS = createElementNS;
  }
}

/** Gives every style element of an SVG text the fixed nonce (replacing a hidden, empty one). */
export function nonceSvgStyles(svg: string): string {
  return svg.replace(/<style\b([^>]*)>/g, (_m, attributes: string) => {
    const others = attributes.replace(/\snonce\s*=\s*("[^"]*"|'[^']*'|[^\s>]+)/g, '');
    return `<style${others} nonce="${RUNTIME_STYLE_NONCE}">`;
  });
}

let chain: Promise<unknown> = Promise.resolve();

/** The SVG of a diagram; renders wait for the one before them, failed or not. */
export function renderMermaid(diagram: string, renderId: string): Promise<string> {
  const run = chain.then(async () => {
    const mermaid = await loadMermaid();
    try {
      // A diagram that does not parse is not drawn (the renderer would draw its error picture).
      await mermaid.parse(diagram);
      const { svg } = await withStyleNonce(() => mermaid.render(renderId, diagram));
      return nonceSvgStyles(svg);
    } finally {
      // What a failed render leaves in the page.
      document.getElementById(`d${renderId}`)?.remove();
    }
  });
  chain = run.catch(() => undefined);
  return run;
}

type DiagramState = { diagram: string; svg: string | null; failed: boolean };

export function MermaidView({ diagram, source }: { diagram: string; source: string }) {
  const { t } = useAppSettings();
  const renderId = mermaidRenderId(useId());
  const [state, setState] = useState<DiagramState>({ diagram, svg: null, failed: !diagram.trim() });
  const [expanded, setExpanded] = useState(false);

  useEffect(() => {
    if (!diagram.trim()) {
      setState({ diagram, svg: null, failed: true });
      return undefined;
    }
    let current = true;
    setState({ diagram, svg: null, failed: false });
    renderMermaid(diagram, renderId).then(
      (svg) => current && setState({ diagram, svg, failed: false }),
      () => current && setState({ diagram, svg: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [diagram, renderId]);

  if (state.failed && state.diagram === diagram) {
    return (
      <figure className="mermaid-diagram mermaid-diagram--error" data-testid="mermaid-diagram-error" contentEditable={false}>
        <figcaption>{t('editorExtras.mermaid.unavailable')}</figcaption>
        <pre><code aria-label={t('editorExtras.mermaid.source')}>{source || diagram}</code></pre>
      </figure>
    );
  }
  const svg = state.diagram === diagram ? state.svg : null;
  return (
    <figure className="mermaid-diagram" data-testid="mermaid-diagram" contentEditable={false}>
      <button
        type="button"
        className="mermaid-diagram__expand-button"
        aria-label={t('editorExtras.mermaid.open')}
        title={t('editorExtras.mermaid.openTooltip')}
        disabled={!svg}
        onClick={() => setExpanded(true)}
      >
        <Maximize2 size={14} />
      </button>
      <RenderedMarkup as="div" className="mermaid-diagram__viewport" role="img" tabIndex={0} aria-label={t('editorExtras.mermaid.label')} markup={svg ?? ''} />
      <ViewerDialog
        open={expanded && !!svg}
        onOpenChange={setExpanded}
        className="mermaid-diagram__dialog"
        title={t('editorExtras.mermaid.label')}
        description={t('editorExtras.mermaid.dialogDescription')}
        closeLabel={t('editorExtras.dialog.close')}
      >
        <RenderedMarkup as="div" className="mermaid-diagram__dialog-viewport" role="img" aria-label={t('editorExtras.mermaid.expandedLabel')} markup={svg ?? ''} />
      </ViewerDialog>
    </figure>
  );
}
