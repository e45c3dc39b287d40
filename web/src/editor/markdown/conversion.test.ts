import { describe, expect, it, vi } from 'vitest';
import { createHeadlessNoteEditor, type NoteEditor } from '../schema';
import {
  cleanUpMarkdown,
  emptyHeadingRest,
  finishParsedBlocks,
  normalizeEditorBlocks,
  parseMarkdownWithFallback,
  preprocessMarkdownForEditor,
  quickBlocksForSimpleBody,
  relativizeImageUrlsForStorage,
  rewriteImageUrlsForDisplay,
  rewriteMath,
  rewriteMermaidFences,
  rewriteWikilinks,
  serializeBlocks,
  splitFrontmatter,
  type BlockLike,
} from './index';
import { mathInlinePlaceholder, mermaidPlaceholder, restorePlaceholders } from './placeholders';

const editor = createHeadlessNoteEditor();
const read = (body: string) => {
  const pre = preprocessMarkdownForEditor(body);
  return finishParsedBlocks(parseMarkdownWithFallback(editor, pre, body, 'test'));
};

describe('splitFrontmatter', () => {
  it.each([
    ['no frontmatter', '# T\n', '', '# T\n'],
    ['closed block', '---\na: 1\n---\nbody', '---\na: 1\n---\n', 'body'],
    ['CRLF lines', '---\r\na: 1\r\n---\r\nbody', '---\r\na: 1\r\n---\r\n', 'body'],
    ['closing line at the end', '---\na: 1\n---', '---\na: 1\n---', ''],
    ['empty block', '---\n---\nbody', '---\n---\n', 'body'],
    ['no closing line: all body', '---\na: 1\nbody', '', '---\na: 1\nbody'],
    ['"---" inside a value is not a closing line', '---\na: ---x\n---\nb', '---\na: ---x\n---\n', 'b'],
  ])('%s', (_name, text, frontmatter, body) => {
    expect(splitFrontmatter(text)).toEqual({ frontmatter, body });
  });
});

describe('reader rewrites', () => {
  it('turns a closed Mermaid fence into one placeholder paragraph and leaves an unclosed one', () => {
    const fenced = 'a\n~~~~ Mermaid extra\ngraph TD\r\n~~~~~\nafter\n';
    expect(rewriteMermaidFences(fenced)).toBe(`a\n\n${mermaidPlaceholder('~~~~ Mermaid extra\ngraph TD\r\n~~~~~\n', 'graph TD\r\n')}\n\nafter\n`);
    expect(rewriteMermaidFences('```mermaid\ngraph TD\n~~~\n')).toBe('```mermaid\ngraph TD\n~~~\n');
    expect(rewriteMermaidFences('```js\nx\n```\n')).toBe('```js\nx\n```\n');
  });

  it.each([
    ['a formula', 'a $x^2$ b', `a ${mathInlinePlaceholder('x^2')} b`],
    ['money followed by a comma and words', 'pay $5M, then more$ later', 'pay $5M, then more$ later'],
    ['text starting with a space', 'a $ x$ b', 'a $ x$ b'],
    ['text ending with a space', 'a $x $ b', 'a $x $ b'],
    ['double dollars inside prose', 'a $$x$$ b', 'a $$x$$ b'],
    ['an escaped dollar', 'a \\$x$ b', 'a \\$x$ b'],
    ['dollars in inline code', 'a `$x$` b', 'a `$x$` b'],
    ['dollars in a fence', '```\n$x$\n```', '```\n$x$\n```'],
  ])('inline math: %s', (_name, line, expected) => {
    expect(rewriteMath(line)).toBe(expected);
  });

  it('reads display math on one line, over several lines, and not without a closing line', () => {
    expect(restorePlaceholders(rewriteMath('$$ a+b $$'))).toBe('$$\na+b\n$$');
    expect(restorePlaceholders(rewriteMath('before\n$$\na\nb\n$$\nafter'))).toBe('before\n\n$$\na\nb\n$$\n\nafter');
    expect(rewriteMath('$$\na')).toBe('$$\na');
  });

  it('makes wikilinks of double brackets outside code only', () => {
    const out = rewriteWikilinks('[[a|b]] `[[c]]` ``x [[d]]``\n```\n[[e]]\n```\n[[f]]');
    expect(out).toContain('`[[c]]`');
    expect(out).toContain('``x [[d]]``');
    expect(out).toContain('\n[[e]]\n');
    expect(out).not.toContain('[[a|b]]');
    expect(out).not.toContain('[[f]]');
    expect(restorePlaceholders(out)).toBe('[[a|b]] `[[c]]` ``x [[d]]``\n```\n[[e]]\n```\n[[f]]');
  });

  it.each([
    ['a vault-relative image', '/v', '![a](attachments/x.png "T")', '![a](asset://localhost/%2Fv%2Fattachments%2Fx.png "T")'],
    ['a Windows vault', 'C:\\v\\', '![a](attachments/d/x.png)', `![a](asset://localhost/${encodeURIComponent('C:\\v\\attachments\\d\\x.png')})`],
    ['an image inside the vault', '/v', `![a](asset://localhost/${encodeURIComponent('/v/pics/x.png')})`, `![a](asset://localhost/${encodeURIComponent('/v/pics/x.png')})`],
    ['an image from another vault', '/v', `![a](asset://localhost/${encodeURIComponent('/other/attachments/x.png')})`, `![a](asset://localhost/${encodeURIComponent('/v/attachments/x.png')})`],
    ['an outside image with no attachments folder', '/v', `![a](asset://localhost/${encodeURIComponent('/tmp/x.png')})`, `![a](asset://localhost/${encodeURIComponent('/tmp/x.png')})`],
    ['a web image', '/v', '![a](https://e.com/x.png)', '![a](https://e.com/x.png)'],
  ])('display URLs: %s', (_name, vault, body, expected) => {
    expect(rewriteImageUrlsForDisplay(body, vault)).toBe(expected);
  });

  it('stores asset URLs of this vault\'s attachments as relative paths again', () => {
    const url = (p: string) => `asset://localhost/${encodeURIComponent(p)}`;
    const md = `![a](${url('/v/attachments/x y.png')}) ![b](${url('/v/other/x.png')}) ![c](${url('/v/attachments/')})`;
    expect(relativizeImageUrlsForStorage(md, '/v/')).toBe(`![a](attachments/x y.png) ![b](${url('/v/other/x.png')}) ![c](${url('/v/attachments/')})`);
    expect(relativizeImageUrlsForStorage(rewriteImageUrlsForDisplay('![a](attachments/p.png)', '/v'), '/v')).toBe('![a](attachments/p.png)');
  });
});

