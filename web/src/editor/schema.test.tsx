import { describe, expect, it } from 'vitest';
import { createHeadlessNoteEditor, describeWikilink, noteSchema } from './schema';

describe('note schema', () => {
  it('holds the custom blocks, inline items and the literal style beside the defaults', () => {
    expect(Object.keys(noteSchema.blockSpecs)).toEqual(expect.arrayContaining(['paragraph', 'codeBlock', 'table', 'mathBlock', 'mermaidBlock', 'sourceBlock']));
    expect(Object.keys(noteSchema.inlineContentSpecs)).toEqual(expect.arrayContaining(['text', 'link', 'wikilink', 'mathInline']));
    expect(Object.keys(noteSchema.styleSpecs)).toEqual(expect.arrayContaining(['bold', 'code', 'literal']));
  });

  it('reads pasted Mermaid code as a diagram before the code block sees it', () => {
    const editor = createHeadlessNoteEditor();
    const [diagram, code] = editor.tryParseHTMLToBlocks('<pre><code class="language-mermaid">graph TD</code></pre><pre><code class="language-js">x</code></pre>');
    expect(diagram).toMatchObject({ type: 'mermaidBlock', props: { source: '```mermaid\ngraph TD\n```', diagram: 'graph TD\n' } });
    expect(code.type).toBe('codeBlock');
  });

  it('renders every custom item as text, never as markup from the note', () => {
    const editor = createHeadlessNoteEditor();
    const hostile = '<img src=x onerror="window.__hit=1">';
    const html = editor.blocksToHTMLLossy([
      { type: 'sourceBlock', props: { source: hostile } },
      { type: 'mermaidBlock', props: { source: '```mermaid\ngraph TD\n```\n', diagram: 'graph TD\n' } },
      { type: 'mathBlock', props: { latex: 'x^2' } },
      { type: 'paragraph', content: [
        { type: 'wikilink', props: { target: 'a|<b>' } },
        { type: 'mathInline', props: { latex: 'y' } },
        { type: 'text', text: '<kbd>', styles: { literal: '<kbd>' } },
      ] },
    ] as never);
    const dom = new DOMParser().parseFromString(html, 'text/html');
    expect(dom.querySelector('img, b, kbd')).toBeNull();
    expect(dom.body.textContent).toContain(hostile);
    expect(dom.body.textContent).toContain('graph TD');
    expect(dom.body.textContent).toContain('x^2');
    expect(dom.body.textContent).toContain('<kbd>');
  });
});

describe('describeWikilink', () => {
  const entries = {
    entriesLoaded: true,
    resolve: (name: string) => (name === 'notes/alpha' ? { title: 'Alpha Note', color: 'var(--accent-green)' } : null),
  };
  it.each([
    ['resolved: its title and type colour', 'notes/alpha', entries, { label: 'Alpha Note', color: 'var(--accent-green)', broken: false }],
    ['aliased: the alias, resolved before the bar', 'notes/alpha|the alpha', entries, { label: 'the alpha', color: 'var(--accent-green)', broken: false }],
    ['unresolved: last segment title-cased, muted and broken', 'projects/big-plan-b', entries, { label: 'Big Plan B', color: 'var(--text-muted)', broken: true }],
    ['no entries loaded: default colour, not broken', 'projects/big-plan', { entriesLoaded: false, resolve: () => null }, { label: 'Big Plan', color: 'var(--accent-blue)', broken: false }],
  ])('%s', (_name, target, context, expected) => {
    expect(describeWikilink(target, context)).toMatchObject(expected);
  });

});
