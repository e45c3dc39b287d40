// A light, line-based reader of a note's frontmatter block, for the places that need a
// few values without asking the backend. It is not a YAML parser: it reads the flat
// key/value form the app itself writes.
import { canonicalKey } from './keys';

export type LightValue = string | number | boolean | string[];
export type FrontmatterState = 'none' | 'empty' | 'valid' | 'invalid';

const OPENING = /^---\r?\n/;
const CLOSING = /\r?\n---(?:\r?\n|$)/;
const KEY_LINE = /^["']?([^"':]+)["']?:(.*)$/;
const LIST_ITEM = /^ {2}- (.*)$/;
const VALID_KEY_LINE = /^[A-Za-z][A-Za-z0-9_ -]*:/;
const NUMBER = /^-?\d+(\.\d+)?$/;

/** The text between the opening "---" line and the next line that is exactly "---". */
export function readFrontmatterBlock(text: string): string | null {
  const opening = OPENING.exec(text);
  if (!opening) return null;
  const rest = text.slice(opening[0].length);
  if (/^---(?:\r?\n|$)/.test(rest)) return '';
  const closing = CLOSING.exec(rest);
  return closing ? rest.slice(0, closing.index) : null;
}

export function frontmatterState(text: string): FrontmatterState {
  if (text === '') return 'none';
  const block = readFrontmatterBlock(text);
  if (block === null) return 'none';
  if (block.trim() === '') return 'empty';
  return block.split(/\r?\n/).some((line) => VALID_KEY_LINE.test(line)) ? 'valid' : 'invalid';
}

/** One leading and one trailing quote (each of ' or ") removed, each on its own. */
function unquote(text: string): string {
  let t = text;
  if (t.startsWith('"') || t.startsWith("'")) t = t.slice(1);
  if (t.endsWith('"') || t.endsWith("'")) t = t.slice(0, -1);
  return t;
}

function isQuoted(text: string): boolean {
  return /^["']/.test(text) || /["']$/.test(text);
}

function scalarValue(raw: string): LightValue | undefined {
  if (raw === '|' || raw === '>') return undefined;
  if (raw.startsWith('[') && raw.endsWith(']') && !raw.startsWith('[[')) {
    const inner = raw.slice(1, -1);
    if (inner.trim() === '') return [];
    const parts = inner.split(',').map((part) => unquote(part.trim()));
    return parts.length === 1 ? parts[0] : parts;
  }
  // A quoted value is text as written: "3" and "yes" stay texts.
  if (isQuoted(raw)) return unquote(raw);
  if (/^(true|yes)$/i.test(raw)) return true;
  if (/^(false|no)$/i.test(raw)) return false;
  if (NUMBER.test(raw)) return Number(raw);
  return raw;
}

export function parseFrontmatterLight(text: string): Record<string, LightValue> {
  const block = readFrontmatterBlock(text);
  const record: Record<string, LightValue> = {};
  if (block === null) return record;
  let currentKey: string | null = null;
  let pending: string[] = [];

  const store = (key: string, value: LightValue) => {
    const canonical = canonicalKey(key);
    for (const existing of Object.keys(record)) {
      if (existing !== key && canonicalKey(existing) === canonical) delete record[existing];
    }
    // Re-inserting keeps the record in the order the spellings were last seen.
    delete record[key];
    record[key] = value;
  };
  const flush = () => {
    if (currentKey !== null && pending.length > 0) store(currentKey, pending.length === 1 ? pending[0] : pending);
    pending = [];
  };

  for (const line of block.split(/\r?\n/)) {
    const item = currentKey !== null ? LIST_ITEM.exec(line) : null;
    if (item) {
      pending.push(unquote(item[1]));
      continue;
    }
    flush();
    const match = KEY_LINE.exec(line);
    if (!match) continue;
    const key = match[1].trim();
    if (key === '') continue;
    currentKey = key;
    const value = scalarValue(match[2].trim());
    if (value !== undefined) store(key, value);
  }
  flush();
  return record;
}

export interface CollidingProperty {
  key: string;
  labels: string[];
}

/** Keys that head two or more top-level lines under different or equal spellings. */
export function findCollidingProperties(text: string): { collidingProperties: CollidingProperty[] } {
  const block = readFrontmatterBlock(text);
  if (block === null) return { collidingProperties: [] };
  const seen = new Map<string, { count: number; labels: string[] }>();
  for (const line of block.split(/\r?\n/)) {
    if (line.trim() === '' || line.startsWith(' ') || line.startsWith('\t')) continue;
    const match = KEY_LINE.exec(line);
    if (!match) continue;
    const label = match[1].trim();
    if (label === '') continue;
    const key = canonicalKey(label);
    const slot = seen.get(key) ?? { count: 0, labels: [] };
    slot.count += 1;
    if (!slot.labels.includes(label)) slot.labels.push(label);
    seen.set(key, slot);
  }
  const collidingProperties = [...seen].filter(([, slot]) => slot.count >= 2).map(([key, slot]) => ({ key, labels: slot.labels }));
  return { collidingProperties };
}

export function hasCollidingProperties(result: { collidingProperties: readonly CollidingProperty[] }): boolean {
  return result.collidingProperties.length > 0;
}
