// A code block's colours as the highlighter hands them from its worker to the page: the
// block's own style and one span per run of text of one style, as offsets into the code.
// Pure, so the rules are tested without a highlighter.

export const HIGHLIGHT_THEMES = { light: 'github-light', dark: 'github-dark' } as const;

export interface CodeTokens {
  /** Style of the block itself (both themes' text and background colours), or ''. */
  root: string;
  /** [from, to, style]: offsets into the code, in UTF-16 units, lines joined by one '\n'. */
  spans: Array<[number, number, string]>;
}

/** The parts of the highlighter's token result read here. */
export interface ThemedTokensLike {
  tokens: ReadonlyArray<ReadonlyArray<{ content: string; color?: string; htmlStyle?: string | Record<string, string> }>>;
  fg?: string;
  bg?: string;
  rootStyle?: string | false;
}

function styleText(style: string | Record<string, string>): string {
  return typeof style === 'string' ? style : Object.entries(style).map(([key, value]) => `${key}:${value}`).join(';');
}

/**
 * The spans of a token result, styled as the editor's token parser styles them (both
 * themes' colours as custom properties). Neighbours of one style on a line make one span,
 * and empty tokens none: fewer elements for the page to lay out, the same colours.
 */
export function codeTokensOf(result: ThemedTokensLike): CodeTokens {
  const root = result.rootStyle || (result.fg && result.bg ? `--prosemirror-highlight:${result.fg};--prosemirror-highlight-bg:${result.bg}` : '');
  const spans: CodeTokens['spans'] = [];
  let at = 0;
  for (const line of result.tokens) {
    let last: [number, number, string] | null = null;
    for (const token of line) {
      const to = at + token.content.length;
      if (to > at) {
        const style = styleText(token.htmlStyle ?? `color: ${token.color}`);
        if (last && last[1] === at && last[2] === style) last[1] = to;
        else spans.push((last = [at, to, style]));
      }
      at = to;
    }
    at += 1;
  }
  return { root, spans };
}
