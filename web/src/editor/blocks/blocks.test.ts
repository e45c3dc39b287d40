import { describe, expect, it } from 'vitest';
import { CODE_LANGUAGES, codeLanguageKey, highlightLanguage, lineNumbersFor, regexSupportsHighlighter } from './codeLanguages';
import { codeTokensOf } from './codeTokens';
import { renderTex } from './math';
import { mermaidRenderId, nonceSvgStyles, renderMermaid, withStyleNonce } from './mermaid';

describe('code blocks', () => {
  it.each([
    ['', '1'],
    ['a', '1'],
    ['a\n', '1'],
    ['a\nb', '1\n2'],
    ['a\nb\n', '1\n2'],
    ['a\r\nb\r\n', '1\n2'],
    ['a\rb\rc', '1\n2\n3'],
    ['a\n\n', '1\n2'],
  ])('numbers the lines of %j as %j', (code, numbers) => {
    expect(lineNumbersFor(code)).toBe(numbers);
  });

  it('stores the first alias and finds a language by any alias', () => {
    expect(Object.keys(CODE_LANGUAGES)).toHaveLength(49);
    expect(CODE_LANGUAGES.shellscript).toEqual({ name: 'Shell', aliases: ['shellscript', 'bash', 'sh', 'shell', 'zsh'] });
    expect(codeLanguageKey('ZSH')).toBe('shellscript');
    expect(codeLanguageKey('typescriptreact')).toBe('tsx');
    expect(codeLanguageKey('cobol')).toBeNull();
  });

  it.each([
    ['c', 'c'],
    ['js', 'javascript'],
    ['zsh', 'shellscript'],
    ['cs', 'c#'],
    ['text', null],
    ['txt', null],
    ['', null],
    ['cobol', null],
    // As stored: a case the table does not write is not looked for.
    ['JS', null],
  ])('highlights a block stored as %j as %j', (stored, language) => {
    expect(highlightLanguage(stored)).toBe(language);
  });

  it('hands the tokens over as styled runs: neighbours of one style joined on a line, lines apart', () => {
    const dark = { '--shiki-light': '#111', '--shiki-dark': '#eee' };
    const tokens = codeTokensOf({
      tokens: [
        [{ content: 'int', htmlStyle: dark }, { content: ' ', htmlStyle: dark }, { content: 'a', htmlStyle: { '--shiki-light': '#222' } }, { content: '', htmlStyle: dark }],
        [],
        [{ content: 'b', htmlStyle: dark }, { content: 'c', color: '#333' }],
      ],
      rootStyle: '--shiki-light-bg:#fff',
    });
    expect(tokens).toEqual({
      root: '--shiki-light-bg:#fff',
      spans: [
        [0, 4, '--shiki-light:#111;--shiki-dark:#eee'],
        [4, 5, '--shiki-light:#222'],
        [7, 8, '--shiki-light:#111;--shiki-dark:#eee'],
        [8, 9, 'color: #333'],
      ],
    });
    expect(codeTokensOf({ tokens: [], fg: '#000', bg: '#fff' }).root).toBe('--prosemirror-highlight:#000;--prosemirror-highlight-bg:#fff');
  });

  it('uses the highlighter only where RegExp takes both the "d" and "v" flags', () => {
    expect(regexSupportsHighlighter()).toBe(true);
    const without = (flag: string) => (p: string, f: string) => {
      if (f.includes(flag)) throw new SyntaxError('flag');
      return new RegExp(p);
    };
    expect(regexSupportsHighlighter(without('d'))).toBe(false);
    expect(regexSupportsHighlighter(without('v'))).toBe(false);
  });
});

describe('math', () => {
  it('draws TeX, shows errors in place and escapes the TeX when the renderer throws', () => {
    expect(renderTex('x^2', false)).toContain('katex');
    expect(renderTex('\\frac{', true)).toContain('katex-error');
    // Trusted commands stay off: \href is refused, not turned into a link.
    expect(renderTex('\\href{javascript:alert(1)}{x}', false)).not.toContain('href="javascript');
    const throwing = () => {
      throw new Error('boom');
    };
    expect(renderTex('a<b & "c">', false, throwing)).toBe('a&lt;b &amp; &quot;c&quot;&gt;');
  });
});

describe('diagrams', () => {
  it.each([
    ['«r1»', 'velto-mermaid-r1'],
    [':r2:', 'velto-mermaid-r2'],
    ['a_b-c', 'velto-mermaid-a_b-c'],
    ['«»', 'velto-mermaid-diagram'],
  ])('renders block %j under id %j', (instance, id) => {
    expect(mermaidRenderId(instance)).toBe(id);
  });

  it('gives style elements made during a render, and those of the SVG, the fixed nonce', async () => {
    const made = await withStyleNonce(async () => [document.createElement('style'), document.createElementNS('http://www.w3.org/2000/svg', 'style'), document.createElement('div')]);
    expect(made.map((e) => e.getAttribute('nonce'))).toEqual(['velto-runtime-style', 'velto-runtime-style', null]);
    expect(document.createElement('style').getAttribute('nonce')).toBeNull();
    expect(nonceSvgStyles('<svg><style>a{}</style><style nonce="" media="all">b{}</style></svg>')).toBe('<svg><style nonce="velto-runtime-style">a{}</style><style media="all" nonce="velto-runtime-style">b{}</style></svg>');
  });

  it('runs renders one after another; a failed one does not stop the next', async () => {
    const order: string[] = [];
    const first = renderMermaid('not a diagram ((', 'velto-mermaid-a').catch(() => order.push('a failed'));
    const second = renderMermaid('graph TD\nA-->B', 'velto-mermaid-b').then(() => order.push('b drawn'), () => order.push('b failed'));
    await Promise.all([first, second]);
    expect(order[0]).toBe('a failed');
    expect(order).toHaveLength(2);
  });
});
