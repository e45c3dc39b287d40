import { describe, expect, it, vi } from 'vitest';
import { EditorView } from '@codemirror/view';
import { findMatches, replaceAllChanges, replacementFor } from './find';
import { EditorState, Text } from '@codemirror/state';
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { classHighlighter, highlightTree } from '@lezer/highlight';
import { PARSE_MARGIN, rawMarkdown } from './rawLanguage';
import { dropdownPosition, fenceOpenAfter, frontmatterMarks, frontmatterProblem, frontmatterProblemOf, readLatest, wikilinkQueryBefore, type LatestText } from './rawText';
import { blockForRatio, lineRatio, locateBlocks, rawSelectionFromBlocks } from './selectionMapping';

const literal = { caseSensitive: false, regex: false };
const regex = { caseSensitive: false, regex: true };

function applyChanges(text: string, changes: Array<{ from: number; to: number; insert: string }>) {
  let out = '';
  let at = 0;
  for (const c of changes) {
    out += text.slice(at, c.from) + c.insert;
    at = c.to;
  }
  return out + text.slice(at);
}

describe('find', () => {
  it.each([
    ['literal text with regex characters', 'a.b a+b a.b', 'a.b', literal, [0, 8], null],
    ['case ignored by default', 'Foo foo FOO', 'foo', literal, [0, 4, 8], null],
    ['case kept with match case', 'Foo foo FOO', 'foo', { caseSensitive: true, regex: false }, [4], null],
    ['a pattern that can match nothing', 'aaa', 'a*', regex, [], 'regexMustMatchText'],
    ['an invalid pattern', 'abc', '(a', regex, [], 'invalidRegex'],
    ['an empty query', 'abc', '', regex, [], null],
    ['a regex', 'x1 y22 z333', '\\d+', regex, [1, 4, 8], null],
  ])('%s', (_name, text, query, options, starts, error) => {
    const result = findMatches(text, query, options);
    expect(result.error).toBe(error);
    expect(result.matches.map((m) => m.from)).toEqual(starts);
  });

  it('replaces with group references in regex mode and as typed otherwise', () => {
    const text = 'name: Ada, name: Bob';
    const query = 'name: (\\w+)';
    const { matches } = findMatches(text, query, regex);
    expect(replacementFor(text, matches[1], query, '$1 ($&)', regex)).toBe('Bob (name: Bob)');
    expect(applyChanges(text, replaceAllChanges(text, matches, query, '<$1>', regex))).toBe('<Ada>, <Bob>');
    const plain = findMatches(text, 'name', literal).matches;
    expect(applyChanges(text, replaceAllChanges(text, plain, 'name', '$1', literal))).toBe('$1: Ada, $1: Bob');
  });

  it('reads a match in the context of the whole text (anchors, lookbehind)', () => {
    const text = 'ab\nab';
    const query = '(?<=\\n)(a)';
    const { matches } = findMatches(text, query, regex);
    expect(matches).toEqual([{ from: 3, to: 4, text: 'a' }]);
    expect(replacementFor(text, matches[0], query, '[$1]', regex)).toBe('[a]');
  });
});

describe('frontmatter', () => {
  it.each([
    ['no frontmatter', '# Title\n', null],
    ['a valid block', '---\ntitle: A\n---\nbody', null],
    ['a block closed at the end', '---\ntitle: A\n---', null],
    ['no closing line', '---\ntitle: A\nbody', 'unclosed'],
    ['a tab-indented line', '---\ntags:\n\t- a\n---\n', 'tabIndent'],
    ['a first line of six dashes', '------\nbody', null],
    ['a closing line that is not alone', '---\na: 1\n--- x\n', 'unclosed'],
    ['a tab after the block', '---\na: 1\n---\n\tcode', null],
    ['no newline after the opening', '---', 'unclosed'],
  ])('%s', (_name, text, problem) => {
    expect(frontmatterProblem(text)).toBe(problem);
    // Read from the editor's document as far as the closing line: the same answer.
    expect(frontmatterProblemOf(Text.of(text.split('\n')))).toBe(problem);
  });

  it('marks delimiters, keys and non-empty values of a closed block only', () => {
    expect(frontmatterMarks(['---', 'title: Hello', 'tags:', ':odd', '---', 'body: no'])).toEqual([
      { line: 0, from: 0, to: 3, kind: 'delimiter' },
      { line: 1, from: 0, to: 5, kind: 'key' },
      { line: 1, from: 7, to: 12, kind: 'value' },
      { line: 2, from: 0, to: 4, kind: 'key' },
      { line: 4, from: 0, to: 3, kind: 'delimiter' },
    ]);
    expect(frontmatterMarks(['---', 'title: Hello'])).toEqual([]);
  });
});

