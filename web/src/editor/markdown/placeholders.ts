// Textual placeholders that carry what the editor's Markdown reader does not know through
// it as plain text. Payloads are percent-encoded strictly enough that no Markdown
// punctuation survives inside them (emphasis, strike and link characters included), so the
// reader can never split or style a placeholder.

export const MATH_INLINE_PREFIX = '@@VELTO_MATH_INLINE:';
export const MATH_BLOCK_PREFIX = '@@VELTO_MATH_BLOCK:';
export const MERMAID_PREFIX = '@@VELTO_MERMAID_BLOCK:';
export const LITERAL_PREFIX = '@@VELTO_LITERAL:';
export const SOURCE_BLOCK_PREFIX = '@@VELTO_SOURCE_BLOCK:';
export const IMAGE_TITLE_PREFIX = '@@VELTO_IMAGE_TITLE:';
export const PLACEHOLDER_END = '@@';
export const WIKILINK_OPEN = '\u2039WIKILINK:';
export const WIKILINK_CLOSE = '\u203A';
export const WIKILINK_ENCODED = 'ENC:';

/** encodeURIComponent plus the characters it leaves that Markdown reads as markup. */
export function encodePayload(text: string): string {
  return encodeURIComponent(text).replace(/[!'()*~_]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

/** The decoded payload, or null when it is not valid percent-encoding. */
export function decodePayload(payload: string): string | null {
  try {
    return decodeURIComponent(payload);
  } catch {
    return null;
  }
}

export const mathInlinePlaceholder = (tex: string) => MATH_INLINE_PREFIX + encodePayload(tex) + PLACEHOLDER_END;
export const mathBlockPlaceholder = (tex: string) => MATH_BLOCK_PREFIX + encodePayload(tex) + PLACEHOLDER_END;
export const mermaidPlaceholder = (source: string, diagram: string) =>
  MERMAID_PREFIX + encodePayload(JSON.stringify({ source, diagram })) + PLACEHOLDER_END;
export const literalPlaceholder = (source: string) => LITERAL_PREFIX + encodePayload(source) + PLACEHOLDER_END;
export const sourceBlockPlaceholder = (source: string) => SOURCE_BLOCK_PREFIX + encodePayload(source) + PLACEHOLDER_END;
export const imageTitlePlaceholder = (title: string) => IMAGE_TITLE_PREFIX + encodePayload(title) + PLACEHOLDER_END;
// Always the encoded form: a raw payload would let "*", "_" or "|" inside a link reach the reader.
export const wikilinkPlaceholder = (linkText: string) => WIKILINK_OPEN + WIKILINK_ENCODED + encodePayload(linkText) + WIKILINK_CLOSE;

const PAYLOAD = '([A-Za-z0-9%.\\-]*)';
export const MATH_INLINE_PATTERN = new RegExp(`${MATH_INLINE_PREFIX}${PAYLOAD}${PLACEHOLDER_END}`, 'g');
export const LITERAL_PATTERN = new RegExp(`${LITERAL_PREFIX}${PAYLOAD}${PLACEHOLDER_END}`, 'g');
export const SOURCE_BLOCK_PATTERN = new RegExp(`${SOURCE_BLOCK_PREFIX}${PAYLOAD}${PLACEHOLDER_END}`, 'g');
/** Block placeholders that ended up inside text, not as a paragraph of their own. */
export const BLOCK_PLACEHOLDER_PATTERN = /@@VELTO_(?:MATH_BLOCK|MERMAID_BLOCK|SOURCE_BLOCK):[A-Za-z0-9%.-]*@@/g;
const LONE_BLOCK = /^@@VELTO_(MATH_BLOCK|MERMAID_BLOCK|SOURCE_BLOCK):([A-Za-z0-9%.-]*)@@$/;

/** The kind and decoded payload of a text that is exactly one block placeholder. */
export function loneBlockPlaceholder(text: string): { kind: string; payload: string } | null {
  const m = LONE_BLOCK.exec(text);
  if (!m) return null;
  const payload = decodePayload(m[2]);
  return payload === null ? null : { kind: m[1], payload };
}
export const IMAGE_TITLE_PATTERN = new RegExp(`${IMAGE_TITLE_PREFIX}${PAYLOAD}${PLACEHOLDER_END}`);
export const WIKILINK_PATTERN = /\u2039WIKILINK:([^\u203A]*)\u203A/g;
const ANY_PLACEHOLDER = /@@VELTO_(MATH_INLINE|MATH_BLOCK|MERMAID_BLOCK|LITERAL|SOURCE_BLOCK|IMAGE_TITLE):([A-Za-z0-9%.-]*)@@|\u2039WIKILINK:([^\u203A]*)\u203A/g;

/** The link text a wikilink payload carries ("ENC:" payloads decoded; undecodable ones keep their text). */
export function wikilinkPayloadText(payload: string): string {
  if (!payload.startsWith(WIKILINK_ENCODED)) return payload;
  const encoded = payload.slice(WIKILINK_ENCODED.length);
  return decodePayload(encoded) ?? encoded;
}

export function hasPlaceholder(text: string): boolean {
  return text.includes('@@VELTO_') || text.includes(WIKILINK_OPEN);
}

/**
 * Every placeholder in a text turned back into the note text it stands for: for places
 * that hold plain strings (code, TeX, link targets, image names), where no item can sit.
 */
export function restorePlaceholders(text: string): string {
  if (!hasPlaceholder(text)) return text;
  let previous: string;
  let current = text;
  // Placeholders nest (a literal inside TeX inside a wikilink); unwrap until stable.
  do {
    previous = current;
    current = current.replace(ANY_PLACEHOLDER, (whole, kind: string | undefined, payload: string | undefined, link: string | undefined) => {
      if (link !== undefined) return `[[${wikilinkPayloadText(link)}]]`;
      const decoded = decodePayload(payload ?? '');
      if (decoded === null) return whole;
      switch (kind) {
        case 'MATH_INLINE': return `$${decoded}$`;
        case 'MATH_BLOCK': return `$$\n${decoded}\n$$`;
        case 'MERMAID_BLOCK': {
          const parsed = parseMermaidPayload(decoded);
          return parsed ? parsed.source : whole;
        }
        case 'IMAGE_TITLE': return '';
        default: return decoded;
      }
    });
  } while (current !== previous);
  return current;
}

export function parseMermaidPayload(json: string): { source: string; diagram: string } | null {
  try {
    const value: unknown = JSON.parse(json);
    if (value && typeof value === 'object') {
      const { source, diagram } = value as Record<string, unknown>;
      if (typeof source === 'string' && typeof diagram === 'string') return { source, diagram };
    }
  } catch {
    // Not a diagram placeholder after all: the text stays as it is.
  }
  return null;
}
