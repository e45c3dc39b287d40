import { describe, expect, it } from 'vitest';
import { farBlocksRule, farPadding, nearWindow, openingRule } from './farBlocks';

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
  const scope = '.velto-rich-editor[data-far-blocks="3"] .bn-editor > .bn-block-group';
  const outOfFlow = 'position: absolute; top: 0; left: 0; right: 0; opacity: 0; pointer-events: none; content-visibility: visible;';
  it('hides the top-level blocks outside the window, by their 1-based place, and keeps their space as padding', () => {
    expect(farBlocksRule('3', { first: 440, last: 589 }, { top: 9000, bottom: 1234.56 }, 5000).split('\n')).toEqual([
      `${scope} > .bn-block-outer:not(:first-child):not(:last-child):not(:nth-child(n + 441):nth-child(-n + 590)) { display: none; }`,
      `${scope} { position: relative; padding-top: 9000.0px; padding-bottom: 1234.6px; }`,
      `${scope} > .bn-block-outer:first-child { ${outOfFlow} }`,
      `${scope} > .bn-block-outer:last-child { ${outOfFlow} }`,
    ]);
  });

  // The engine's walk to the ends of the editable content over unrendered blocks is what made
  // each key slow: the end blocks are never hidden, and leave the flow only outside the window.
  it.each([
    ['a window from the first block', { first: 0, last: 40 }, [':last-child']],
    ['a window to the last block', { first: 4900, last: 4999 }, [':first-child']],
    ['every block in the window', { first: 0, last: 4999 }, []],
  ])('with %s, only the end blocks outside it leave the flow', (_name, window, outside) => {
    const rules = farBlocksRule('3', window, { top: 0, bottom: 0 }, 5000).split('\n').slice(2);
    expect(rules).toEqual(outside.map((end) => `${scope} > .bn-block-outer${end} { ${outOfFlow} }`));
  });
});

describe('farPadding', () => {
  // Five blocks of 10, 20, 30, 40 and 50 px, 8 px apart.
  const heights = [10, 20, 30, 40, 50];
  it.each([
    // The first shown block keeps its own gap from the one before: the padding above holds
    // the hidden blocks and the gaps between them alone.
    ['the middle shown', { first: 2, last: 2 }, { top: 10 + 8 + 20, bottom: 8 + 40 + 8 + 50 }],
    ['from the first block', { first: 0, last: 1 }, { top: 0, bottom: 8 + 30 + 8 + 40 + 8 + 50 }],
    ['to the last block', { first: 3, last: 4 }, { top: 10 + 8 + 20 + 8 + 30, bottom: 0 }],
    ['every block shown', { first: 0, last: 4 }, { top: 0, bottom: 0 }],
  ])('%s', (_name, window, expected) => {
    expect(farPadding(heights, 8, window)).toEqual(expected);
  });

  it('with the padding, the shown blocks sit where they sat with every block laid out', () => {
    // All laid out, block 3's top is 10 + 8 + 20 + 8 + 30 + 8 = 84; shown alone, it is the
    // padding above plus its own gap.
    expect(farPadding(heights, 8, { first: 3, last: 3 }).top + 8).toBe(84);
  });
});

describe('openingRule', () => {
  it.each([
    // A view of 900 px holds at most 45 of the smallest blocks; a short view still keeps the thirty laid out whole.
    ['a 900 px view', 900, 46],
    ['a 300 px view', 300, 31],
    ['a 2,000 px view', 2000, 101],
  ])('in %s, blocks from the place that could no longer be seen are not rendered, the last one out of the flow', (_name, height, from) => {
    const scope = '.velto-rich-editor[data-far-blocks="2"][data-note-opening] .bn-editor > .bn-block-group';
    expect(openingRule('2', height).split('\n')).toEqual([
      `${scope} > .bn-block-outer:nth-child(n + ${from}):not(:last-child) { display: none; }`,
      `${scope} { position: relative; }`,
      `${scope} > .bn-block-outer:nth-child(n + ${from}):last-child { position: absolute; top: 0; left: 0; right: 0; opacity: 0; pointer-events: none; content-visibility: visible; }`,
    ]);
  });
});