describe('the raw language', () => {
  const parsed = (state: EditorState) => ensureSyntaxTree(state, state.doc.length, 5000)!;
  const stateOf = (doc: string) => EditorState.create({ doc, extensions: [rawMarkdown()] });
  // Top-level blocks, and the YAML pairs' keys inside a frontmatter.
  const outline = (state: EditorState) => {
    const out: string[] = [];
    let depth = 0;
    parsed(state).iterate({
      enter: (node) => {
        if (depth === 1 || node.name === 'FrontmatterMark' || node.name === 'Key') out.push(`${node.name} ${node.from}-${node.to}`);
        depth += 1;
      },
      leave: () => {
        depth -= 1;
      },
    });
    return out;
  };

  it.each([
    ['a closed block', '---\na: 1\n---\n# T\n', ['Frontmatter 0-12', 'FrontmatterMark 0-3', 'Key 4-5', 'FrontmatterMark 9-12', 'ATXHeading1 13-16']],
    ['an empty block', '---\n---\n# T\n', ['Frontmatter 0-7', 'FrontmatterMark 0-3', 'FrontmatterMark 4-7', 'ATXHeading1 8-11']],
    ['no closing line: YAML to the end', '---\na: 1\n# T\n', ['Frontmatter 0-13', 'FrontmatterMark 0-3', 'Key 4-5']],
    ['a closing line with a space after it is YAML', '---\na: 1\n--- \nb: 2\n---\n', ['Frontmatter 0-22', 'FrontmatterMark 0-3', 'Key 4-5', 'Key 14-15', 'FrontmatterMark 19-22']],
    ['an opening line with a space after it is a rule', '--- \na\n', ['HorizontalRule 0-4', 'Paragraph 5-6']],
    ['dashes after the first line', 'x\n\n---\na: 1\n---\n', ['Paragraph 0-1', 'HorizontalRule 3-6', 'SetextHeading2 7-15']],
  ])('%s', (_name, doc, expected) => {
    expect(outline(stateOf(doc))).toEqual(expected);
  });

  it('reads YAML rules inside the frontmatter and Markdown ones after it', () => {
    const doc = '---\ntitle: A # c\n---\n# T\n';
    const styled: string[] = [];
    highlightTree(parsed(stateOf(doc)), classHighlighter, (from, to, classes) => styled.push(`${doc.slice(from, to)}=${classes}`));
    expect(styled).toEqual(['---=tok-meta', 'title=tok-propertyName tok-definition', ':=tok-punctuation', '# c=tok-comment', '---=tok-meta', '#=tok-heading tok-meta', ' T=tok-heading']);
    const state = stateOf('---\ntitle: A\n---\n# T\n');
    expect(state.languageDataAt<{ line?: string }>('commentTokens', 6)[0]).toEqual({ line: '#' });
    expect(state.languageDataAt<{ block?: unknown }>('commentTokens', 20)[0]).toHaveProperty('block');
  });

  // The parse after an edit reuses blocks of the last one: what it gives must be what a
  // parse of the new text from nothing gives, whether the edit opens, closes or breaks a block.
  it.each([
    ['closing a block far above the end', '---\na: 1\n' + 'text line\n\n'.repeat(40), 9, '---\n'],
    ['taking the closing line away', '---\na: 1\n---\n' + 'text line\n\n'.repeat(40), 9, '', 4],
    ['opening a block at the start', 'a: 1\n---\n' + 'text line\n\n'.repeat(40), 0, '---\n'],
    ['typing in the body', '---\na: 1\n---\n' + 'text line\n\n'.repeat(40), 300, 'x'],
    ['typing in the frontmatter', '---\na: 1\n---\n' + 'text line\n\n'.repeat(40), 8, '\nb: 2'],
  ])('an edit %s parses as the new text does', (_name, doc, at, insert, remove = 0) => {
    // The parse an update runs stops at a wall-clock budget; with the clock held, a busy
    // machine cannot cut it short, so the length read below is the parser's own.
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const before = stateOf(doc);
      parsed(before);
      const after = before.update({ changes: { from: at, to: at + remove, insert } }).state;
      expect(outline(after)).toEqual(outline(stateOf(after.doc.toString())));
      expect(syntaxTree(after).length).toBe(after.doc.length);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the raw language on a long note', () => {
  it('parses as far as a margin past the view, in the background and on each key, and all of it when asked', async () => {
    vi.useFakeTimers();
    const doc = Array.from({ length: 3000 }, (_, i) => (i % 10 === 0 ? `## Part ${i}` : `Paragraph ${i}: ${'lorem ipsum '.repeat(8)}`)).join('\n\n');
    const view = new EditorView({ state: EditorState.create({ doc, extensions: [rawMarkdown()] }), parent: document.body });
    try {
      // The parse stops at a block end past its stop; unbounded it ran 100,000 characters past the view.
      const bound = () => view.viewport.to + PARSE_MARGIN + 5000;
      // The background parse (idle callbacks stand on timers here) has had all the time it takes.
      for (let i = 0; i < 10; i += 1) await vi.advanceTimersByTimeAsync(600);
      expect(syntaxTree(view.state).length).toBeGreaterThan(view.viewport.to);
      expect(syntaxTree(view.state).length).toBeLessThan(bound());
      for (let i = 0; i < 5; i += 1) view.dispatch({ changes: { from: 20 + i, insert: 'x' } });
      expect(syntaxTree(view.state).length).toBeGreaterThan(view.viewport.to);
      expect(syntaxTree(view.state).length).toBeLessThan(bound());
      const whole = ensureSyntaxTree(view.state, view.state.doc.length, 5000)!;
      expect(whole.length).toBe(view.state.doc.length);
      expect(whole.resolve(view.state.doc.length - 5, -1).name).toBe('Paragraph');
    } finally {
      view.destroy();
      vi.useRealTimers();
    }
  });
});

describe('the text as typed', () => {
  it('reads a held document as its text, once, and passes strings and null through', () => {
    const ref: { current: LatestText } = { current: Text.of(['# A', '', 'body']) };
    expect(readLatest(ref)).toBe('# A\n\nbody');
    expect(ref.current).toBe('# A\n\nbody');
    expect(readLatest({ current: 'plain' })).toBe('plain');
    expect(readLatest({ current: null })).toBeNull();
  });
});

describe('code fences at the caret', () => {
  it.each([
    ['an open backtick fence', ['```ts', 'a'], true],
    ['a closed fence', ['```', 'a', '```'], false],
    ['a shorter closing fence does not close', ['````', 'a', '```'], true],
    ['the other character does not close', ['~~~', '```'], true],
    ['text after a closing fence does not close', ['```', '``` x'], true],
    ['indented four spaces is no fence', ['    ```'], false],
  ])('%s', (_name, lines, open) => {
    expect(fenceOpenAfter(lines)).toBe(open);
  });
});

describe('raw wikilink completion', () => {
  it.each([
    ['see [[Ali', { start: 4, query: 'Ali' }],
    ['[[a]] then [[Bo', { start: 11, query: 'Bo' }],
    ['[[done]]', null],
    ['no link', null],
  ])('the query before the caret in %j', (text, query) => {
    expect(wikilinkQueryBefore(text)).toEqual(query);
  });

  it('opens under the caret, above it near the bottom, never past the right edge', () => {
    expect(dropdownPosition({ left: 100, bottom: 100 }, { width: 1000, height: 800 })).toEqual({ top: 104, left: 100 });
    expect(dropdownPosition({ left: 900, bottom: 700 }, { width: 1000, height: 800 })).toEqual({ top: 476, left: 740 });
  });
});

describe('selection across raw mode', () => {
  const body = '# Title\n\nFirst line\nsecond line\n\n- a\n- b\n';
  const blocks = ['# Title\n', 'First line\nsecond line\n', '- a\n', '- b\n'];

  it('finds blocks in order and maps a block selection to raw offsets', () => {
    expect(locateBlocks(body, blocks).map((b) => [b.firstLine, b.lastLine])).toEqual([[0, 0], [2, 3], [5, 5], [6, 6]]);
    const fm = '---\na: 1\n---\n';
    const sel = rawSelectionFromBlocks(body, fm.length, blocks, 1, 1)!;
    const text = fm + body;
    expect(text.slice(sel.anchor, sel.head)).toBe('First line\nsecond line');
  });

  it('takes a block it cannot find to follow the one before', () => {
    expect(locateBlocks('a\n\nc\n', ['a', 'zzz\nyyy', 'c']).map((b) => [b.firstLine, b.lastLine])).toEqual([[0, 0], [1, 2], [2, 2]]);
  });

  it('maps raw offsets to line ratios and back to the block holding the line', () => {
    expect(lineRatio('one', 2)).toBe(0);
    const offset = body.indexOf('- b');
    const ratio = lineRatio(body, offset);
    expect(ratio).toBeCloseTo(6 / 7);
    const located = locateBlocks(body, blocks);
    expect(blockForRatio(located, body.split('\n').length, ratio)).toBe(3);
    expect(blockForRatio(located, body.split('\n').length, 1 / 7)).toBe(0);
  });
});
