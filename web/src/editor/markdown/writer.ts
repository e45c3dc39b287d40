// The editor's Markdown writer, run without its slowest step. The component writes blocks
// as HTML, reads that HTML back with a parser written in script and turns the tree into
// Markdown. Here the page's own HTML parser reads it (into an inert document, where
// nothing runs or loads), and the same tree transforms and the same stringifier do the
// rest, so the text is the component's to the byte.
import { createExternalHTMLExporter } from '@blocknote/core';
import type { Element as HastElement, Nodes as HastNodes, Parent as HastParent, Root as HastRoot } from 'hast';
import { fromDom } from 'hast-util-from-dom';
import rehypeRemark from 'rehype-remark';
import remarkGfm from 'remark-gfm';
import remarkStringify from 'remark-stringify';
import { unified } from 'unified';
import type { NoteEditor } from '../schema';

const children = (node: HastNodes): HastNodes[] => ('children' in node ? (node.children as HastNodes[]) : []);
const isElement = (node: HastNodes | undefined, tag: string): node is HastElement => node?.type === 'element' && node.tagName === tag;

/** A video is written as an image of its address (the component's rule). */
function videosAsImages(tree: HastNodes): void {
  const kids = children(tree);
  kids.forEach((node, i) => {
    if (isElement(node, 'video')) {
      const props = node.properties ?? {};
      // The component reads these attribute names as written, which a tree never holds
      // (it keeps data attributes camel-cased): a video is written with its address only.
      const src = String(props.src || props['data-url'] || '');
      const name = String(props.title || props['data-name'] || '');
      kids[i] = { type: 'text', value: `![${name}](${src})` };
    } else {
      videosAsImages(node);
    }
  });
}

/** Underlines have no Markdown: their text stays, the element goes. */
function withoutUnderlines(tree: HastParent): void {
  for (let i = 0; i < tree.children.length; i += 1) {
    const node = tree.children[i] as HastNodes;
    if (node.type !== 'element') continue;
    withoutUnderlines(node);
    if (node.tagName === 'u') {
      tree.children.splice(i, 1, ...node.children);
      i += node.children.length - 1;
    }
  }
}

/** A checklist item's text follows its box on the same line, after a space. */
function spacesAfterCheckboxes(tree: HastNodes): void {
  const kids = children(tree);
  for (let i = kids.length - 1; i >= 0; i -= 1) {
    const node = kids[i];
    const next = kids[i + 1];
    if (isElement(node, 'input') && node.properties?.type === 'checkbox' && isElement(next, 'p')) {
      next.tagName = 'span';
      next.children.unshift({ type: 'text', value: ' ' });
    } else {
      spacesAfterCheckboxes(node);
    }
  }
}

const processor = unified()
  .use(() => (tree: HastRoot) => {
    videosAsImages(tree);
    withoutUnderlines(tree);
    spacesAfterCheckboxes(tree);
  })
  .use(rehypeRemark)
  .use(remarkGfm)
  // Text is written as it stands: the clean-up and the tokens around it decide escaping.
  .use(remarkStringify, { handlers: { text: (node: { value: string }) => node.value } });

type Exporter = ReturnType<typeof createExternalHTMLExporter>;
const exporters = new WeakMap<NoteEditor, Exporter>();

/** Blocks as Markdown, as the component's lossy writer gives them. */
export function blocksToMarkdown(editor: NoteEditor, blocks: readonly unknown[]): string {
  let exporter = exporters.get(editor);
  if (!exporter) {
    exporter = createExternalHTMLExporter(editor.pmSchema, editor as never);
    exporters.set(editor, exporter);
  }
  const html = exporter.exportBlocks(blocks as never, {});
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const tree: HastRoot = { type: 'root', children: [...body.childNodes].map((node) => fromDom(node) as HastRoot['children'][number]) };
  return String(processor.stringify(processor.runSync(tree) as never));
}
