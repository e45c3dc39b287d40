// Note texts through a headless editor and back: an untouched note comes back byte for
// byte, a block the writer must write anew gives its stated text, and anything the writer
// writes is stable after one trip.
import { describe, expect, it } from 'vitest';
import { buildFixture } from '../../shell/fixture/vault';
import { createHeadlessNoteEditor } from '../schema';
import { bindSourceBaseline, editorToNoteText, noteTextToBlocks, readNoteSourced, serializeBlocks, serializeSourced, splitFrontmatter } from './index';
import { serializeBlocksWhole } from './serialize';
import type { BlockLike } from './parse';

const editor = createHeadlessNoteEditor();

/** Opened and saved untouched: what the user did not change is written as it was read. */
function untouched(text: string): string | null {
  const read = readNoteSourced(editor, text, { context: 'test' })!;
  editor.replaceBlocks(editor.document, read.blocks as never);
  bindSourceBaseline(read.source, editor.prosemirrorState.doc);
  const body = serializeSourced(editor, read.source, 'test');
  return body === null ? null : splitFrontmatter(text).frontmatter + body;
}

/** Every block written by the writer, as a block the user changed past carrying over (or a new one) is. */
function trip(text: string): string | null {
  editor.replaceBlocks(editor.document, noteTextToBlocks(editor, text, { context: 'test' }) as never);
  return editorToNoteText(editor, text, { context: 'test' });
}

const CORPUS: Array<[string, string]> = [
  ['frontmatter, heading and marks', '---\ntitle: Plan\ntags: [a, b]\n---\n# Plan\n\nSome **bold**, *italic*, ~~struck~~ and `code` text.\n\n## Next\n\n### Later\n'],
  ['lists and checklists', '- one\n- two\n  - nested\n1. first\n2. second\n- [ ] open\n- [x] done\n'],
  ['quote and divider', '> A quoted line.\n\n***\n\nAfter the rule.\n'],
  ['table', '| Name  | Count |\n| ----- | ----- |\n| Alpha | 1     |\n'],
  ['code fences', '```js\nconst x = 1;\n```\n\n```\nplain fence\n```\n'],
  ['tilde and indented Mermaid fences', '~~~mermaid\ngraph TD\n  A --> B\n~~~\n\n  ```mermaid\n  graph LR\n  ```\n'],
  ['diagram under a list item', '- Steps\n\n  ```mermaid\n  sequenceDiagram\n  ```\n'],
  ['math', 'Inline $x^2$ and $\\alpha_1$ here.\n\n$$\n\\frac{a}{b} + \\{c\\}\n$$\n'],
  ['money stays text', 'It costs $5M, which is a lot, and $3 more.\n'],
  ['escapes', 'Not a heading: \\# and \\*stars\\* and \\[link\\] and \\$5 and a\\_b.\n'],
  ['escape in bold', '**a \\* b**\n'],
  ['entities', 'Tags &lt;b&gt; &amp; &copy; &#x41; &#65;.\n'],
  ['footnotes', 'A claim.[^1]\n\n[^1]: The source, with *style*.\n'],
  ['wikilinks plain, aliased, in code', 'See [[alpha]], [[projects/beta|Beta]] and `[[not a link]]`.\n'],
  ['wikilinks in a table', '| Note      | Who                |\n| --------- | ------------------ |\n| [[alpha]] | [[people/bob|Bob]] |\n'],
  ['wikilink in a fence', '```\n[[in fence]] and $x$\n```\n'],
  ['attachment images with titles', '![Wireframe](attachments/wireframe.png "First draft")\n\n![Plain](attachments/plain.png)\n'],
  ['an image without alternative text', '![](attachments/bare.png)\n'],
  ['image inside text', 'Look: ![icon](attachments/i.png) here.\n'],
  ['raw HTML and comments', '<div class="box">\n  <b>kept</b>\n</div>\n\nPress <kbd>Ctrl</kbd> + <kbd>S</kbd>. <!-- note -->\n\n<!-- alone -->\n'],
  ['hostile HTML', '<script>alert(1)</script>\n\n<img src=x onerror="alert(1)">\n\nText <a href="javascript:alert(1)">x</a>.\n'],
  ['links of schemes the editor drops', 'A [run](javascript:alert(1)) and [file](file:///etc/passwd) and [web](https://example.com).\n'],
  ['links', 'A [link](https://example.com) and <https://auto.example>.\n'],
  ['hard breaks', 'Line one\\\nline two\n'],
  ['links holding wikilinks and escapes', 'See [the [[x]] note \\] here](https://e.com/a).\n'],
  ['HTML under a list item', '- item\n\n<div>x</div>\n'],
  ['private-use characters in the text', 'a \uE000 b \uE002 c\n'],
];

const WRITER_FORMS: Array<[string, string, string]> = [
  ['star and plus bullets become dashes', '* star\n+ plus\n', '- star\n- plus\n'],
  ['one-line display math is written on three lines', '$$x+y$$\n', '$$\nx+y\n$$\n'],
  ['unlabelled graph code becomes a Mermaid fence', '```\ngraph TD\n  A-->B\n```\n', '```mermaid\ngraph TD\n  A-->B\n```\n'],
  ['a wikilink in bold loses the bold', '**[[bold]]**\n', '[[bold]]\n'],
  ['blank lines after the frontmatter are dropped', '---\na: 1\n---\n\n\n# T\n', '---\na: 1\n---\n# T\n'],
  ['a formula under a list item is kept after it', '- item\n\n  $$\n  x\n  $$\n', '- item\n\n$$\nx\n$$\n'],
  ['a diagram on a list marker line is kept', '- ```mermaid\n  graph TD\n  ```\n', '*\n\n```mermaid\ngraph TD\n```\n'],
  ['an empty note stays empty', '', ''],
  ['block source touching text keeps its text', 'Text\n$$\nx\n$$\nmore\n```mermaid\ngraph\n```\n<div>\nd\n</div>\nend\n', 'Text\n\n$$\nx\n$$\n\nmore\n\n```mermaid\ngraph\n```\n\n<div>\nd\n</div>\nend\n'],
  ['a bare heading mark', '#\n\nRest\n', '#\n\nRest\n'],
];

