import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createTranslator } from '../i18n/translate';
import { ListPropertiesPicker, mergeReorder } from './ListPropertiesPicker';

const t = createTranslator('en');

function renderPicker(current: string[], onSave = vi.fn()) {
  render(<ListPropertiesPicker scope="all" title="Columns" offered={[...current, 'email']} current={current} onSave={onSave} open onOpenChange={() => {}} t={t} />);
  return onSave;
}

const handle = (key: string) => document.querySelector(`[data-property="${key}"] .props-picker__handle`) as HTMLElement;

describe('ListPropertiesPicker reordering', () => {
  afterEach(cleanup);

  it('keys pressed back to back on a handle move the column as far as they say', () => {
    const onSave = renderPicker(['status', 'owner', 'due']);
    const row = handle('status');
    row.focus();
    for (const key of [' ', 'ArrowDown', 'ArrowDown', ' ']) fireEvent.keyDown(row, { key });
    expect(onSave.mock.calls).toEqual([[['owner', 'due', 'status']]]);
  });

  it('Escape on a held row puts it back and keeps the picker open', () => {
    const onSave = renderPicker(['status', 'owner']);
    const row = handle('status');
    row.focus();
    for (const key of [' ', 'ArrowDown', 'Escape', ' ']) fireEvent.keyDown(row, { key });
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByTestId('list-properties-popover')).toBeTruthy();
  });

  it.each([
    ['no search: the new order', ['a', 'b', 'c'], ['a', 'b', 'c'], ['c', 'a', 'b'], ['c', 'a', 'b']],
    ['hidden keys keep their slots', ['a', 'x', 'b', 'c'], ['a', 'b', 'c'], ['b', 'c', 'a'], ['b', 'x', 'c', 'a']],
  ])('merging a reorder: %s', (_name, current, shown, reordered, expected) => {
    expect(mergeReorder(current, shown, reordered)).toEqual(expected);
  });
});
