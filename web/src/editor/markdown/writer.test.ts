import { describe, expect, it } from 'vitest';
import { buildFixture } from '../../shell/fixture/vault';
import { createHeadlessNoteEditor } from '../schema';
import { noteTextToBlocks } from './index';
import { blocksToMarkdown } from './writer';

const editor = createHeadlessNoteEditor();

// Blocks the reader never makes but a user can: underline and colours, a video, a
// checklist under a paragraph, an ordered list starting at 3, a table with a header row.
const MADE_IN_THE_EDITOR = [
  { type: 'paragraph', content: [{ type: 'text', text: 'under', styles: { underline: true, bold: true } }, { type: 'text', text: ' red', styles: { textColor: 'red' } }] },
  { type: 'video', props: { url: 'https://example.com/v.mp4', name: 'clip' } },
  { type: 'paragraph', content: 'parent', children: [{ type: 'checkListItem', props: { checked: true }, content: 'done' }, { type: 'checkListItem', content: 'open' }] },
  { type: 'numberedListItem', props: { start: 3 }, content: 'third' },
  { type: 'numberedListItem', content: 'fourth', children: [{ type: 'bulletListItem', content: 'deep' }] },
  { type: 'table', content: { type: 'tableContent', headerRows: 1, rows: [{ cells: ['a', 'b'] }, { cells: ['1', '  spaced  '] }] } },
  { type: 'image', props: { url: 'attachments/x.png', name: 'x' } },
  { type: 'codeBlock', props: { language: 'ts' }, content: 'const a = 1;\n\n  indented' },
  { type: 'quote', content: [{ type: 'link', href: 'https://e.com', content: 'link' }, { type: 'text', text: ' and\nbreak', styles: {} }] },
];

describe('Markdown writer', () => {
  const documents: Array<[string, unknown[]]> = [
    ...[...buildFixture(0).texts.entries()].map(([path, text]): [string, unknown[]] => [path, noteTextToBlocks(editor, text, { context: 'test' })]),
    ['made in the editor', MADE_IN_THE_EDITOR],
  ];
  it.each(documents)('%s is written as the component writes it', (_name, blocks) => {
    expect(blocksToMarkdown(editor, blocks)).toBe(editor.blocksToMarkdownLossy(blocks as never));
  });
});
