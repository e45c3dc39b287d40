// Rewrites applied to a note body before the editor's Markdown reader sees it: each thing
// the reader does not know (or would lose) becomes a placeholder it passes through as text.
import { assetUrl, isNativeHost } from '../../shell/backend';
import { isInlineTex, isLoneDollar } from '../editorInput';
import { markLiterals } from './literalPass';
import {
  mathBlockPlaceholder,
  mathInlinePlaceholder,
  mermaidPlaceholder,
  wikilinkPlaceholder,
} from './placeholders';

export const ASSET_URL_PREFIXES = ['asset://localhost/', 'http://asset.localhost/'] as const;
export const ATTACHMENTS_PREFIX = 'attachments/';

/** Lines that keep their own ending; a final empty piece is dropped. */
function linesWithEndings(text: string): string[] {
  const lines = text.match(/[^\n]*\n|[^\n]+$/g);
  return lines ?? [];
}

const withoutEnding = (line: string) => line.replace(/\r?\n$/, '');
const endingOf = (line: string) => /\r?\n$/.exec(line)?.[0] ?? '';

const MERMAID_OPEN = /^ {0,3}(`{3,}|~{3,})[ \t]*(\S*)/;

/** Fenced Mermaid diagrams become one placeholder line carrying their exact source. */
export function rewriteMermaidFences(body: string): string {
  const lines = linesWithEndings(body);
  const out: string[] = [];
  for (let i = 0; i < lines.length; i += 1) {
    const open = MERMAID_OPEN.exec(withoutEnding(lines[i]));
    if (!open || open[2].toLowerCase() !== 'mermaid' || (open[1][0] === '`' && /`/.test(withoutEnding(lines[i]).slice(open.index + open[0].length)))) {
      out.push(lines[i]);
      continue;
    }
    const fence = open[1];
    const closing = new RegExp(`^ {0,3}${fence[0] === '`' ? '`' : '~'}{${fence.length},}[ \\t]*$`);
    let close = -1;
    for (let j = i + 1; j < lines.length; j += 1) {
      if (closing.test(withoutEnding(lines[j]))) {
        close = j;
        break;
      }
    }
    if (close < 0) {
      out.push(lines[i]);
      continue;
    }
    const source = lines.slice(i, close + 1).join('');
    const diagram = lines.slice(i + 1, close).join('');
    // The placeholder is a paragraph of its own: a fence may follow text directly, a paragraph may not.
    if (out.length && withoutEnding(out[out.length - 1]).trim() !== '') out.push(endingOf(out[out.length - 1]) || '\n');
    const ending = endingOf(lines[close]) || '\n';
    const followed = close + 1 < lines.length && withoutEnding(lines[close + 1]).trim() !== '';
    out.push(mermaidPlaceholder(source, diagram) + (close + 1 < lines.length ? ending : endingOf(lines[close])) + (followed ? ending : ''));
    i = close;
  }
  return out.join('');
}

const IMAGE = /!\[([^\]]*)\]\(([^\s)"]+)(\s+"[^"]*")?\)/g;
const WINDOWS_PATH = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/** The file path an asset-scheme URL points at, or null for any other URL. */
export function decodeAssetPath(url: string): string | null {
  const prefix = ASSET_URL_PREFIXES.find((p) => url.startsWith(p));
  if (!prefix) return null;
  try {
    return decodeURIComponent(url.slice(prefix.length));
  } catch {
    return null;
  }
}

/** A file path with Windows long-path prefixes removed and forward slashes only. */
export const slashed = (path: string) => path.replace(/^\\\\\?\\UNC\\/, '\\\\').replace(/^\\\\\?\\/, '').replace(/\\/g, '/');
const withoutTrailingSlashes = (path: string) => path.replace(/[\\/]+$/, '');

function joinAttachment(vaultPath: string, relative: string): string {
  if (WINDOWS_PATH.test(vaultPath)) {
    const rel = relative.replace(/\//g, '\\');
    return /[\\/]$/.test(vaultPath) ? vaultPath + rel : `${vaultPath}\\${rel}`;
  }
  const rel = relative.replace(/\\/g, '/');
  return vaultPath.endsWith('/') ? vaultPath + rel : `${vaultPath}/${rel}`;
}

function isInsideVault(path: string, vaultPath: string): boolean {
  const file = slashed(path);
  const vault = withoutTrailingSlashes(slashed(vaultPath));
  return file === vault || file.startsWith(`${vault}/`);
}

/** Images stored relative to the vault (or copied from another vault's attachments) shown through the asset scheme. */
export function rewriteImageUrlsForDisplay(body: string, vaultPath: string): string {
  return body.replace(IMAGE, (whole, alt: string, url: string, title: string | undefined) => {
    let shown: string | null = null;
    if (url.startsWith(ATTACHMENTS_PREFIX)) {
      shown = assetUrl(joinAttachment(vaultPath, url));
    } else {
      const path = decodeAssetPath(url);
      if (path !== null && !isInsideVault(path, vaultPath)) {
        const file = slashed(path);
        const at = file.lastIndexOf('/attachments/');
        const rest = at >= 0 ? file.slice(at + '/attachments/'.length) : '';
        if (rest) shown = assetUrl(joinAttachment(vaultPath, ATTACHMENTS_PREFIX + rest));
      }
    }
    return shown === null ? whole : `![${alt}](${shown}${title ?? ''})`;
  });
}

const FENCE_LINE = /^\s*(`{3,}|~{3,})/;

/** Tracks fenced code over lines: opened by a fence, closed by a fence of the same kind at least as long. */
class FenceState {
  private fence: string | null = null;

  /** True when the line is a fence line or inside a fence (the line is then left alone). */
  step(line: string): boolean {
    const m = FENCE_LINE.exec(line);
    if (this.fence === null) {
      if (m) this.fence = m[1];
      return m !== null;
    }
    if (m && m[1][0] === this.fence[0] && m[1].length >= this.fence.length && line.trim() === m[1]) this.fence = null;
    return true;
  }
}

/** Applies `rewrite` to the parts of a line outside code spans. */
function outsideCodeSpans(line: string, rewrite: (text: string) => string): string {
  let out = '';
  let i = 0;
  while (i < line.length) {
    const tick = line.indexOf('`', i);
    if (tick < 0) break;
    let run = tick;
    while (line[run] === '`') run += 1;
    const ticks = line.slice(tick, run);
    const close = new RegExp(`(?<!\`)${ticks}(?!\`)`, 'g');
    close.lastIndex = run;
    const end = close.exec(line);
    if (!end) {
      out += rewrite(line.slice(i, run));
      i = run;
      continue;
    }
    out += rewrite(line.slice(i, tick)) + line.slice(tick, end.index + ticks.length);
    i = end.index + ticks.length;
  }
  return out + rewrite(line.slice(i));
}

const DOUBLE_BRACKET_LINK = /\[\[([^\]]+)\]\]/g;

