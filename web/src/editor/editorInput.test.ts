import { describe, expect, it } from 'vitest';
import { arrowLigature, isFileNameAutolink, looksLikeFileName, trailingInlineMath } from './editorInput';

describe('arrowLigature', () => {
  it.each([
    ['a<', '-', false, { replace: 1, text: '\u2190', literal: false }],
    ['a-', '>', false, { replace: 1, text: '\u2192', literal: false }],
    ['\u2190', '>', false, { replace: 1, text: '\u2194', literal: false }],
    ['x<-', '>', false, { replace: 2, text: '\u2194', literal: false }],
    ['\\<', '-', false, { replace: 2, text: '<-', literal: true }],
    ['\\-', '>', false, { replace: 2, text: '->', literal: true }],
    ['<-', '>', true, null],
    ['ab', '-', false, null],
    ['a', '>', false, null],
  ])('%j then %j (after literal %s)', (before, typed, afterLiteral, expected) => {
    expect(arrowLigature(before, typed, afterLiteral)).toEqual(expected);
  });
});

describe('trailingInlineMath', () => {
  it.each([
    ['see $x^2$', { start: 4, latex: 'x^2' }],
    ['$a$ and $b+c$', { start: 8, latex: 'b+c' }],
    ['cost $x $', null],
    ['$ x$', null],
    ['price $5M, with more words$', null],
    ['two $$ signs $', null],
    ['escaped \\$x$', null],
    ['`code $x$', null],
    ['`a` $y$', { start: 4, latex: 'y' }],
    ['$x$ y', null],
  ])('%j', (before, expected) => {
    expect(trailingInlineMath(before)).toEqual(expected);
  });

  it('a dollar sign right after the caret keeps the text', () => {
    expect(trailingInlineMath('$x$', '$')).toBeNull();
  });
});

describe('file-name autolink guard', () => {
  it.each([
    ['notes.md', true],
    ['report.PDF', true],
    ['./draft', true],
    ['~/file', true],
    ['C:\\x', true],
    ['docs/readme.md', true],
    ['example.com', false],
    ['www.site.md', false],
    ['https://a.md', false],
    ['example.com/readme.md', false],
    ['', false],
  ])('%j looks like a file name: %s', (text, expected) => {
    expect(looksLikeFileName(text)).toBe(expected);
  });

  it('only a link whose address is its own text loses the link', () => {
    expect(isFileNameAutolink('http://notes.md', 'notes.md')).toBe(true);
    expect(isFileNameAutolink('https://example.com', 'example.com')).toBe(false);
    expect(isFileNameAutolink('https://elsewhere.org', 'notes.md')).toBe(false);
  });
});
