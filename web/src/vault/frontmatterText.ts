// Sets or removes one frontmatter key in a note's text, for the browser-mode backend, which
// has no frontmatter editor of its own. Line endings of the text are kept.
import type { FrontmatterValue } from './frontmatterFields';
import { canonicalKey, knownKeyAliases, normalizeKeyText } from '../properties/keys';
import { yamlScalar } from '../navigation/noteText';

function writtenKey(key: string): string {
  const canonical = canonicalKey(key);
  const spelled = canonical in knownKeyAliases ? canonical : key;
  return spelled.includes(' ') ? `"${spelled}"` : spelled;
}

function valueLines(key: string, value: FrontmatterValue, eol: string): string {
  if (Array.isArray(value)) return `${key}:${value.map((item) => `${eol}  - ${JSON.stringify(String(item))}`).join('')}`;
  if (value === null) return `${key}: null`;
  if (typeof value === 'boolean') return `${key}: ${value ? 'true' : 'false'}`;
  if (typeof value === 'number') return `${key}: ${String(value)}`;
  // A plain text must read back as the same text: "yes", "12" or "a: b" unquoted would not.
  return `${key}: ${yamlScalar(String(value))}`;
}

function lineKey(line: string): string | null {
  if (/^\s/.test(line) || line.trim() === '') return null;
  const quoted = /^"([^"]*)"\s*:/.exec(line) ?? /^'([^']*)'\s*:/.exec(line);
  if (quoted) return quoted[1];
  const colon = line.indexOf(':');
  return colon > 0 ? line.slice(0, colon).trim() : null;
}

/** The text with `key` set to `value`, or removed when `value` is undefined. */
export function editFrontmatterText(text: string, key: string, value: FrontmatterValue | undefined): string {
  const opening = /^---(\r?\n)/.exec(text);
  const eol = opening?.[1] ?? (text.includes('\r\n') ? '\r\n' : '\n');
  const line = value === undefined ? null : valueLines(writtenKey(key), value, eol);
  if (!opening) return line === null ? text : `---${eol}${line}${eol}---${eol}${text}`;
  const rest = text.slice(opening[0].length);
  const lines = rest.split(/\r?\n/);
  const close = lines.findIndex((l) => l.trimEnd() === '---');
  if (close < 0) return line === null ? text : `---${eol}${line}${eol}---${eol}${text}`;
  const block = lines.slice(0, close);
  const after = lines.slice(close).join(eol);
  const target = normalizeKeyText(canonicalKey(key));
  const out: string[] = [];
  let replaced = false;
  for (let i = 0; i < block.length; i += 1) {
    const k = lineKey(block[i]);
    if (k !== null && normalizeKeyText(canonicalKey(k)) === target) {
      // The key's own list items go with it.
      while (i + 1 < block.length && /^\s+-\s/.test(block[i + 1])) i += 1;
      if (line !== null && !replaced) out.push(line);
      replaced = true;
      continue;
    }
    out.push(block[i]);
  }
  if (!replaced && line !== null) out.push(line);
  return `---${eol}${out.length > 0 ? out.join(eol) + eol : ''}${after}`;
}