/**
 * Double-bracket links become wikilink placeholders, except inside code. Every payload is
 * encoded, so the "|" of an aliased link cannot split a table cell.
 */
export function rewriteWikilinks(body: string): string {
  if (!body.includes('[[')) return body;
  const lines = body.split('\n');
  const fences = new FenceState();
  return lines
    .map((line) => {
      if (fences.step(line) || !line.includes('[[')) return line;
      return outsideCodeSpans(line, (text) => text.replace(DOUBLE_BRACKET_LINK, (_m, link: string) => wikilinkPlaceholder(link)));
    })
    .join('\n');
}

function rewriteInlineMath(line: string): string {
  if (!line.includes('$')) return line;
  let out = '';
  let inCode = false;
  for (let i = 0; i < line.length; i += 1) {
    const c = line[i];
    if (c === '`') {
      inCode = !inCode;
      out += c;
      continue;
    }
    if (inCode || !isLoneDollar(line, i)) {
      out += c;
      continue;
    }
    let close = -1;
    for (let j = i + 1; j < line.length; j += 1) {
      if (isLoneDollar(line, j)) {
        close = j;
        break;
      }
    }
    const tex = close > 0 ? line.slice(i + 1, close) : '';
    if (isInlineTex(tex)) {
      out += mathInlinePlaceholder(tex);
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

const ONE_LINE_DISPLAY = /^\$\$(.+)\$\$$/;

/** A display formula is a paragraph of its own, even when text touches it above or below. */
function pushDisplayMath(out: string[], line: string, next: string | undefined): void {
  if (out.length && out[out.length - 1].trim() !== '') out.push('');
  out.push(line);
  if (next !== undefined && next.trim() !== '') out.push('');
}

/** TeX between dollar signs becomes math placeholders, outside code. */
export function rewriteMath(body: string): string {
  if (!body.includes('$')) return body;
  const lines = body.split('\n');
  const out: string[] = [];
  const fences = new FenceState();
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    if (fences.step(line)) {
      out.push(line);
      continue;
    }
    const indent = /^\s*/.exec(line)?.[0] ?? '';
    if (line.trim() === '$$') {
      let close = -1;
      for (let j = i + 1; j < lines.length; j += 1) {
        if (lines[j].trim() === '$$') {
          close = j;
          break;
        }
      }
      if (close > 0) {
        // The placeholder keeps the opening line's indent so a formula inside a list item stays there.
        const inner = lines.slice(i + 1, close).map((l) => (l.startsWith(indent) ? l.slice(indent.length) : l.replace(/^\s+/, '')));
        pushDisplayMath(out, indent + mathBlockPlaceholder(inner.join('\n')), lines[close + 1]);
        i = close;
        continue;
      }
    }
    const one = ONE_LINE_DISPLAY.exec(line.trim());
    if (one && one[1].trim() !== '') {
      pushDisplayMath(out, indent + mathBlockPlaceholder(one[1].trim()), lines[i + 1]);
      continue;
    }
    out.push(rewriteInlineMath(line));
  }
  return out.join('\n');
}

export interface PreprocessOptions {
  /** Shows vault images through the asset scheme; only in the desktop application. */
  vaultPath?: string | null;
}

/** The body as the editor's reader gets it: every rewrite, in order. */
export function preprocessMarkdownForEditor(body: string, vaultPath?: string | null): string {
  let text = markLiterals(body);
  text = rewriteMermaidFences(text);
  if (vaultPath && isNativeHost()) text = rewriteImageUrlsForDisplay(text, vaultPath);
  text = rewriteWikilinks(text);
  return rewriteMath(text);
}
