import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { SortableRow, SortableRows } from './SortableRows';
import { previewOffsets, reorderKey, type Lift } from './keyboardReorder';

const IDS = ['a', 'b', 'c'];
const boxes = () => new Map(IDS.map((id, i) => [id, { top: i * 32, height: 32 }]));

/** Presses the keys on row `id` in turn; the order each drop reports, and the lift left. */
function press(keys: string[], id = 'a') {
  let lift: Lift | null = null;
  const drops: string[][] = [];
  const handled: boolean[] = [];
  for (const key of keys) {
    const result = reorderKey(lift, IDS, id, key, boxes);
    lift = result.lift;
    handled.push(result.handled);
    if (result.drop) drops.push(result.drop);
  }
  return { lift, drops, handled };
}

describe('keyboard reordering', () => {
  it.each([
    ['Space, down, Space moves one place', [' ', 'ArrowDown', ' '], [['b', 'a', 'c']]],
    ['Enter picks up and drops too', ['Enter', 'ArrowDown', 'ArrowDown', 'Enter'], [['b', 'c', 'a']]],
    ['down past the end stays last', [' ', 'ArrowDown', 'ArrowDown', 'ArrowDown', ' '], [['b', 'c', 'a']]],
    ['up at the top stays first', [' ', 'ArrowUp', ' '], []],
    ['down then up drops nothing', [' ', 'ArrowDown', 'ArrowUp', ' '], []],
    ['Escape puts it back', [' ', 'ArrowDown', 'Escape', ' '], []],
    ['arrows before a pick-up do nothing', ['ArrowDown', ' ', ' '], []],
  ])('%s', (_name, keys, drops) => {
    expect(press(keys as string[]).drops).toEqual(drops);
  });

  it('leaves other keys to the row, and a dropped row is no longer held', () => {
    const { lift, handled } = press(['Tab', ' ', 'x', 'ArrowDown', ' ']);
    expect(handled).toEqual([false, true, false, true, true]);
    expect(lift).toBeNull();
    expect(press([' ', 'Tab']).lift?.id).toBe('a');
  });

  it('shifts the rows into the held order over the slots, gaps included', () => {
    const spaced = new Map([['a', { top: 0, height: 20 }], ['b', { top: 24, height: 40 }], ['c', { top: 68, height: 20 }]]);
    expect(Object.fromEntries(previewOffsets(IDS, ['b', 'a', 'c'], spaced))).toEqual({ b: -24, a: 44, c: 0 });
    expect(Object.fromEntries(previewOffsets(IDS, IDS, spaced))).toEqual({ a: 0, b: 0, c: 0 });
  });
});

function List({ onReorder }: { onReorder(ids: string[]): void }) {
  return (
    <ul>
      <SortableRows ids={IDS} onReorder={onReorder}>
        {IDS.map((id) => (
          <SortableRow key={id} id={id}>
            {({ ref, style, handlers }) => <li ref={ref} style={style} {...handlers} data-testid={`row-${id}`}>{id}</li>}
          </SortableRow>
        ))}
      </SortableRows>
    </ul>
  );
}

describe('SortableRows', () => {
  afterEach(cleanup);

  it('keys pressed back to back on a focused row move it and drop it there', () => {
    const onReorder = vi.fn();
    render(<List onReorder={onReorder} />);
    const row = screen.getByTestId('row-a');
    row.focus();
    fireEvent.keyDown(row, { key: ' ' });
    expect(row.getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(row, { key: 'ArrowDown' });
    fireEvent.keyDown(row, { key: ' ' });
    expect(onReorder).toHaveBeenCalledTimes(1);
    expect(onReorder).toHaveBeenCalledWith(['b', 'a', 'c']);
    expect(row.getAttribute('aria-pressed')).toBeNull();
  });

  it('a held row that loses the focus goes back without a drop', () => {
    const onReorder = vi.fn();
    render(<List onReorder={onReorder} />);
    const row = screen.getByTestId('row-b');
    row.focus();
    fireEvent.keyDown(row, { key: ' ' });
    fireEvent.keyDown(row, { key: 'ArrowUp' });
    fireEvent.blur(row);
    fireEvent.keyDown(row, { key: ' ' });
    expect(row.getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(row, { key: ' ' });
    expect(onReorder).not.toHaveBeenCalled();
  });
});
