// The raw editor's language: Markdown whose first block may be a YAML frontmatter. The
// frontmatter is a block of the Markdown parse itself, its YAML tree built in place when the
// block is parsed. Wrapping the Markdown parse in an outer frontmatter grammar with the body
// mounted inside it (as the YAML package's frontmatter language does) made every key of a
// long note rebuild the mounted body tree up to the parsed end: on a 1 MiB note about five
// times the garbage per key of the Markdown parse alone, and a third more time.
import { markdown } from '@codemirror/lang-markdown';
import { yamlLanguage } from '@codemirror/lang-yaml';
import type { Extension } from '@codemirror/state';
import { tags } from '@lezer/highlight';

// The Markdown extension types, as the Markdown language takes them.
type MarkdownExtension = NonNullable<NonNullable<Parameters<typeof markdown>[0]>['extensions']>;
type MarkdownConfig = Extract<MarkdownExtension, { parseBlock?: unknown }>;
type BlockParse = NonNullable<NonNullable<MarkdownConfig['parseBlock']>[number]['parse']>;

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

const frontmatter: MarkdownConfig = {
  defineNodes: [{ name: 'Frontmatter', block: true }, { name: 'FrontmatterMark', style: tags.meta }],
  parseBlock: [{ name: 'Frontmatter', before: 'LinkReference', parse: parseFrontmatter }],
};

/** Markdown with a leading YAML frontmatter, for the raw editor. */
export function rawMarkdown(): Extension {
  return markdown({ extensions: [frontmatter] });
}
