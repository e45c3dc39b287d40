// What real notes hold, one construct at a time, through a headless editor: opened and
// left, the text keeps its bytes; one word typed is the only change; blocks added, removed,
// split or moved leave their neighbours' bytes alone.
import { describe, expect, it } from 'vitest';
import { createHeadlessNoteEditor } from '../schema';
import { bindSourceBaseline, readNoteSourced, serializeSourced, type NoteSource } from './lossless';
import { splitFrontmatter } from './frontmatter';
import { carryEdit } from './sourcePatch';
import type { BlockLike, InlineLike } from './parse';

const editor = createHeadlessNoteEditor();
let shown: { text: string; source: NoteSource } | null = null;

function open(text: string): void {
  const read = readNoteSourced(editor, text, { context: 'test' });
  if (!read) throw new Error('not read block by block');
  editor.replaceBlocks(editor.document, read.blocks as never);
  bindSourceBaseline(read.source, editor.prosemirrorState.doc);
  shown = { text, source: read.source };
}

function saved(): string | null {
  const body = serializeSourced(editor, shown!.source, 'test');
  return body === null ? null : splitFrontmatter(shown!.text).frontmatter + body;
}

const blocks = () => editor.document as unknown as BlockLike[];
const textOf = (block: BlockLike) => ((block.content as InlineLike[]) ?? []).map((i) => i.text ?? ((i.content as InlineLike[] | undefined) ?? []).map((c) => c.text ?? '').join('')).join('');

function findBlock(ending: string, within: readonly BlockLike[] = blocks()): BlockLike | null {
  for (const block of within) {
    if (Array.isArray(block.content) && textOf(block).replace(/\s+/g, ' ').trimEnd().endsWith(ending)) return block;
    const inner = findBlock(ending, block.children ?? []);
    if (inner) return inner;
  }
  return null;
}

/** Types " word" at the end of the block whose text ends with `ending`. */
function typeWord(ending: string): void {
  const block = findBlock(ending);
  if (!block) throw new Error(`no block ends with ${ending}`);
  editor.updateBlock(block as never, { content: [...(block.content as object[]), { type: 'text', text: ' word', styles: {} }] } as never);
}

