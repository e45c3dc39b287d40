// The table of contents of a note: its headings of levels 1 to 3 as a tree under the note's
// title, read from the note's Markdown (in the worker) or from the editor's heading blocks,
// and tied to those blocks so that a click can find its heading. Pure: no DOM, no editor,
// and nothing imported, so that the worker loads only this.

export type TocLevel = 1 | 2 | 3;

export interface TocItem {
  /** "toc-title" for the root; else the heading block's id, else "toc-heading-" + its index. */
  id: string;
  blockId?: string;
  level: TocLevel;
  title: string;
  /** Index among the note's headings, the title heading excluded (absent on the root). */
  matchIndex?: number;
  children: TocItem[];
}

export const TOC_ROOT_ID = 'toc-title';

// The note writer's fence rule: a line opening with ``` or ~~~ opens or closes code.
const FENCE_START = /^\s*(?:```|~~~)/;

/** The parts of an editor block the table of contents reads. */
export interface TocBlock {
  id: string;
  type: string;
  props?: Record<string, unknown>;
  content?: unknown;
  children?: readonly TocBlock[];
}

interface Heading {
  level: TocLevel;
  title: string;
  blockId?: string;
}

const collapse = (text: string) => text.trim().replace(/\s+/g, ' ');

/** The note body after a leading frontmatter block. */
export function withoutFrontmatter(markdown: string): string {
  if (!markdown.startsWith('---')) return markdown;
  const close = /\r?\n---/g;
  close.lastIndex = 3;
  const found = close.exec(markdown);
  if (!found) return markdown;
  const lineEnd = markdown.indexOf('\n', found.index + found[0].length);
  return lineEnd < 0 ? '' : markdown.slice(lineEnd + 1);
}

/** A heading's text as the list shows it: link texts, wikilink aliases or targets, no emphasis marks. */
export function cleanHeadingTitle(text: string): string {
  return text
    .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, '$2')
    .replace(/\[\[([^\]]*)\]\]/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/[*_`~]/g, '')
    .trim();
}

