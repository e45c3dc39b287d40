// The code block: the editor component's own block over our language table, highlighted by
// shiki (loaded with the first code block; each grammar on first use), with line numbers.
import { createCodeBlockSpec } from '@blocknote/core';
import type { HighlighterGeneric } from '@shikijs/types';
import { createParser } from 'prosemirror-highlight/shiki';
import { CODE_LANGUAGES, lineNumbersFor, regexSupportsHighlighter } from './codeLanguages';

export const HIGHLIGHT_THEMES = { light: 'github-light', dark: 'github-dark' } as const;

// The component keeps one highlighter and one token parser per page under these symbols.
// The parser is put there by us, so that tokens carry both themes' colours (the page's
// theme picks one in CSS) rather than the first loaded theme's alone.
const PARSER_SYMBOL = Symbol.for('blocknote.shikiParser');

/** Creates the page's one highlighter: both themes, no grammar yet, the page's RegExp engine. */
export async function createNoteHighlighter(): Promise<HighlighterGeneric<string, string>> {
  const [{ createHighlighter }, { createJavaScriptRegexEngine }] = await Promise.all([import('shiki'), import('shiki/engine/javascript')]);
  const highlighter = await createHighlighter({
    themes: [HIGHLIGHT_THEMES.light, HIGHLIGHT_THEMES.dark],
    langs: [],
    engine: createJavaScriptRegexEngine(),
  });
  (globalThis as Record<symbol, unknown>)[PARSER_SYMBOL] = createParser(highlighter as never, {
    themes: HIGHLIGHT_THEMES,
    defaultColor: false,
  } as never);
  return highlighter as unknown as HighlighterGeneric<string, string>;
}

// A block without a language shows (and highlights) as Plain Text but is stored with an
// empty language, so a fence without an info string is saved without one and a new block
// does not write "text" into the note.
const base = createCodeBlockSpec({
  defaultLanguage: '',
  supportedLanguages: CODE_LANGUAGES,
  ...(regexSupportsHighlighter() ? { createHighlighter: createNoteHighlighter } : {}),
});

const render = base.implementation.render;

/** The code block with `data-line-numbers` on its content element, kept in step with the text. */
export const codeBlockSpec: typeof base = {
  ...base,
  implementation: {
    ...base.implementation,
    render(block, editor) {
      const rendered = render.call(this, block, editor);
      const content = rendered.contentDOM;
      if (!content) return rendered;
      const number = () => {
        const value = lineNumbersFor(content.textContent ?? '');
        if (content.getAttribute('data-line-numbers') !== value) content.setAttribute('data-line-numbers', value);
      };
      number();
      // The block is not rendered again when only its text changes.
      const observer = new MutationObserver(number);
      observer.observe(content, { childList: true, characterData: true, subtree: true });
      const ignore = rendered.ignoreMutation;
      return {
        ...rendered,
        // Our own attribute is no edit of the document (the editor would redraw the block).
        ignoreMutation: (mutation) => (mutation.type === 'attributes' && mutation.attributeName === 'data-line-numbers') || (ignore?.(mutation) ?? false),
        destroy: () => {
          observer.disconnect();
          rendered.destroy?.();
        },
      };
    },
  },
};
