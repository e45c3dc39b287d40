// The highlighter of one worker: shiki on the JavaScript regular-expression engine, both
// themes loaded with the first request, each grammar with the first block that needs it.
// The engine turns a grammar's patterns into JavaScript ones as they are first met, some
// hundred milliseconds for a large grammar: the reason this runs off the page's thread.
import { bundledLanguages, createHighlighter, type BundledLanguage } from 'shiki';
import { createJavaScriptRegexEngine } from 'shiki/engine/javascript';
import { codeTokensOf, HIGHLIGHT_THEMES, type CodeTokens } from './codeTokens';

let highlighter: ReturnType<typeof createHighlighter> | null = null;
const grammars = new Map<string, Promise<void>>();

/** The highlighter with the language's grammar, the grammar fetched beside the themes. */
function highlighterFor(language: string) {
  if (!highlighter) {
    const making = createHighlighter({
      themes: [HIGHLIGHT_THEMES.light, HIGHLIGHT_THEMES.dark],
      langs: [],
      engine: createJavaScriptRegexEngine(),
    });
    making.catch(() => {
      if (highlighter === making) highlighter = null;
    });
    highlighter = making;
  }
  const made = highlighter;
  let grammar = grammars.get(language);
  if (!grammar) {
    const load = bundledLanguages[language as BundledLanguage];
    grammar = load ? Promise.all([made, load()]).then(([h, module]) => h.loadLanguage(module)) : Promise.reject(new Error(`no grammar for ${language}`));
    // A grammar that failed to come is asked for again by the next block that needs it.
    grammar.catch(() => grammars.delete(language));
    grammars.set(language, grammar);
  }
  return grammar.then(() => made);
}

/** The tokens of the code in the language (a table key or alias shiki knows). */
export async function tokensFor(language: string, code: string): Promise<CodeTokens> {
  const h = await highlighterFor(language);
  return codeTokensOf(h.codeToTokens(code, { lang: language as BundledLanguage, themes: HIGHLIGHT_THEMES, defaultColor: false }));
}