describe('decoding after the reader', () => {
  it('gives wikilink items (aliased ones in tables too), math items and literals that show their character', () => {
    const [para, table] = read('See [[a|b]] and $x$ and \\*.\n\n| h | i |\n| --- | --- |\n| [[c|d]] | e |\n');
    expect(para.content).toEqual([
      { type: 'text', text: 'See ', styles: {} },
      { type: 'wikilink', props: { target: 'a|b' } },
      { type: 'text', text: ' and ', styles: {} },
      { type: 'mathInline', props: { latex: 'x' } },
      { type: 'text', text: ' and ', styles: {} },
      { type: 'text', text: '*', styles: { literal: '\\*' } },
      { type: 'text', text: '.', styles: {} },
    ]);
    const cell = (table.content as { rows: { cells: { content: unknown[] }[] }[] }).rows[1].cells[0];
    expect(cell.content).toEqual([{ type: 'wikilink', props: { target: 'c|d' } }]);
  });

  it('keeps raw HTML as its source: blocks as source blocks, inline tags as literal text', () => {
    const [block, para] = read('<div>\n<b>x</b>\n</div>\n\nPress <kbd>K</kbd>\n');
    expect(block).toMatchObject({ type: 'sourceBlock', props: { source: '<div>\n<b>x</b>\n</div>' } });
    expect(para.content).toEqual([
      { type: 'text', text: 'Press ', styles: {} },
      { type: 'text', text: '<kbd>', styles: { literal: '<kbd>' } },
      { type: 'text', text: 'K', styles: {} },
      { type: 'text', text: '</kbd>', styles: { literal: '</kbd>' } },
    ]);
  });

  it('makes diagrams of Mermaid code and unlabelled diagram code, not of other code', () => {
    const blocks = read('```Mermaid\nA\n```\n\n```\n%% note\nsequenceDiagram\n```\n\n```\ngraphics\n```\n');
    expect(blocks.map((b) => b.type)).toEqual(['mermaidBlock', 'mermaidBlock', 'codeBlock']);
    expect(blocks[1].props).toEqual({ source: '```mermaid\n%% note\nsequenceDiagram\n```', diagram: '%% note\nsequenceDiagram\n' });
  });

  it('leaves a Mermaid placeholder with bad JSON and undecodable payloads as text', () => {
    const [bad] = read('@@VELTO_MERMAID_BLOCK:%7Bnot%20json@@\n');
    expect(bad.type).toBe('paragraph');
    const [undecodable] = read('@@VELTO_MATH_INLINE:%E0%A4%A@@ x\n');
    const items = undecodable.content as { type: string; text: string }[];
    expect(items.every((i) => i.type === 'text')).toBe(true);
    expect(items.map((i) => i.text).join('')).toBe('@@VELTO_MATH_INLINE:%E0%A4%A@@ x');
  });

  it('keeps an image title as the caption and drops tiny preview widths of asset images', () => {
    const [image] = read('![Alt](attachments/x.png "A \\"title\\"")\n');
    expect(image).toMatchObject({ type: 'image', props: { name: 'Alt', url: 'attachments/x.png', caption: 'A \\"title\\"' } });
    const blocks = finishParsedBlocks({
      blocks: [{ id: 'i', type: 'image', props: { url: 'asset://localhost/x', previewWidth: 32 }, children: [] }],
      usedSourceFallback: false,
    });
    expect(blocks[0].props).toEqual({ url: 'asset://localhost/x', previewWidth: 32 });
    const parsed = parseMarkdownWithFallback({ tryParseMarkdownToBlocks: () => [{ id: 'i', type: 'image', props: { url: 'asset://localhost/x', previewWidth: 20 }, children: [] }] } as unknown as NoteEditor, '> x', '> x', 't');
    expect(parsed.blocks[0].props).toEqual({ url: 'asset://localhost/x' });
  });

  it('shows the note as plain lines when the reader throws, without decoding placeholders', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = { tryParseMarkdownToBlocks: () => { throw new Error('boom'); } } as unknown as NoteEditor;
    const parsed = parseMarkdownWithFallback(failing, '> ignored', 'line [[a]]\n\nlast', 'notes/a.md');
    expect(parsed.usedSourceFallback).toBe(true);
    expect(finishParsedBlocks(parsed).map((b) => b.content)).toEqual([[{ type: 'text', text: 'line [[a]]', styles: {} }], [], [{ type: 'text', text: 'last', styles: {} }]]);
    expect(warn.mock.calls[0][0]).toContain('notes/a.md');
    warn.mockRestore();
  });
});

