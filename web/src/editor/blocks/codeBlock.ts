// The code block: the editor component's own block over our language table, with line
// numbers, coloured by our highlight plugin (codeHighlightPlugin.ts) from tokens made in the
// highlighter's workers, in place of the component's plugin, which made them on the page:
// there the first use of each grammar held the page for most of a second in a note of code.
import { createCodeBlockSpec } from '@blocknote/core';
import type { Plugin } from 'prosemirror-state';
import { CODE_LANGUAGES, lineNumbersFor, regexSupportsHighlighter } from './codeLanguages';
import { cachedTokens, onTokens, requestTokens, warmHighlighter } from './codeHighlighter';
import { codeHighlightPlugin } from './codeHighlightPlugin';

// A block without a language shows (and highlights) as Plain Text but is stored with an
// empty language, so a fence without an info string is saved without one and a new block
// does not write "text" into the note.
const base = createCodeBlockSpec({
  defaultLanguage: '',
  supportedLanguages: CODE_LANGUAGES,
});

const COMPONENT_HIGHLIGHT_PLUGIN = 'prosemirror-highlight';

// The highlighter relies on regular-expression flags some engines lack: there code stays plain.
const highlightPlugin: Plugin | null = regexSupportsHighlighter() ? codeHighlightPlugin({ cached: cachedTokens, request: requestTokens, subscribe: onTokens }) : null;
// Its workers start while the page is idle after it loads the editor: a worker made with the
// first code block would start only once that note is shown (see warmHighlighter).
if (highlightPlugin) warmHighlighter();

type ExtensionEntry = NonNullable<typeof base.extensions>[number];

/** The extension with the component's highlight plugin (idle without a highlighter) replaced by ours. */
function withOurHighlighting(entry: ExtensionEntry): ExtensionEntry {
  const swap = <E extends { prosemirrorPlugins?: ReadonlyArray<Plugin> }>(ext: E): E => {
    const plugins = ext.prosemirrorPlugins;
    const isComponents = (p: Plugin) => ((p.spec.key as { key?: string } | undefined)?.key ?? '').startsWith(COMPONENT_HIGHLIGHT_PLUGIN);
    if (!plugins?.some(isComponents)) return ext;
    return { ...ext, prosemirrorPlugins: plugins.flatMap((p) => (!isComponents(p) ? [p] : highlightPlugin ? [highlightPlugin] : [])) };
  };
  if (typeof entry !== 'function') return swap(entry);
  return ((ctx: Parameters<typeof entry>[0]) => swap(entry(ctx))) as ExtensionEntry;
}

const render = base.implementation.render;

/** The code block with `data-line-numbers` on its content element, kept in step with the text. */
export const codeBlockSpec: typeof base = {
  ...base,
  extensions: base.extensions?.map(withOurHighlighting),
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
