import { describe, expect, it } from 'vitest';
import { buildTocFromBlocks, buildTocFromMarkdown, findTocTarget, sameToc, type TocBlock, type TocItem } from './tocTree';

/** The tree as "level:title" lines, children indented. */
function outline(item: TocItem, depth = 0): string[] {
  return item.children.flatMap((child) => [`${'  '.repeat(depth)}${child.level}:${child.title}`, ...outline(child, depth + 1)]);
}

const heading = (id: string, level: number, text: string, children: TocBlock[] = []): TocBlock =>
  ({ id, type: 'heading', props: { level }, content: [{ type: 'text', text, styles: {} }], children });

describe('buildTocFromMarkdown', () => {
  it.each([
    ['the title heading is the root, not an item', 'Plan', '# Plan\n## Goals\n## Risks\n', ['2:Goals', '2:Risks']],
    ['a level-2 heading before the title heading lists both', 'Plan', '## Intro\n# Plan\n', ['2:Intro', '1:Plan']],
    ['a level-3 heading under a level-1 heading is its child', 'Note', '# A\n### A.1\n## B\n', ['1:A', '  3:A.1', '  2:B']],
    ['level 4 and deeper are not listed', 'Note', '#### deep\n##### deeper\n## kept\n', ['2:kept']],
    ['"#" lines inside fenced code are code', 'Note', '## Setup\n```sh\n# install the tools\nmake\n```\n~~~\n## not a heading\n~~~\n## Run\n', ['2:Setup', '2:Run']],
    ['frontmatter is skipped', 'Note', '---\ntitle: x\n# not a heading\n---\n## Body\n', ['2:Body']],
    ['links, wikilinks and marks leave their text', 'Note', '## [Docs](http://x) and [[Target|Alias]]\n## **Bold** `code` [[Plain]]\n', ['2:Docs and Alias', '2:Bold code Plain']],
    ['closing hashes go, a hash inside a word stays', 'Note', '## Tools ##\n## C#\n', ['2:Tools', '2:C#']],
    ['empty headings are dropped, CRLF read', 'Note', '## \r\n## **  **\r\n## Real\r\n', ['2:Real']],
    ['the title is compared with runs of blanks collapsed', 'My  Plan', '#  My   Plan \n## Next\n', ['2:Next']],
  ])('%s', (_name, title, markdown, expected) => {
    expect(outline(buildTocFromMarkdown(title, markdown))).toEqual(expected);
  });

  it('ties items to the editor blocks when both lists agree, and to none after one mismatch', () => {
    const blocks = [heading('t', 1, 'Plan'), heading('g', 2, 'Goals'), { id: 'p', type: 'paragraph', content: [] }, heading('r', 2, 'Risks')];
    const tied = buildTocFromMarkdown('Plan', '# Plan\n## Goals\n## Risks\n', blocks);
    expect(tied.blockId).toBe('t');
    expect(tied.children.map((c) => [c.id, c.blockId, c.matchIndex])).toEqual([['g', 'g', 0], ['r', 'r', 1]]);
    // The editor already holds a heading the stored text does not have yet.
    const ahead = buildTocFromMarkdown('Plan', '# Plan\n## Goals\n## Risks\n', [...blocks, heading('n', 2, 'New')]);
    expect(ahead.children.map((c) => [c.id, c.blockId])).toEqual([['toc-heading-0', undefined], ['toc-heading-1', undefined]]);
    const renamed = buildTocFromMarkdown('Plan', '# Plan\n## Goals\n## Risks\n', [heading('t', 1, 'Plan'), heading('g', 2, 'Aims'), heading('r', 2, 'Risks')]);
    expect(renamed.children.every((c) => c.blockId === undefined)).toBe(true);
  });
});

describe('buildTocFromBlocks and navigation targets', () => {
  const blocks = [heading('t', 1, 'Plan'), heading('a', 2, 'Same'), heading('b', 3, 'Child'), heading('c', 2, 'Same', [heading('d', 3, 'Nested')])];

  it('reads nested heading blocks in document order', () => {
    const toc = buildTocFromBlocks('Plan', blocks);
    expect(toc.blockId).toBe('t');
    expect(outline(toc)).toEqual(['2:Same', '  3:Child', '2:Same', '  3:Nested']);
    expect(toc.children[1].matchIndex).toBe(2);
  });

  it('finds a heading by id, then by position when it still matches, then by level and title', () => {
    const root = buildTocFromMarkdown('Plan', '# Plan\n## Same\n### Child\n## Same\n### Nested\n');
    const [, second] = root.children;
    expect(second.blockId).toBeUndefined();
    expect(findTocTarget(second, root, blocks)).toBe('c');
    expect(findTocTarget(root, root, blocks)).toBe('t');
    // A heading inserted before it: its position no longer matches, the first of its kind does.
    const moved = [heading('t', 1, 'Plan'), heading('x', 2, 'Other'), ...blocks.slice(1)];
    expect(findTocTarget(root.children[0].children[0], root, moved)).toBe('b');
    expect(findTocTarget({ id: 'gone', level: 2, title: 'Gone', matchIndex: 0, children: [] }, root, blocks)).toBeNull();
  });
});

describe('sameToc', () => {
  const base = '# Plan\n## Goals\n### Soon\n## Risks\n';
  it.each([
    ['text typed outside the headings', 'Paragraph text.\n' + base + 'More text.\n', true],
    ['a renamed heading', base.replace('Risks', 'Dangers'), false],
    ['a heading one level deeper', base.replace('## Risks', '### Risks'), false],
    ['a heading more', `${base}## Later\n`, false],
    ['a child moved to the next heading', '# Plan\n## Goals\n## Risks\n### Soon\n', false],
  ])('%s: %s', (_name, markdown, same) => {
    expect(sameToc(buildTocFromMarkdown('Plan', base), buildTocFromMarkdown('Plan', markdown))).toBe(same);
  });
});