// [construct, note, the text the typed-in block ends with, the note after " word" is typed there]
const CONSTRUCTS: Array<[string, string, string, string]> = [
  ['soft breaks', 'One line\nand the next\nand a third.\n', 'third.', 'One line\nand the next\nand a third. word\n'],
  ['hard breaks of two spaces and a backslash', 'First  \nsecond\\\nthird\n', 'third', 'First  \nsecond\\\nthird word\n'],
  ['titled link and image', 'See [Edit](https://e.example/x "edit-note") now.\n\n![Map](attachments/map.png "The map")\n', 'now.', 'See [Edit](https://e.example/x "edit-note") now. word\n\n![Map](attachments/map.png "The map")\n'],
  ['reference links and their definitions', 'Read [docs][ref] and [more].\n\n[ref]: https://docs.example/a\n[more]: https://more.example "More"\n', 'more.', 'Read [docs][ref] and [more]. word\n\n[ref]: https://docs.example/a\n[more]: https://more.example "More"\n'],
  ['a reference link ending the paragraph', 'See [docs][ref]\n\n[ref]: https://docs.example/a\n', 'docs', 'See [docs][ref] word\n\n[ref]: https://docs.example/a\n'],
  ['footnotes', 'A claim.[^1]\n\n[^1]: The source.\n', '[^1]', 'A claim.[^1] word\n\n[^1]: The source.\n'],
  ['star and plus lists nested by four spaces', '* one\n    * inner\n* two\n\n+ plus\n+ more\n', 'two', '* one\n    * inner\n* two word\n\n+ plus\n+ more\n'],
  ['loose list', '- first\n\n- second\n\n- third\n', 'second', '- first\n\n- second word\n\n- third\n'],
  ['table with ragged pipes', 'Intro\n\n|a|b|\n|-|-|\n| 1 |2|\n', 'Intro', 'Intro word\n\n|a|b|\n|-|-|\n| 1 |2|\n'],
  ['HTML block and inline HTML', '<div align="center">\n  <b>x</b>\n</div>\n\nPress <kbd>Ctrl</kbd> now\n', 'now', '<div align="center">\n  <b>x</b>\n</div>\n\nPress <kbd>Ctrl</kbd> now word\n'],
  ['comments', '<!-- hidden -->\n\nText <!-- aside --> here\n', 'here', '<!-- hidden -->\n\nText <!-- aside --> here word\n'],
  ['text between %% pairs', 'Visible %%not shown%% text\n', 'text', 'Visible %%not shown%% text word\n'],
  ['setext headings', 'Title\n=====\n\nSub\n---\n\nBody\n', 'Body', 'Title\n=====\n\nSub\n---\n\nBody word\n'],
  ['four-backtick and tilde fences', '````js\nconst a = "```";\n````\n\n~~~\nplain\n~~~\n\nAfter\n', 'After', '````js\nconst a = "```";\n````\n\n~~~\nplain\n~~~\n\nAfter word\n'],
  ['CRLF lines', '# Title\r\n\r\nOne\r\ntwo\r\n\r\n- a\r\n- b\r\n', 'two', '# Title\r\n\r\nOne\r\ntwo word\r\n\r\n- a\r\n- b\r\n'],
  ['no final line break', 'First\n\nLast', 'First', 'First word\n\nLast'],
  ['runs of blank lines', 'a\n\n\n\nb\n\n\n', 'b', 'a\n\n\n\nb word\n\n\n'],
  ['frontmatter followed by blank lines', '---\ntitle: T\n---\n\n\n# T\n\nBody\n', 'Body', '---\ntitle: T\n---\n\n\n# T\n\nBody word\n'],
  ['trailing whitespace', 'Ends with spaces   \n\nNext\t\n', 'spaces', 'Ends with spaces word   \n\nNext\t\n'],
  ['bare addresses and entities', 'Go to https://e.example &amp; back\n', 'back', 'Go to https://e.example &amp; back word\n'],
  ['wikilink in bold, math and a one-line formula', '**[[bold]]** and $x$\n\n$$x+y$$\n\n```\ngraph TD\n```\n', 'and', '**[[bold]]** and $x$ word\n\n$$x+y$$\n\n```\ngraph TD\n```\n'],
];

describe('a note the user did not change', () => {
  it.each(CONSTRUCTS)('%s keeps its bytes', (_name, text) => {
    open(text);
    expect(saved()).toBe(text);
  });

  it('keeps its bytes after an edit is undone by hand', () => {
    const text = '* one\n* two\n\nSee [a][r].\n\n[r]: https://r.example\n';
    open(text);
    const block = findBlock('two')!;
    const before = block.content;
    editor.updateBlock(block as never, { content: [{ type: 'text', text: 'changed', styles: {} }] } as never);
    expect(saved()).not.toBe(text);
    editor.updateBlock(findBlock('changed')! as never, { content: before } as never);
    expect(saved()).toBe(text);
  });
});

describe('one word typed', () => {
  it.each(CONSTRUCTS)('%s: only that word is new', (_name, text, ending, expected) => {
    open(text);
    typeWord(ending);
    expect(saved()).toBe(expected);
  });
});

