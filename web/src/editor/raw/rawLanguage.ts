// The raw editor's language: Markdown whose first block may be a YAML frontmatter, parsed as
// far as a margin past the editor's viewport. The frontmatter is a block of the Markdown parse
// itself, its YAML tree built in place when the block is parsed. Wrapping the Markdown parse in
// an outer frontmatter grammar with the body mounted inside it (as the YAML package's
// frontmatter language does) made every key of a long note rebuild the mounted body tree up to
// the parsed end, with a third more time and garbage than the Markdown parse alone.
import { markdown } from '@codemirror/lang-markdown';
import { ParseContext, forceParsing, syntaxTree } from '@codemirror/language';
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';
import { yamlLanguage } from '@codemirror/lang-yaml';
import type { Extension } from '@codemirror/state';
import { tags } from '@lezer/highlight';

// The Markdown extension types, as the Markdown language takes them.
type MarkdownExtension = NonNullable<NonNullable<Parameters<typeof markdown>[0]>['extensions']>;
type MarkdownConfig = Extract<MarkdownExtension, { parseBlock?: unknown }>;
type BlockParse = NonNullable<NonNullable<MarkdownConfig['parseBlock']>[number]['parse']>;
type ParseWrapper = NonNullable<MarkdownConfig['wrap']>;
type PartialParse = ReturnType<ParseWrapper>;

const DELIMITER: string = '---';

/**
 * A document whose first line is exactly "---" opens a frontmatter that runs to the next line
 * that is exactly "---", or to the end of the text when there is none (the YAML package's
 * frontmatter grammar reads it the same way). Its extent depends only on the text inside it,
 * so a block kept from the last parse is still right after an edit elsewhere.
 */
const parseFrontmatter: BlockParse = (cx, line) => {
  if (cx.lineStart !== 0 || line.text !== DELIMITER) return false;
  const children = [cx.elt('FrontmatterMark', 0, DELIMITER.length)];
  const contentFrom = DELIMITER.length + 1;
  const content: string[] = [];
  let closeAt = -1;
  let end = DELIMITER.length;
  while (cx.nextLine()) {
    if (line.text === DELIMITER) {
      closeAt = cx.lineStart;
      break;
    }
    content.push(line.text);
    end = cx.lineStart + line.text.length;
  }
  // Up to the closing line, the newline before it included, as the YAML text of the block.
  const yaml = closeAt < 0 ? content.join('\n') : content.map((text) => `${text}\n`).join('');
  if (closeAt >= 0 || content.length > 0) children.push(cx.elt(yamlLanguage.parser.parse(yaml), contentFrom));
  if (closeAt >= 0) {
    end = closeAt + DELIMITER.length;
    children.push(cx.elt('FrontmatterMark', closeAt, end));
    cx.nextLine();
  }
  cx.addElement(cx.elt('Frontmatter', 0, end, children));
  return true;
};

/**
 * Characters parsed past the end of the editor's viewport (which itself reaches some 1000
 * pixels below the visible text): a few screens of text, so that scrolling meets parsed text.
 */
export const PARSE_MARGIN = 20_000;

/**
 * Each key re-parses the note from its start as far as the last parse went, reusing the
 * blocks it can, and the editor's background parse runs 100,000 characters past the
 * viewport: on a long note every key rebuilt the tree of some 130 KB of text (about a
 * millisecond and 200 KB of garbage a key). A parse asked to go further than the margin
 * past the viewport stops there; it reports the position asked for, so the next key's parse
 * goes no further either, and the part skipped is handed to the editor's parse scheduler,
 * which parses it once it comes into view (`parseIntoView` does so at once).
 */
const viewportBound: ParseWrapper = (inner) => {
  let asked: number | null = null;
  let stop = Infinity;
  const bounded: PartialParse = {
    get parsedPos() {
      return inner.parsedPos;
    },
    get stoppedAt() {
      return asked;
    },
    stopAt(pos: number) {
      asked = pos;
      const cx = ParseContext.get();
      // A parse's stop only moves back, also when the viewport has moved down meanwhile.
      const limit = Math.min(stop, cx ? Math.min(pos, cx.viewport.to + PARSE_MARGIN) : pos);
      stop = limit;
      inner.stopAt(limit);
      if (cx && limit < pos) skipOnce(cx, limit, pos);
    },
    advance: () => inner.advance(),
  };
  return bounded;
};

/**
 * Hands a skipped range to the scheduler unless it holds one covering it already: every
 * key's parse skips about the same range again, and the ranges held are carried through
 * each edit until they come into view. (The list is the context's own field; without it,
 * the range is handed over each time.)
 */
function skipOnce(cx: ParseContext, from: number, to: number) {
  const held = (cx as unknown as { skipped?: ReadonlyArray<{ from: number; to: number }> }).skipped;
  if (held?.some((range) => range.from <= from && range.to >= to)) return;
  cx.skipUntilInView(from, to);
}

/**
 * A viewport that the tree does not reach (a scroll past the margin, a jump to the end) is
 * parsed as far as its end right after the scroll, not in the background parse's next idle
 * period (at least 100 ms away, with the text drawn plain meanwhile).
 */
const parseIntoView = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;
    constructor(private readonly view: EditorView) {}
    update(update: ViewUpdate) {
      if (!update.viewportChanged || this.timer !== null || syntaxTree(update.state).length >= update.view.viewport.to) return;
      this.timer = setTimeout(() => {
        this.timer = null;
        forceParsing(this.view, this.view.viewport.to, PARSE_IN_VIEW_MS);
      }, 0);
    }
    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);

/** The longest parse run right after a scroll; what is left goes on in the background. */
const PARSE_IN_VIEW_MS = 20;

const frontmatter: MarkdownConfig = {
  defineNodes: [{ name: 'Frontmatter', block: true }, { name: 'FrontmatterMark', style: tags.meta }],
  parseBlock: [{ name: 'Frontmatter', before: 'LinkReference', parse: parseFrontmatter }],
};

/** Markdown with a leading YAML frontmatter, for the raw editor. */
export function rawMarkdown(): Extension {
  return [markdown({ extensions: [frontmatter, { wrap: viewportBound }] }), parseIntoView];
}
