import { describe, expect, it } from 'vitest';
import { EmptySpaceDrag, clampInside, inMediaCorridor, inSideMenuCorridor, titleClickMissed, type Rect } from './surfacePointer';

const rect = (left: number, top: number, right: number, bottom: number): Rect => ({ left, top, right, bottom });

describe('pointer corridors', () => {
  const editor = rect(100, 0, 800, 1000);
  const menu = rect(110, 200, 150, 224);
  it.each([
    ['on the way from the text to the menu', { x: 300, y: 210 }, false],
    ['beside the menu, within 8 px of its right edge', { x: 158, y: 210 }, true],
    ['9 px past its right edge', { x: 159, y: 210 }, false],
    ['at the editor left edge, 6 px above the menu', { x: 100, y: 194 }, true],
    ['7 px above the menu', { x: 120, y: 193 }, false],
    ['left of the editor', { x: 99, y: 210 }, false],
  ])('side menu: %s', (_name, point, expected) => {
    expect(inSideMenuCorridor(point, editor, menu)).toBe(expected);
  });

  it.each([
    ['between the image and the toolbar above it', { x: 300, y: 120 }, true],
    ['8 px outside the joint rectangle', { x: 92, y: 120 }, true],
    ['9 px outside', { x: 91, y: 120 }, false],
    ['below the image', { x: 300, y: 410 }, false],
  ])('media and toolbar: %s', (_name, point, expected) => {
    expect(inMediaCorridor(point, rect(100, 150, 500, 400), rect(200, 80, 420, 110))).toBe(expected);
  });

  it('clamps a point 1 px inside a rectangle', () => {
    expect(clampInside(rect(10, 20, 110, 220), { x: 0, y: 500 })).toEqual({ x: 11, y: 219 });
    expect(clampInside(rect(10, 20, 110, 220), { x: 50, y: 60 })).toEqual({ x: 50, y: 60 });
  });
});

describe('a selection started on empty space', () => {
  function setup(positions: (y: number) => number | null) {
    const selections: Array<[number, number]> = [];
    const drag = new EmptySpaceDrag({
      rect: () => rect(100, 100, 700, 900),
      positionAt: ({ y }) => positions(y),
      docStart: 1,
      docEnd: () => 500,
      select: (anchor, head) => selections.push([anchor, head]),
    });
    return { drag, selections };
  }

  it('anchors at the nearest position and extends while dragging; a drag swallows the click', () => {
    const { drag, selections } = setup((y) => Math.floor(y / 10));
    drag.press({ x: 50, y: 300 });
    drag.move({ x: 52, y: 450 });
    expect(drag.release({ x: 52, y: 450 })).toBe(true);
    expect(selections).toEqual([[30, 30], [30, 45]]);
  });

  it.each([
    ['a press that stayed put is a click', { x: 51, y: 301 }, false],
    ['3 px of movement is a drag', { x: 53, y: 300 }, true],
  ])('%s', (_name, end, dragged) => {
    const { drag } = setup(() => 30);
    drag.press({ x: 50, y: 300 });
    expect(drag.release(end)).toBe(dragged);
  });

  it('without a position: the start above the editor, else the end', () => {
    const { drag, selections } = setup(() => null);
    drag.press({ x: 300, y: 50 });
    drag.release({ x: 300, y: 50 });
    drag.press({ x: 300, y: 950 });
    expect(selections).toEqual([[1, 1], [500, 500]]);
  });
});

describe('a click on the title', () => {
  const block = (level: number | null, tag: string, id: string) => {
    const outer = document.createElement('div');
    if (level !== null) {
      outer.dataset.contentType = 'heading';
      outer.dataset.level = String(level);
    }
    const inner = outer.appendChild(document.createElement(tag));
    inner.id = id;
    inner.textContent = id;
    return outer;
  };
  document.body.append(block(1, 'h1', 't'), block(2, 'h2', 's'), block(null, 'p', 'p'));
  const el = (id: string) => document.getElementById(id)!;
  it.each([
    ['caret inside the title', 't', 't', false],
    ['caret left elsewhere', 't', 'p', true],
    ['no caret', 't', null, true],
    ['a level-2 heading', 's', 'p', false],
    ['a paragraph', 'p', 't', false],
  ])('%s', (_name, target, caret, missed) => {
    expect(titleClickMissed(el(target), caret === null ? null : el(caret).firstChild)).toBe(missed);
  });
});