describe('blocks added, removed, split and moved', () => {
  const text = 'Intro with [ref] link\nand a soft break.\n\n* star\n    * nested\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nLast  \nline\n\n[ref]: https://r.example\n';
  const paragraph = (t: string) => ({ type: 'paragraph', content: [{ type: 'text', text: t, styles: {} }] });

  it('a new block is written by the writer between untouched neighbours', () => {
    open(text);
    editor.insertBlocks([paragraph('New one') as never], findBlock('star')! as never, 'before');
    expect(saved()).toBe(text.replace('* star', 'New one\n\n* star'));
  });

  it('a removed block takes nothing else with it, and definitions stay', () => {
    open(text);
    editor.removeBlocks([findBlock('soft break.')! as never]);
    expect(saved()).toBe(text.replace('Intro with [ref] link\nand a soft break.\n\n', ''));
  });

  it('an item added at the end of a list keeps the list\'s bullets', () => {
    open(text);
    editor.insertBlocks([{ type: 'bulletListItem', content: [{ type: 'text', text: 'added', styles: {} }] } as never], findBlock('star')! as never, 'after');
    const out = saved()!;
    expect(out.startsWith('Intro with [ref] link\nand a soft break.\n\n* star\n    * nested\n')).toBe(true);
    expect(out).toContain('added');
    expect(out.endsWith('| 1 | 2 |\n\nLast  \nline\n\n[ref]: https://r.example\n')).toBe(true);
  });

  it('a moved block is written anew where it went; the others keep their bytes', () => {
    open(text);
    const last = findBlock('line')!;
    editor.removeBlocks([last as never]);
    editor.insertBlocks([{ type: last.type, content: last.content } as never], blocks()[0] as never, 'before');
    const out = saved()!;
    expect(out).toMatch(/^Last[^\n]*\n?line\n\nIntro with \[ref\] link\nand a soft break\.\n\n\* star\n {4}\* nested\n\n\| a \| b \|\n/);
    expect(out.endsWith('| 1 | 2 |\n\n[ref]: https://r.example\n')).toBe(true);
  });

  it('a paragraph split in two: that paragraph alone is written by the writer', () => {
    open(text);
    const intro = findBlock('soft break.')!;
    editor.updateBlock(intro as never, { content: [{ type: 'text', text: 'Intro', styles: {} }] } as never);
    editor.insertBlocks([paragraph('and a soft break.') as never], intro as never, 'after');
    expect(saved()).toBe(text.replace('Intro with [ref] link\nand a soft break.', 'Intro\n\nand a soft break.'));
  });

  it('a block turned into a heading keeps its source around the change', () => {
    open('Plain title\n\nBody\n');
    editor.updateBlock(findBlock('Plain title')! as never, { type: 'heading', props: { level: 2 } } as never);
    expect(saved()).toBe('## Plain title\n\nBody\n');
  });

  it('text typed into a block the editor shows empty goes after its source, which stays', () => {
    open('[](./target.md)\n\nNext\n');
    editor.updateBlock(blocks()[0] as never, { content: [{ type: 'text', text: 'typed', styles: {} }] } as never);
    expect(saved()).toBe('[](./target.md)\n\ntyped\n\nNext\n');
  });

  it('in a CRLF note, new text takes CRLF line ends', () => {
    open('One\r\n\r\nTwo\r\n');
    editor.insertBlocks([paragraph('Three') as never], findBlock('Two')! as never, 'after');
    expect(saved()).toBe('One\r\n\r\nTwo\r\n\r\nThree\r\n');
  });

  it('an emptied note and a blank one', () => {
    open('\n\n');
    expect(saved()).toBe('\n\n');
    editor.updateBlock(blocks()[0] as never, { content: [{ type: 'text', text: 'typed', styles: {} }] } as never);
    expect(saved()).toBe('typed\n');
  });
});

describe('carrying an edit onto the source', () => {
  it.each([
    ['a word inside, where source and writer agree', 'a *b* c', 'a *b* c', 'a *b* new c', 'a *b* new c'],
    ['after a stretch the source writes otherwise', '_b_', '*b*', '*b* x', '_b_ x'],
    ['a deletion', 'one  \ntwo three', 'one\\\ntwo three', 'one\\\ntwo', 'one  \ntwo'],
    ['a change across a stretch the source writes otherwise', '- a\n- b', '* a\n* b', '* x', null],
  ])('%s', (_name, source, before, after, expected) => {
    expect(carryEdit(source, before, after, '\n')).toBe(expected);
  });
});
