// Small readers that other views derive from a note's text: snippet, word count, outgoing
// links, title and slug.
import { parseFrontmatterLight } from '../../properties/frontmatterLight';
import { splitFrontmatter } from './frontmatter';

const DOUBLE_BRACKET = /\[\[([^\]]+)\]\]/g;

/** Targets of every double-bracket link, frontmatter included: the part before "|", unique, sorted. */
export function outgoingWikilinkTargets(noteText: string): string[] {
  const targets = new Set<string>();
  for (const m of noteText.matchAll(DOUBLE_BRACKET)) {
    const target = m[1].split('|')[0];
    if (target) targets.add(target);
  }
  return [...targets].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** Links replaced by their visible text, emphasis and code markers removed. */
function stripInlineMarkdown(text: string): string {
  return text
    .replace(DOUBLE_BRACKET, (_m, link: string) => {
      const bar = link.indexOf('|');
      return bar >= 0 ? link.slice(bar + 1) : link;
    })
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)$/, '$1')
    .replace(/[*_`~]/g, '');
}

const SNIPPET_LIMIT = 160;

function snippetOf(lines: string[]): string {
  const text = stripInlineMarkdown(lines.join(' ')).trim();
  if (text === '') return '';
  // The first characters (code points) only: the whole note is not split into characters.
  let end = 0;
  let count = 0;
  for (const char of text) {
    if (count === SNIPPET_LIMIT) return `${text.slice(0, end)}...`;
    count += 1;
    end += char.length;
  }
  return text;
}

export function noteSnippet(noteText: string): string {
  let lines = splitFrontmatter(noteText).body.split('\n');
  const firstNonBlank = lines.findIndex((l) => l.trim() !== '');
  if (firstNonBlank >= 0 && lines[firstNonBlank].trim().startsWith('# ')) lines = lines.slice(firstNonBlank + 1);
  const kept = lines
    .map((l) => l.trim())
    .filter((l) => l !== '' && !l.startsWith('#') && !l.startsWith('```') && !l.startsWith('---'))
    .map((l) => (/^[*+-] /.test(l) ? l.slice(2) : l.replace(/^\d{1,3}\. /, '')));
  const snippet = snippetOf(kept);
  if (snippet !== '') return snippet;
  const headings = splitFrontmatter(noteText).body.split('\n')
    .map((l) => /^\s*#+ (.*)$/.exec(l)?.[1])
    .filter((t): t is string => t !== undefined);
  return snippetOf(headings);
}

export function noteWordCount(noteText: string): number {
  const rest = splitFrontmatter(noteText).body
    .replace(/^\s*# [^\n]*/, '')
    .replace(DOUBLE_BRACKET, '');
  // Counted in place (each save counts the whole note, and a copy of it per step, then one
  // string per word, was garbage of several times the note's size): a word is a run between
  // blanks that holds something besides markup.
  let count = 0;
  let inWord = false;
  for (let i = 0; i < rest.length; i += 1) {
    const code = rest.charCodeAt(i);
    if (isBlank(code)) {
      if (inWord) count += 1;
      inWord = false;
    } else if (code >= 128 || MARKUP[code] === 0) inWord = true;
  }
  return inWord ? count + 1 : count;
}

/** Characters that make no word on their own: "#", "*", "_", brackets, "`", ">", "~", "-", "|". */
const MARKUP = (() => {
  const table = new Uint8Array(128);
  for (const c of '#*_[]`>~-|') table[c.charCodeAt(0)] = 1;
  return table;
})();

/** What a regular expression's `\s` matches. */
function isBlank(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029
    || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

const utf8 = new TextEncoder();

/** The file readings of a note the window has just written: its size in bytes, this second as its time. */
export function writtenFileStamp(noteText: string): { fileSize: number; modifiedAt: number } {
  return { fileSize: utf8.encode(noteText).length, modifiedAt: Math.floor(Date.now() / 1000) };
}

export function firstH1Title(noteText: string): string | null {
  const first = splitFrontmatter(noteText).body.split('\n').find((l) => l.trim() !== '')?.trim();
  if (!first || !first.startsWith('# ')) return null;
  const title = stripInlineMarkdown(first.slice(2)).trim();
  return title === '' ? null : title;
}

/** The "title" key as the light frontmatter reader gives it (texts and numbers only). */
function frontmatterTitleOf(noteText: string): string | null {
  const value = parseFrontmatterLight(noteText).title;
  return typeof value === 'string' || typeof value === 'number' ? String(value) : null;
}

export interface DerivedTitle {
  title: string;
  hasH1: boolean;
}

export function deriveNoteTitle(input: { content: string; filename: string; frontmatterTitle?: string | null }): DerivedTitle {
  const h1 = firstH1Title(input.content);
  if (h1 !== null) return { title: h1, hasH1: true };
  const given = input.frontmatterTitle?.trim() || frontmatterTitleOf(input.content)?.trim() || '';
  if (given !== '') return { title: given, hasH1: false };
  const stem = input.filename.replace(/\.[^./\\]*$/, '');
  const title = stem.split('-').filter(Boolean).map((p) => p.charAt(0).toUpperCase() + p.slice(1)).join(' ');
  return { title, hasH1: false };
}

export function slugifyTitle(title: string): string {
  const slug = title.normalize('NFKC').toLocaleLowerCase().trim().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-/, '').replace(/-$/, '');
  return slug === '' ? 'untitled' : slug;
}
