// The line reader against the editor's own reader: whatever stretch it reads itself must
// come out as the editor's reader gives it, and everything else must be left to that reader.
import { describe, expect, it } from 'vitest';
import { buildFixture } from '../../shell/fixture/vault';
import { createHeadlessNoteEditor } from '../schema';
import { splitFrontmatter } from './frontmatter';
import { readBlocks, readInline } from './lineReader';
import type { BlockLike } from './parse';
import { preprocessMarkdownForEditor } from './preprocess';

const editor = createHeadlessNoteEditor();
const component = (markdown: string) => editor.tryParseMarkdownToBlocks(markdown) as unknown as BlockLike[];
const withoutIds = (blocks: BlockLike[]): unknown => blocks.map(({ id: _id, children, ...rest }) => ({ ...rest, children: withoutIds(children ?? []) }));

function both(body: string) {
  const pre = preprocessMarkdownForEditor(body);
  const handed: string[] = [];
  const ours = readBlocks(pre, (md) => {
    handed.push(md);
    return component(md);
  });
  return { ours: ours && withoutIds(ours), theirs: withoutIds(component(pre)), handed };
}

const PLAIN = [
  'Paragraph 1: lorem  ipsum dolor *end* `12`.',
  'A **bold** word, an *italic* one, ~~struck~~ and `code`; $5M, then (more) "quotes" & 50% — ok?',
  'see [a link](https://example.com/a-1?x=2#top) and [mail](mailto:a@b.io).',
  'two\nlines of one paragraph',
  'snake_case and x_y stay text',
  '## Section 3',
  '###### Deep heading with **bold**',
  '- item with **bold** and [[note-1]]\n- [ ] open task\n- [x] done task',
  '```ts\nconst a = 1;\n\n  indented();\n```',
  '```\nplain fence\n```',
  'Wikilinks [[alpha]], [[projects/beta|Beta]] and **[[bold]]**.',
  'Inline $x^2$ math and `[[in code]]`.',
  'Escapes \\* and entities &amp; &#x41; marked before reading',
];

const HANDED_OVER = [
  ['a star bullet', '* star item'],
  ['a numbered list', '1. one\n2. two'],
  ['a quote', '> quoted'],
  ['a table', '| a | b |\n| - | - |\n| 1 | 2 |'],
  ['a nested list', '- a\n  - b'],
  ['a list continued after a blank line', '- a\n\n  more of a'],
  ['emphasis inside a word', 'un*frigging*believable'],
  ['underscore emphasis', 'an _italic_ word'],
  ['a bare address', 'visit https://example.com now'],
  ['an e-mail address', 'write to a@b.io'],
  ['a hard break', 'line one  \nline two'],
  ['a setext heading', 'Title\n====='],
  ['a thematic break', '***'],
  ['a closed heading', '# Title #'],
  ['a fence right after text', 'text\n```\ncode\n```'],
  ['a tilde fence', '~~~\ncode\n~~~'],
  ['an unclosed fence', '```\ncode'],
  ['a code span of two backticks', 'a ``b`` c'],
  ['an image', '![alt](attachments/a.png)'],
];

describe('line reader', () => {
  it.each(PLAIN)('reads %j itself, as the editor reads it', (body) => {
    const { ours, theirs, handed } = both(body);
    expect(handed).toEqual([]);
    expect(ours).toEqual(theirs);
  });

  it.each(HANDED_OVER)('hands %s to the editor reader', (_name, body) => {
    const { ours, theirs, handed } = both(body);
    expect(handed.length).toBe(1);
    expect(ours).toEqual(theirs);
  });

  it('reads plain stretches between handed-over ones, keeping handed-over neighbours together', () => {
    const body = '# Plan\n\n> quote\n\n1. one\n\n2. two\n\nplain **text**\n\n- [ ] task\n\n| a | b |\n| - | - |\n| 1 | 2 |\n';
    const { ours, theirs, handed } = both(body);
    expect(handed).toEqual(['> quote\n\n1. one\n\n2. two', '| a | b |\n| - | - |\n| 1 | 2 |']);
    expect(ours).toEqual(theirs);
  });

  it('leaves a body with reference definitions whole', () => {
    expect(readBlocks('[x]\n\n[x]: https://e.com\n', component)).toBeNull();
  });

  it.each([...buildFixture(0).texts.entries()])('reads fixture %s as the editor does', (_path, text) => {
    const { ours, theirs } = both(splitFrontmatter(text).body);
    expect(ours).toEqual(theirs);
  });

  it.each([
    ['unclosed emphasis', 'a *b'],
    ['a lone bracket', 'a ] b'],
    ['a link text with a mark', '[**x**](https://e.com)'],
  ])('reads no inline text it does not understand: %s', (_name, text) => {
    expect(readInline(text)).toBeNull();
  });
});
