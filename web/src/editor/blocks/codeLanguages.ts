// The languages a code block offers, the line numbers beside its text and whether this page
// can run the highlighter at all. Pure, so the rules are tested without an editor.

/** Display name, then the aliases that select it; the first alias is what a note stores. */
const LANGUAGE_ROWS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['Plain Text', ['text', 'txt', 'plain']],
  ['C', ['c']],
  ['C++', ['cpp', 'c++']],
  ['CSS', ['css']],
  ['GLSL', ['glsl']],
  ['GraphQL', ['graphql', 'gql']],
  ['Ruby Haml', ['haml']],
  ['HTML', ['html']],
  ['Java', ['java']],
  ['Go', ['go', 'golang']],
  ['JavaScript', ['javascript', 'js']],
  ['JSON', ['json']],
  ['JSON with Comments', ['jsonc']],
  ['JSON Lines', ['jsonl']],
  ['JSX', ['jsx']],
  ['Julia', ['julia', 'jl']],
  ['Less', ['less']],
  ['Markdown', ['markdown', 'md']],
  ['MDX', ['mdx']],
  ['PHP', ['php']],
  ['PostCSS', ['postcss']],
  ['Pug', ['pug', 'jade']],
  ['Python', ['python', 'py']],
  ['R', ['r']],
  ['RegExp', ['regexp', 'regex']],
  ['Sass', ['sass']],
  ['SCSS', ['scss']],
  ['Shell', ['shellscript', 'bash', 'sh', 'shell', 'zsh']],
  ['SQL', ['sql']],
  ['Svelte', ['svelte']],
  ['TypeScript', ['typescript', 'ts']],
  ['Vue', ['vue']],
  ['Vue HTML', ['vue-html']],
  ['WebAssembly', ['wasm']],
  ['WGSL', ['wgsl']],
  ['XML', ['xml']],
  ['YAML', ['yaml', 'yml']],
  ['TSX', ['tsx', 'typescriptreact']],
  ['Haskell', ['haskell', 'hs']],
  ['C#', ['c#', 'csharp', 'cs']],
  ['LaTeX', ['latex']],
  ['Lua', ['lua']],
  ['Mermaid', ['mermaid', 'mmd']],
  ['Ruby', ['ruby', 'rb']],
  ['Rust', ['rust', 'rs']],
  ['Scala', ['scala']],
  ['Swift', ['swift']],
  ['Kotlin', ['kotlin', 'kt', 'kts']],
  ['Objective C', ['objective-c', 'objc']],
];

export interface CodeLanguage {
  name: string;
  aliases: string[];
}

/** The code block's language table, keyed by the stored name (the first alias). */
export const CODE_LANGUAGES: Record<string, CodeLanguage> = Object.fromEntries(
  LANGUAGE_ROWS.map(([name, aliases]) => [aliases[0], { name, aliases: [...aliases] }]),
);

/** The stored key a fence's info word selects, or null when it is not in the table. */
export function codeLanguageKey(word: string): string | null {
  const wanted = word.trim().toLowerCase();
  if (!wanted) return null;
  for (const [key, { aliases }] of Object.entries(CODE_LANGUAGES)) {
    if (aliases.includes(wanted)) return key;
  }
  return null;
}

/**
 * The table language a block's stored language is highlighted as (its key or any alias, as
 * written), or null for plain text and for a language the table does not have.
 */
export function highlightLanguage(stored: string): string | null {
  return HIGHLIGHTED.get(stored) ?? null;
}

const HIGHLIGHTED = new Map<string, string>(
  Object.entries(CODE_LANGUAGES)
    .filter(([key]) => key !== 'text')
    .flatMap(([key, { aliases }]) => [key, ...aliases].map((name) => [name, key] as [string, string])),
);

/**
 * "1\n2\n…", one number per line of the code: line breaks of any platform count once and a
 * single trailing break opens no line of its own (the editor always shows one more).
 */
export function lineNumbersFor(code: string): string {
  let text = code.replace(/\r\n?/g, '\n');
  if (text.endsWith('\n')) text = text.slice(0, -1);
  const count = text.split('\n').length;
  return Array.from({ length: count }, (_v, i) => String(i + 1)).join('\n');
}

/**
 * The highlighter's regular-expression engine relies on match indices ("d") and set
 * notation ("v"); an engine without them would fail on the grammars, so code stays plain.
 */
export function regexSupportsHighlighter(make: (pattern: string, flags: string) => unknown = (p, f) => new RegExp(p, f)): boolean {
  try {
    make('a', 'd');
    make('[a&&a]', 'v');
    return true;
  } catch {
    return false;
  }
}
