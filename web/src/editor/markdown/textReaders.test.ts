import { describe, expect, it } from 'vitest';
import { deriveNoteTitle, firstH1Title, noteSnippet, noteWordCount, outgoingWikilinkTargets, slugifyTitle } from './textReaders';

describe('note text readers', () => {
  it('lists outgoing link targets from the whole text, frontmatter included, unique and sorted', () => {
    expect(outgoingWikilinkTargets('---\nrel: "[[zeta]]"\n---\n[[beta|B]] [[alpha]] [[beta]] [[|x]]')).toEqual(['alpha', 'beta', 'zeta']);
  });

  it.each([
    ['drops the title heading and list markers, keeps link texts', '# Title\n\n- [[a|Alias]] and [[b]]\n1. see [site](https://x) **now**\n', 'Alias and b see site now'],
    ['skips headings, fences and rules', '## Sub\n```js\n---\ntext `x`\n', 'text x'],
    ['falls back to the texts of all headings', '# Only\n## Two', 'Only Two'],
    ['an unclosed bracket keeps the rest', 'see [part', 'see part'],
    ['cuts at 160 characters', 'x'.repeat(170), `${'x'.repeat(160)}...`],
    ['keeps exactly 160 characters whole', 'x'.repeat(160), 'x'.repeat(160)],
    ['counts characters, not UTF-16 units', `${'😀'.repeat(159)}ab`, `${'😀'.repeat(159)}a...`],
    ['empty', '---\na: 1\n---\n', ''],
  ])('snippet: %s', (_name, text, snippet) => {
    expect(noteSnippet(text)).toBe(snippet);
  });

  it.each([
    ['title line and links not counted', '  # Title\nOne two [[link]] - three', 3],
    ['markup alone is no word', '> ** -- |', 0],
    ['markup inside a word keeps it one', 'well-known **bold** a|b', 3],
    ['any blank parts words, a link with a space goes whole', 'un\u00a0deux\u3000trois\tquatre\n[[my note]] cinq', 5],
    ['empty', '', 0],
  ])('word count: %s', (_name, text, count) => {
    expect(noteWordCount(text)).toBe(count);
  });

  it.each([
    ['first heading with links and marks', '---\na: 1\n---\n\n# The *[[x|Plan]]* for [y](z)\n', 'The Plan for y'],
    ['not a heading first', 'text\n# Later', null],
    ['empty heading', '# **', null],
  ])('first H1: %s', (_name, text, title) => {
    expect(firstH1Title(text)).toBe(title);
  });

  it.each([
    ['the H1', { content: '# Plan\n', filename: 'x.md', frontmatterTitle: 'FM' }, { title: 'Plan', hasH1: true }],
    ['the given frontmatter title', { content: 'text', filename: 'x.md', frontmatterTitle: '  FM ' }, { title: 'FM', hasH1: false }],
    ['the title key of the frontmatter', { content: '---\ntitle: "Quoted"\n---\ntext', filename: 'x.md' }, { title: 'Quoted', hasH1: false }],
    ['the file name', { content: 'text', filename: 'my--big-plan.md' }, { title: 'My Big Plan', hasH1: false }],
  ])('title: %s', (_name, input, expected) => {
    expect(deriveNoteTitle(input)).toEqual(expected);
  });

  it.each([
    ['Hello, World!', 'hello-world'],
    ['  Ünïcödé  Straße ', 'ünïcödé-straße'],
    ['ﬁle №1', 'file-no1'],
    ['---', 'untitled'],
    ['日本 語', '日本-語'],
  ])('slug of %j', (title, slug) => {
    expect(slugifyTitle(title)).toBe(slug);
  });
});
