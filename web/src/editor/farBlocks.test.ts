import { describe, expect, it } from 'vitest';
import { farBlocksRule, nearWindow } from './farBlocks';

// 1,000 blocks of 20 px, one after another from 0.
const count = 1000;
const top = (i: number) => i * 20;
const bottom = (i: number) => i * 20 + 20;

describe('nearWindow', () => {
  it.each([
    // view top, view bottom, margin, kept block, expected window
    ['the view at the top, a margin below', 0, 600, 1200, null, { first: 0, last: 89 }],
    ['the view in the middle: the margin on both sides', 10_000, 10_600, 1200, null, { first: 440, last: 589 }],
    ['the view at the end', 19_400, 20_000, 1200, null, { first: 910, last: 999 }],
    ['a view edge on a block edge: that block is out', 10_020, 10_600, 0, null, { first: 501, last: 529 }],
    ['the caret far below joins the window', 0, 600, 1200, 900, { first: 0, last: 900 }],
    ['the caret far above joins the window', 10_000, 10_600, 1200, 3, { first: 3, last: 589 }],
    ['a kept block out of range is ignored', 0, 600, 0, 5000, { first: 0, last: 29 }],
  ])('%s', (_name, viewTop, viewBottom, margin, keep, expected) => {
    expect(nearWindow(count, top, bottom, viewTop, viewBottom, margin, keep)).toEqual(expected);
  });

  it('keeps at least one block when the view is past every block', () => {
    expect(nearWindow(3, top, bottom, 5000, 5600, 0)).toEqual({ first: 2, last: 2 });
  });

  it('reads only a few block edges (a binary search, not a walk of the note)', () => {
    let reads = 0;
    const counted = (f: (i: number) => number) => (i: number) => {
      reads += 1;
      return f(i);
    };
    nearWindow(100_000, counted(top), counted(bottom), 1_000_000, 1_000_600, 1200);
    expect(reads).toBeLessThan(50);
  });
});

describe('farBlocksRule', () => {
  it('hides the top-level blocks outside the window, by their 1-based place', () => {
    expect(farBlocksRule('3', { first: 440, last: 589 })).toBe(
      '.velto-rich-editor[data-far-blocks="3"] .bn-editor > .bn-block-group > .bn-block-outer:not(:nth-child(n + 441):nth-child(-n + 590)) { content-visibility: hidden; }',
    );
  });
});