describe('round trip', () => {
  it.each(CORPUS)('%s comes back byte for byte, also when the writer writes it all', (_name, text) => {
    expect(untouched(text)).toBe(text);
    expect(trip(text)).toBe(text);
  });

  it.each(WRITER_FORMS)('%s: untouched it keeps its bytes; written anew it takes the writer\'s form', (_name, input, output) => {
    expect(untouched(input)).toBe(input);
    expect(trip(input)).toBe(output);
  });

  it('writes an edited note as a fresh editor would, with the unchanged pieces kept from before', () => {
    const text = '# Plan\n\nSee [[a]] first.\n\n- one [[b]]\n- two\n\n| x     | y   |\n| ----- | --- |\n| [[c]] | $x$ |\n\nLast [[d]] and $y^2$.\n';
    expect(trip(text)).toBe(text);
    const first = editor.document[1];
    editor.updateBlock(first, { content: [{ type: 'wikilink', props: { target: 'new|New' } }, { type: 'text', text: ' and ', styles: {} }, { type: 'wikilink', props: { target: 'z' } }] } as never);
    const edited = editorToNoteText(editor, text, { context: 'test' });
    const fresh = createHeadlessNoteEditor();
    fresh.replaceBlocks(fresh.document, JSON.parse(JSON.stringify(editor.document)));
    expect(edited).toBe(editorToNoteText(fresh, text, { context: 'test' }));
    expect(edited).toBe(text.replace('See [[a]] first.', '[[new|New]] and [[z]]'));
  });

  // Segments are finished one by one and joined when the whole text's clean-up could not
  // tell the difference; these documents sit on each edge of that rule (blank-looking
  // lines, lone backslashes after backslashes, lists meeting, fences inside code, trailing
  // spaces, token characters).
  const p = (text: string, type = 'paragraph', props = {}) => ({ type, props, content: text === '' ? [] : [{ type: 'text', text, styles: {} }], children: [] });
  const EDGES: Array<[string, unknown[]]> = [
  ['backslashes, then a lone one', [p('\\\\'), p('\\')]],
  ['a hard break, then a lone backslash', [p('a\\'), p('\\')]],
  ['a blank-looking paragraph between list items', [p('a', 'bulletListItem'), p('   '), p('b', 'bulletListItem')]],
  ['a blank-looking paragraph at the end', [p('a'), p('\u00a0')]],
  ['lists meeting', [p('a', 'bulletListItem'), p('b', 'checkListItem', { checked: true }), p('c', 'numberedListItem'), p('d')]],
  ['a fence inside code', [{ type: 'codeBlock', props: { language: '' }, content: [{ type: 'text', text: '```\nx\n```', styles: {} }], children: [] }, p('after *x*')]],
  ['token characters in a formula', [{ type: 'mathBlock', props: { latex: '\uE0000\uE001' }, children: [] }, p('x')]],
  ['trailing spaces at the end', [p('a'), p('b  ')]],
  ['empty paragraphs between', [p('a'), p(''), p(''), p('b')]],
  ];
  it('a formula or an inline formula holding the token characters is written as it stands', () => {
    const latex = 'a\uE0000\uE001 \uE002 1\uE003 \uE004';
    editor.replaceBlocks(editor.document, [
      { type: 'mathBlock', props: { latex }, children: [] },
      { type: 'paragraph', content: [{ type: 'text', text: 'see ', styles: {} }, { type: 'mathInline', props: { latex: '\uE0001\uE001' } }], children: [] },
    ] as never);
    const doc = editor.document as unknown as BlockLike[];
    expect(serializeBlocks(editor, doc, 'test')).toBe(`$$\n${latex}\n$$\n\nsee $\uE0001\uE001$\n`);
    expect(serializeBlocksWhole(editor, doc)).toBe(serializeBlocks(editor, doc, 'test'));
  });

  it('an image dropped or pasted without a name is written with an empty alternative text', () => {
    editor.replaceBlocks(editor.document, [{ type: 'image', props: { url: 'attachments/1-photo.png' } }, p('after')] as never);
    expect(serializeBlocks(editor, editor.document as unknown as BlockLike[], 'test')).toBe('![](attachments/1-photo.png)\n\nafter\n');
  });

  it.each(EDGES)('%s: the segments joined give the whole text\'s clean-up', (_name, blocks) => {
    editor.replaceBlocks(editor.document, blocks as never);
    const doc = editor.document as unknown as BlockLike[];
    expect(serializeBlocks(editor, doc, 'test')).toBe(serializeBlocksWhole(editor, doc));
  });

  const fixtureNotes = [...buildFixture(0).texts.entries()].map(([path, text]) => [path.slice(path.lastIndexOf('/') + 1), text]);
  it.each([...fixtureNotes, ...CORPUS])('%s is stable after one trip', (_name, text) => {
    const once = trip(text);
    expect(once).not.toBeNull();
    expect(trip(once!)).toBe(once);
    const blocks = editor.document as unknown as BlockLike[];
    expect(serializeBlocks(editor, blocks, 'test')).toBe(serializeBlocksWhole(editor, blocks));
  });
});
