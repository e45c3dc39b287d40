// The rich editor's typography and colours as one token tree, turned into custom properties
// on the editor's container ("--editor-font-size", "--headings-h1-font-size", ...); the
// editor's stylesheet reads only these.

type TokenTree = { [key: string]: string | number | TokenTree };

export const EDITOR_TOKENS: TokenTree = {
  editor: {
    fontFamily: "'Inter', -apple-system, BlinkMacSystemFont, sans-serif",
    fontSize: 15, lineHeight: 1.5, maxWidth: 720, paddingHorizontal: 40, paddingVertical: 20, paragraphSpacing: 8,
  },
  headings: {
    h1: { fontSize: 32, fontWeight: 700, lineHeight: 1.2, marginTop: 32, marginBottom: 12, letterSpacing: -0.5 },
    h2: { fontSize: 27, fontWeight: 600, lineHeight: 1.4, marginTop: 28, marginBottom: 10, letterSpacing: -0.5 },
    h3: { fontSize: 20, fontWeight: 600, lineHeight: 1.4, marginTop: 24, marginBottom: 8, letterSpacing: -0.5 },
    h4: { fontSize: 20, fontWeight: 600, lineHeight: 1.4, marginTop: 20, marginBottom: 6, letterSpacing: 0 },
    color: 'var(--text-heading)',
  },
  lists: {
    bullet: "'\u2022'", bulletNested1: "'\u2022'", bulletNested2: "'\u25e6'", bulletNested3: "'\u25aa'",
    bulletSize: 24, bulletColor: 'var(--accent-blue)', indent: 24, itemSpacing: 4, paddingLeft: 8, bulletGap: 6,
  },
  checkboxes: { size: 18, borderRadius: 3, checkedColor: 'var(--accent-blue)', uncheckedBorderColor: 'var(--text-muted)', gap: 8 },
  inline: {
    boldFontWeight: 700,
    strikethroughColor: 'var(--text-tertiary)',
    code: {
      fontFamily: "'SF Mono', 'Fira Code', monospace", fontSize: 14, background: 'var(--bg-hover-subtle)',
      paddingHorizontal: 4, paddingVertical: 2, borderRadius: 3, color: 'var(--text-secondary)',
    },
    linkColor: 'var(--accent-blue)',
    wikilinkColor: 'var(--accent-blue)',
  },
  blockquote: { borderWidth: 3, borderColor: 'var(--accent-blue)', paddingLeft: 16, marginVertical: 12, color: 'var(--text-secondary)' },
  table: { borderColor: 'var(--border-primary)', headerBackground: 'var(--bg-card)', cellPaddingHorizontal: 12, cellPaddingVertical: 8, fontSize: 14 },
  hr: { color: 'var(--border-primary)', margin: 24, thickness: 1 },
  colors: {
    background: 'var(--bg-primary)', text: 'var(--text-primary)', textSecondary: 'var(--text-secondary)',
    textMuted: 'var(--text-muted)', heading: 'var(--text-heading)', accent: 'var(--accent-blue)',
    selection: 'var(--bg-selected)', cursor: 'var(--text-primary)',
  },
};

const UNITLESS = /(fontWeight|lineHeight|opacity)$/i;
const kebab = (key: string) => key.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();

/** Flattens the token tree into custom properties; numbers are pixels except weights, line heights and opacities. */
export function editorCssVariables(tokens: TokenTree = EDITOR_TOKENS, prefix = '-'): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(tokens)) {
    const name = `${prefix}-${kebab(key)}`;
    if (typeof value === 'object') Object.assign(out, editorCssVariables(value, name));
    else out[name] = typeof value === 'number' && !UNITLESS.test(key) ? `${value}px` : String(value);
  }
  return out;
}
