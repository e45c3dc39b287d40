// The literal pass reads a body piece by piece; every piece must be marked exactly as it
// is inside the whole body, whatever construct runs over a blank line.
import { describe, expect, it } from 'vitest';
import { buildFixture } from '../../shell/fixture/vault';
import { splitFrontmatter } from './frontmatter';
import { literalPieces, markLiterals, markWhole } from './literalPass';

const BODIES: Array<[string, string]> = [
  ['fence with blank lines and column-0 text', '\\* a\n\n```\nx\n\n\\* not text\n\n&amp;\n```\n\nafter \\* b\n'],
  ['tilde fence closed by a longer one', '~~~\n\n\\#\n\n~~~~\n\n\\# c\n'],
  ['unclosed fence', 'a \\*\n\n```\n\n\\*\n'],
  ['comment over blank lines', 'a\n\n<!-- one\n\ntwo \\* -->\n\nb &lt;\n'],
  ['pre over blank lines', '<pre>\n\n\\*\n\n</pre>\n\n\\* after\n'],
  ['loose list and continuation', '- one \\*\n\n- two\n\n  more &amp;\n\nend\n'],
  ['quote then text', '> q \\*\n\n&copy; out\n'],
  ['indented code after text', 'p\n\n    \\* code\n\n\\* text\n'],
  ['link reference defined later', 'See [a \\*][r] and ![i][r].\n\n[r]: https://e.com "t"\n'],
  ['definition inside a list', '- [r]: https://e.com\n\n[x \\*][r]\n'],
  ['footnote defined later', 'Claim.[^1]\n\n[^1]: Source \\*.\n'],
  ['HTML blocks and images', '<div>\n\n</div>\n\n![a](x.png "t")\n\nText ![b](y.png) &amp;\n'],
  ['CRLF lines', 'a \\*\r\n\r\nb &amp;\r\n\r\n```\r\n\r\n\\*\r\n```\r\n'],
];

describe('markLiterals', () => {
  const fixtures = [...buildFixture(0).texts.entries()].map(([path, text]) => [path, splitFrontmatter(text).body] as [string, string]);
  it.each([...BODIES, ...fixtures])('%s: pieces marked as the whole body is', (_name, body) => {
    expect(literalPieces(body).join('')).toBe(body);
    expect(markLiterals(body)).toBe(markWhole(body));
    // Read again: the kept pieces give the same text.
    expect(markLiterals(body)).toBe(markWhole(body));
  });

  it.each([
    ['blocks apart', 'a\n\nb\n\n# c\n', ['a\n\n', 'b\n\n', '# c\n']],
    ['list continuation stays with its item', '- a\n\n  b\n\nc', ['- a\n\n  b\n\n', 'c']],
    ['a fence is one piece', '```\na\n\nb\n```\n\nc', ['```\na\n\nb\n```\n\n', 'c']],
    ['an open comment runs on', '<!--\n\n-->\n\nc', ['<!--\n\n-->\n\n', 'c']],
  ])('%s', (_name, body, pieces) => {
    expect(literalPieces(body)).toEqual(pieces);
  });
});

describe('autolinks', () => {
  it('leaves the address of an autolink alone: a backslash there is no escape', () => {
    const body = 'Go <https://e.example/?q=\\*&amp;x> now \\*\n';
    expect(markLiterals(body).startsWith('Go <https://e.example/?q=\\*&amp;x> now ')).toBe(true);
  });
});