// Closing "#"s count only after whitespace, so "# C#" keeps its "#".
const HEADING_LINE = /^(#{1,3})[ \t]+(.+?)(?:[ \t]+#+)?[ \t]*$/;

/** The headings of levels 1-3 of a note's Markdown; lines inside fenced code are code. */
export function markdownHeadings(markdown: string): Heading[] {
  const headings: Heading[] = [];
  const body = withoutFrontmatter(markdown);
  let inFence = false;
  // Line by line without splitting the text; only lines that open with "#", "`" or "~"
  // (after blanks) can matter, so the others cost one character look.
  for (let start = 0; start <= body.length;) {
    let end = body.indexOf('\n', start);
    if (end < 0) end = body.length;
    let first = start;
    while (first < end && (body.charCodeAt(first) === 32 || body.charCodeAt(first) === 9)) first += 1;
    const c = body.charCodeAt(first);
    if (c === 96 || c === 126 || (c === 35 && first === start)) {
      const line = body.slice(start, body.charCodeAt(end - 1) === 13 ? end - 1 : end);
      if (FENCE_START.test(line)) inFence = !inFence;
      else if (!inFence) {
        const m = HEADING_LINE.exec(line);
        const title = m ? cleanHeadingTitle(m[2]) : '';
        if (m && title !== '') headings.push({ level: m[1].length as TocLevel, title });
      }
    }
    start = end + 1;
  }
  return headings;
}

function inlineText(content: unknown): string {
  if (!Array.isArray(content)) return '';
  let text = '';
  for (const item of content as Array<Record<string, unknown>>) {
    if (item.type === 'text') text += String(item.text ?? '');
    else if (item.type === 'link') text += inlineText(item.content);
    else if (item.type === 'wikilink') {
      const target = String((item.props as Record<string, unknown> | undefined)?.target ?? '');
      const bar = target.indexOf('|');
      text += bar >= 0 ? target.slice(bar + 1) : target;
    }
  }
  return text;
}

/** The editor's heading blocks of levels 1-3 with text, in document order. */
export function blockHeadings(blocks: readonly TocBlock[]): Heading[] {
  const out: Heading[] = [];
  const walk = (list: readonly TocBlock[]) => {
    for (const block of list) {
      const level = Number(block.props?.level);
      if (block.type === 'heading' && level >= 1 && level <= 3) {
        const title = inlineText(block.content).trim();
        if (title !== '') out.push({ level: level as TocLevel, title, blockId: block.id });
      }
      if (block.children?.length) walk(block.children);
    }
  };
  walk(blocks);
  return out;
}

const isTitleHeading = (heading: Heading | undefined, noteTitle: string) =>
  !!heading && heading.level === 1 && collapse(heading.title) === collapse(noteTitle);

/** Block ids for the Markdown headings, only when the two lists agree heading for heading. */
function matchedBlockIds(headings: readonly Heading[], blocks: readonly Heading[]): Array<string | undefined> | null {
  if (headings.length !== blocks.length) return null;
  const ids: Array<string | undefined> = [];
  for (let i = 0; i < headings.length; i += 1) {
    if (headings[i].level !== blocks[i].level || collapse(headings[i].title) !== collapse(blocks[i].title)) return null;
    ids.push(blocks[i].blockId);
  }
  return ids;
}

function buildTree(noteTitle: string, rootBlockId: string | undefined, headings: readonly Heading[]): TocItem {
  const root: TocItem = { id: TOC_ROOT_ID, level: 1, title: noteTitle, children: [] };
  if (rootBlockId) root.blockId = rootBlockId;
  const stack: TocItem[] = [root];
  headings.forEach((heading, index) => {
    const item: TocItem = { id: heading.blockId ?? `toc-heading-${index}`, level: heading.level, title: heading.title, matchIndex: index, children: [] };
    if (heading.blockId) item.blockId = heading.blockId;
    let parent = root;
    for (let k = Math.min(stack.length - 1, heading.level - 1); k >= 1; k -= 1) {
      if (stack[k] && stack[k].level < heading.level) {
        parent = stack[k];
        break;
      }
    }
    parent.children.push(item);
    stack[heading.level] = item;
    stack.length = heading.level + 1;
  });
  return root;
}

/** The tree from a note's Markdown; with the editor's blocks, items carry their block ids. */
export function buildTocFromMarkdown(noteTitle: string, markdown: string, blocks?: readonly TocBlock[]): TocItem {
  const headings = markdownHeadings(markdown);
  const titled = isTitleHeading(headings[0], noteTitle);
  const listed = titled ? headings.slice(1) : headings;
  let rootBlockId: string | undefined;
  let withIds: Heading[] = listed;
  if (blocks) {
    const fromBlocks = blockHeadings(blocks);
    const blockTitled = isTitleHeading(fromBlocks[0], noteTitle);
    if (blockTitled) rootBlockId = fromBlocks[0].blockId;
    const ids = matchedBlockIds(listed, blockTitled ? fromBlocks.slice(1) : fromBlocks);
    if (ids) withIds = listed.map((h, i) => ({ ...h, blockId: ids[i] }));
  }
  return buildTree(noteTitle, rootBlockId, withIds);
}

/** The tree read from the editor's heading blocks directly. */
export function buildTocFromBlocks(noteTitle: string, blocks: readonly TocBlock[]): TocItem {
  const headings = blockHeadings(blocks);
  const titled = isTitleHeading(headings[0], noteTitle);
  return buildTree(noteTitle, titled ? headings[0].blockId : undefined, titled ? headings.slice(1) : headings);
}

/** Whether two trees list the same items, in the same places, with the same ids. */
export function sameToc(a: TocItem, b: TocItem): boolean {
  if (a === b) return true;
  if (a.id !== b.id || a.blockId !== b.blockId || a.level !== b.level || a.title !== b.title || a.matchIndex !== b.matchIndex) return false;
  if (a.children.length !== b.children.length) return false;
  for (let i = 0; i < a.children.length; i += 1) if (!sameToc(a.children[i], b.children[i])) return false;
  return true;
}

/** The heading block a click on `item` goes to, or null when the heading is gone. */
export function findTocTarget(item: TocItem, root: TocItem, blocks: readonly TocBlock[]): string | null {
  const headings = blockHeadings(blocks);
  const ids = new Set(headings.map((h) => h.blockId));
  if (item.blockId && ids.has(item.blockId)) return item.blockId;
  if (item.id === TOC_ROOT_ID) return isTitleHeading(headings[0], root.title) ? headings[0].blockId ?? null : null;
  const listed = isTitleHeading(headings[0], root.title) ? headings.slice(1) : headings;
  const same = (h: Heading | undefined) => !!h && h.level === item.level && collapse(h.title) === collapse(item.title);
  if (item.matchIndex !== undefined && same(listed[item.matchIndex])) return listed[item.matchIndex].blockId ?? null;
  return listed.find(same)?.blockId ?? null;
}