describe('load shortcuts', () => {
  it.each([
    ['empty', '  \n', ['paragraph']],
    ['a bare "#"', '#', ['heading', 'paragraph']],
    ['one heading line', '# Plan', ['heading', 'paragraph']],
  ])('%s', (_name, body, types) => {
    expect(quickBlocksForSimpleBody(body)?.map((b) => b.type)).toEqual(types);
  });

  it('decodes the heading line and leaves styled or longer bodies to the reader', () => {
    const [heading] = quickBlocksForSimpleBody(preprocessMarkdownForEditor('# Plan for [[x]]'))!;
    expect(heading.content).toEqual([{ type: 'text', text: 'Plan for ', styles: {} }, { type: 'wikilink', props: { target: 'x' } }]);
    expect(quickBlocksForSimpleBody('# **Bold**')).toBeNull();
    expect(quickBlocksForSimpleBody('# A\nB')).toBeNull();
  });

  it.each([
    ['a bare "#" first line', '---\na: 1\n---\n#  \n\n\nRest\n', 'Rest\n'],
    ['nothing after it', '#', ''],
    ['a real heading', '# T\nx', null],
  ])('emptyHeadingRest: %s', (_name, text, rest) => {
    expect(emptyHeadingRest(text)).toBe(rest);
  });
});

describe('normalizeEditorBlocks', () => {
  it('lifts list items out of a non-list parent, fills ids and replaces non-records', () => {
    const blocks = normalizeEditorBlocks([
      { id: 'p', type: 'paragraph', children: [{ id: 'q', type: 'paragraph' }, { id: 'l', type: 'bulletListItem', children: [{ id: 'm', type: 'checkListItem' }] }] },
      { id: ' ', type: 'paragraph' },
      'junk',
    ]);
    expect(blocks.map((b) => [b.id, b.type, (b.children ?? []).map((c) => c.id)])).toEqual([
      ['p', 'paragraph', ['q']],
      ['l', 'bulletListItem', ['m']],
      [expect.stringMatching(/\S/), 'paragraph', []],
      [expect.stringMatching(/\S/), 'paragraph', []],
    ]);
  });

  it('returns an already normal document as the same array', () => {
    const doc: BlockLike[] = [{ id: 'a', type: 'bulletListItem', children: [{ id: 'b', type: 'bulletListItem', children: [] }] }];
    expect(normalizeEditorBlocks(doc)).toBe(doc);
  });
});

