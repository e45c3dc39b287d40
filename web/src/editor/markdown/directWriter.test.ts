// The direct writer against the editor's own: every piece it writes must be the editor
// writer's text to the byte, and every piece it cannot be sure of must be left to it.
import { describe, expect, it } from 'vitest';
import { buildFixture } from '../../shell/fixture/vault';
import { createHeadlessNoteEditor } from '../schema';
import { directMarkdown } from './directWriter';
import { splitFrontmatter } from './frontmatter';
import type { BlockLike } from './parse';
import { segmentsOf } from './serialize';
import { blocksToMarkdown } from './writer';

const editor = createHeadlessNoteEditor();
const componentText = (segment: BlockLike[]) => blocksToMarkdown(editor, segment).replace(/\n$/, '');
const blocksOf = (markdown: string) => {
  editor.replaceBlocks(editor.document, editor.tryParseMarkdownToBlocks(markdown));
  return editor.document as unknown as BlockLike[];
};
const text = (t: string, styles: Record<string, boolean> = {}) => ({ type: 'text', text: t, styles });
const paragraph = (content: unknown[], props: Record<string, unknown> = {}): BlockLike => ({ type: 'paragraph', props: { textColor: 'default', backgroundColor: 'default', textAlignment: 'left', ...props }, content, children: [] });

const PLAIN = [
  'Paragraph 1: lorem ipsum dolor *end* `12`.',
  'A **bold** word, an *italic* one (*aside*), ~~struck~~; $5M & 50% — ok?',
  'see [a link](https://example.com/a-1?x=2#top) and [mail](mailto:a@b.io).',
  '## Section 3\n\n###### Deep **bold**',
  '- item with **bold**\n- second item\n\nBetween the lists.\n\n- [ ] open task\n- [x] done task',
  '```ts\nconst a = 1;\n\n  indented();\n```\n\n```\nplain fence\n```',
  'Text with 2 > 1 brackets, *stars* and _under_scores_ as typed.',
];

describe('direct writer', () => {
  const docs = [...PLAIN, ...[...buildFixture(0).texts.values()].map((t) => splitFrontmatter(t).body)];
  it.each(docs.map((d) => [d.slice(0, 40), d]))('writes the pieces of %j as the editor writer does', (_name, markdown) => {
    for (const segment of segmentsOf(blocksOf(markdown))) {
      const direct = directMarkdown(segment);
      if (direct !== null && direct !== '') expect(direct).toBe(componentText(segment));
    }
  });

  it('writes the plain samples itself', () => {
    for (const markdown of PLAIN) expect(segmentsOf(blocksOf(markdown)).filter((s) => directMarkdown(s) === null)).toEqual([]);
  });

  it.each([
    ['a colour', [paragraph([text('red')], { textColor: 'red' })]],
    ['nested blocks', [{ ...paragraph([text('parent')]), children: [paragraph([text('child')])] }]],
    ['doubled spaces the writer folds', [paragraph([text('a  b')])]],
    ['a mark inside a word', [paragraph([text('un'), text('real', { bold: true }), text('ly')])]],
    ['touching marks', [paragraph([text('a', { bold: true }), text('b', { italic: true })])]],
    ['two marks on one text', [paragraph([text('both', { bold: true, italic: true })])]],
    ['a link written as an address', [paragraph([{ type: 'link', href: 'https://e.com', content: [text('https://e.com')] }])]],
    ['a numbered list', [{ type: 'numberedListItem', props: {}, content: [text('one')], children: [] }]],
    ['mixed list kinds', [{ type: 'bulletListItem', props: {}, content: [text('a')], children: [] }, { type: 'checkListItem', props: { checked: false }, content: [text('b')], children: [] }]],
  ])('leaves %s to the editor writer', (_name, segment) => {
    expect(directMarkdown(segment as BlockLike[])).toBeNull();
  });
});
