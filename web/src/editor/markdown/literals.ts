// Literal source pieces (escapes, character references, raw HTML, footnote markers) that
// the editor carries as atoms so they are written back exactly as they were read.

const NAMED_REFERENCE = /^&[A-Za-z][A-Za-z0-9]{1,31};$/;
const NUMERIC_REFERENCE = /^&#(?:[xX]([0-9A-Fa-f]{1,6})|([0-9]{1,7}));$/;

function fromCodePoint(code: number): string | null {
  if (!Number.isFinite(code) || code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return '\uFFFD';
  return String.fromCodePoint(code);
}

function decodeNamedReference(source: string): string | null {
  if (typeof DOMParser === 'undefined') return null;
  // An inert parsed document: nothing in it runs or loads, and the source is a checked name.
  const text = new DOMParser().parseFromString(`<!doctype html><body>${source}</body>`, 'text/html').body.textContent ?? '';
  return text === source ? null : text;
}

/** The character a literal stands for (escape or character reference), or null when it is shown as source. */
export function decodeLiteralSource(source: string): string | null {
  if (source.length === 2 && source[0] === '\\') return source[1];
  const numeric = NUMERIC_REFERENCE.exec(source);
  if (numeric) return fromCodePoint(numeric[1] !== undefined ? parseInt(numeric[1], 16) : parseInt(numeric[2], 10));
  if (NAMED_REFERENCE.test(source)) return decodeNamedReference(source);
  return null;
}