describe('writing', () => {
  it('gives null with a warning naming the context when the writer throws', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = { blocksToMarkdownLossy: () => { throw new Error('boom'); } } as unknown as NoteEditor;
    expect(serializeBlocks(failing, [{ type: 'quote', content: [{ type: 'text', text: 'q', styles: {} }], children: [] }], 'editor change')).toBeNull();
    expect(warn.mock.calls[0][0]).toContain('editor change');
    warn.mockRestore();
  });

  it('writes custom blocks nested at any depth and an empty diagram source as a fence', () => {
    const md = serializeBlocks(editor, [
      { type: 'bulletListItem', content: [{ type: 'text', text: 'item', styles: {} }], children: [
        { type: 'bulletListItem', content: [{ type: 'text', text: 'deeper', styles: {} }], children: [{ type: 'mathBlock', props: { latex: 'x' }, children: [] }] },
      ] },
      { type: 'mermaidBlock', props: { source: '', diagram: 'graph TD' }, children: [] },
    ], 'test');
    expect(md).toContain('$$\nx\n$$');
    expect(md).toContain('```mermaid\ngraph TD\n```');
  });

  const media = (type: string, name: string, ext: string): BlockLike => ({ type, props: { name, url: `attachments/${name}.${ext}` }, children: [] });
  const text = (t: string) => [{ type: 'text', text: t, styles: {} }];
  it.each<[string, BlockLike[], string]>([
    ['images one after another', [media('image', 'a', 'png'), media('image', 'b', 'png')], '![a](attachments/a.png)\n\n![b](attachments/b.png)\n'],
    ['images and a file under a paragraph', [{ type: 'paragraph', content: text('p'), children: [media('image', 'a', 'png'), media('file', 'b', 'pdf'), media('image', 'c', 'png')] }], 'p\n\n![a](attachments/a.png)\n\n[b](attachments/b.pdf)\n\n![c](attachments/c.png)\n'],
    ['images under a list item', [{ type: 'bulletListItem', content: text('i'), children: [media('image', 'a', 'png'), media('image', 'b', 'png')] }], '- i\n\n![a](attachments/a.png)\n\n![b](attachments/b.png)\n'],
    ['a file between files', [media('file', 'a', 'pdf'), media('file', 'b', 'pdf'), media('file', 'c', 'pdf')], '[a](attachments/a.pdf)\n\n[b](attachments/b.pdf)\n\n[c](attachments/c.pdf)\n'],
    ['a file block still waiting for its file', [{ type: 'paragraph', content: text('p'), children: [] }, { type: 'file', props: { url: '' }, children: [] }, { type: 'image', props: { url: '' }, children: [] }], 'p\n'],
  ])('media blocks each on their own lines: %s', (_name, blocks, expected) => {
    const md = serializeBlocks(editor, blocks, 'test')!;
    expect(md).toBe(expected);
    // Read back, every image is an image block again and the text comes back the same.
    const images = read(md).filter((b) => b.type === 'image').map((b) => b.props?.name);
    expect(images).toEqual(blocks.flatMap((b) => [b, ...(b.children ?? [])]).filter((b) => b.type === 'image' && b.props?.url).map((b) => b.props?.name));
    expect(serializeBlocks(editor, read(md), 'test')).toBe(md);
  });

  it.each([
    ['star bullets, hex references, bold whitespace', '* a **b ** c &#x41;\n  * d', '- a **b**  c A\n  - d\n'],
    ['fenced lines untouched', '```\n* a &#x41;\n\n\n```', '```\n* a &#x41;\n\n\n```\n'],
    ['blank lines after blank lines and between list items', 'a\n\n\n\nb\n- x\n\n- y', 'a\n\nb\n- x\n- y\n'],
    ['backslash-only lines after a hard break', 'a\\\\\n\\\nb', 'a\\\\\nb\n'],
    ['trailing blank lines', 'a\n\n\n', 'a\n'],
    ['empty', '', ''],
  ])('clean-up: %s', (_name, input, output) => {
    expect(cleanUpMarkdown(input)).toBe(output);
  });
});
