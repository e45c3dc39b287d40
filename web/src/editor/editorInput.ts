// Pure rules behind the editor's small input behaviours: the characters the editors put in
// themselves, arrow ligatures, inline math typed between dollar signs, and the guard that
// keeps file names from turning into links. The
// rich editor's plugins (noteEditor.ts) and the raw editor apply them; nothing here touches
// a document.

/** The key's fields a typed character is read from. */
export type TypedKey = Pick<KeyboardEvent, 'charCode' | 'ctrlKey' | 'metaKey' | 'isComposing'>;

/**
 * The character a key press types when the editors put it in themselves: a plain character
 * (no Ctrl or Meta, so no shortcut and no AltGr combination, no composition, not a line
 * break). Else null, and the key is left to the browser.
 */
export function typedCharacter(event: TypedKey, composing: boolean): string | null {
  if (composing || event.isComposing || event.ctrlKey || event.metaKey || !event.charCode) return null;
  const text = String.fromCharCode(event.charCode);
  return /[\r\n]/.test(text) ? null : text;
}

export interface LigatureResult {
  /** How many characters before the caret the result replaces. */
  replace: number;
  text: string;
  /** True for an escaped arrow kept literally: the next ">" must not join it. */
  literal: boolean;
}

const LIGATURES: ReadonlyArray<{ typed: string; ends: string; text: string; literal: boolean }> = [
  { typed: '-', ends: '\\<', text: '<-', literal: true },
  { typed: '-', ends: '<', text: '\u2190', literal: false },
  { typed: '>', ends: '\\-', text: '->', literal: true },
  { typed: '>', ends: '\u2190', text: '\u2194', literal: false },
  { typed: '>', ends: '<-', text: '\u2194', literal: false },
  { typed: '>', ends: '-', text: '\u2192', literal: false },
];

/**
 * The ligature for one typed character, given the text before the caret; null when the
 * character is inserted as typed. `afterLiteral` is true when the caret sits right after a
 * "<-" this rule produced literally.
 */
export function arrowLigature(before: string, typed: string, afterLiteral = false): LigatureResult | null {
  if (typed === '>' && afterLiteral && before.endsWith('<-')) return null;
  const tail = before.slice(-2);
  for (const rule of LIGATURES) {
    if (rule.typed === typed && tail.endsWith(rule.ends)) {
      return { replace: rule.ends.length, text: rule.text, literal: rule.literal };
    }
  }
  return null;
}

function isEscaped(text: string, index: number): boolean {
  let slashes = 0;
  for (let i = index - 1; i >= 0 && text[i] === '\\'; i -= 1) slashes += 1;
  return slashes % 2 === 1;
}

/** A "$" that can open or close inline math: alone and not escaped. */
export function isLoneDollar(text: string, index: number): boolean {
  return text[index] === '$' && text[index - 1] !== '$' && text[index + 1] !== '$' && !isEscaped(text, index);
}

const MONEY_START = /^\d[\d,]*(?:\.\d+)?[KMBT%](?:[,.)]|\s)/i;

/** Whether the text between two dollar signs reads as an amount of money rather than TeX. */
export function looksLikeMoney(inner: string): boolean {
  const trimmed = inner.trim();
  if (!MONEY_START.test(trimmed)) return false;
  return /[,.]\s/.test(trimmed) || /\s\p{L}{2,}/u.test(trimmed);
}

export function isInlineTex(inner: string): boolean {
  return inner.trim() !== '' && !/^\s/.test(inner) && !/\s$/.test(inner) && !looksLikeMoney(inner);
}

/**
 * Finds a complete inline formula ending right at the end of `before` (the text of a block
 * up to the caret): the start offset of its opening "$" and its TeX, or null. Dollar signs
 * pair up from the start of the text, inline code excluded, the same way a note's Markdown
 * is read.
 */
export function trailingInlineMath(before: string, after = ''): { start: number; latex: string } | null {
  const text = before + after;
  const end = before.length - 1;
  if (end < 1 || !isLoneDollar(text, end)) return null;
  let inCode = false;
  let i = 0;
  while (i < before.length) {
    const ch = text[i];
    if (ch === '`') {
      inCode = !inCode;
      i += 1;
      continue;
    }
    if (!inCode && isLoneDollar(text, i)) {
      let close = -1;
      for (let j = i + 1; j < before.length; j += 1) {
        if (isLoneDollar(text, j)) {
          close = j;
          break;
        }
      }
      if (close >= 0) {
        const inner = text.slice(i + 1, close);
        if (isInlineTex(inner)) {
          if (close === end) return { start: i, latex: inner };
          i = close + 1;
          continue;
        }
      }
    }
    i += 1;
  }
  return null;
}

const FILE_EXTENSIONS = new Set([
  'md', 'markdown', 'txt', 'yaml', 'yml', 'json', 'toml', 'csv', 'tsv', 'pdf', 'png', 'jpg', 'jpeg',
  'gif', 'svg', 'webp', 'avif', 'mp3', 'wav', 'ogg', 'mp4', 'mov', 'zip', 'tar', 'gz', 'ts', 'tsx',
  'js', 'jsx', 'cjs', 'mjs', 'rs', 'py', 'sh', 'css', 'html', 'htm',
]);

function withoutQueryOrFragment(text: string): string {
  const cut = text.search(/[?#]/);
  return cut >= 0 ? text.slice(0, cut) : text;
}

/** Whether a linked text reads as a file name (which the autolinker must not turn into a link). */
export function looksLikeFileName(raw: string): boolean {
  const text = withoutQueryOrFragment(raw.trim());
  if (text === '') return false;
  if (/^(?:\.\/|\.\.\/|~\/|\/)/.test(text) || text.includes('\\')) return true;
  const dot = text.lastIndexOf('.');
  if (dot < 0 || !FILE_EXTENSIONS.has(text.slice(dot + 1).toLowerCase())) return false;
  if (/^[a-z][a-z0-9+.-]*:/i.test(text) || /^www\./i.test(text)) return false;
  const slash = text.indexOf('/');
  return slash < 0 || !text.slice(0, slash).includes('.');
}

/** Whether a link is one the autolinker made from a file name: its address is its own text. */
export function isFileNameAutolink(href: string, text: string): boolean {
  const address = withoutQueryOrFragment(href.replace(/^[a-z][a-z0-9+.-]*:(?:\/\/)?/i, ''));
  return address === text && looksLikeFileName(text);
}
