import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { createTranslator } from '../i18n/translate';
import { RetargetDialog, folderOptions, typeOptions } from './RetargetDialog';

const t = createTranslator('en');

describe('retarget pickers', () => {
  it('type options are sorted and mark the current type; folders go depth first', () => {
    expect(typeOptions(['Topic', 'Project', 'Event', 'Project'], 'Project', (a, b) => a.localeCompare(b)).map((o) => [o.id, o.current]))
      .toEqual([['Event', false], ['Project', true], ['Topic', false]]);
    const folders = [{ name: 'a', path: 'a', children: [{ name: 'b', path: 'a/b', children: [] }] }, { name: 'c', path: 'c', children: [] }];
    expect(folderOptions(folders, 'a/b').map((o) => [o.id, o.detail, o.current])).toEqual([['a', undefined, false], ['a/b', 'a/b', true], ['c', undefined, false]]);
  });

  it('starts at the current option, wraps with the arrows, filters, and stays open on error', async () => {
    const onChoose = vi.fn(async () => false);
    const onClose = vi.fn();
    const options = typeOptions(['Event', 'Project', 'Topic'], 'Topic', (a, b) => a.localeCompare(b));
    render(<RetargetDialog kind="type" open noteTitle="Plan" options={options} onChoose={onChoose} onClose={onClose} t={t} />);
    expect(screen.getByText('Set a new type for "Plan".')).toBeTruthy();
    expect(screen.getByTestId('retarget-note-type-option:Topic').getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Current')).toBeTruthy();
    const search = screen.getByTestId('retarget-note-type-search');
    fireEvent.keyDown(search, { key: 'ArrowDown' });
    expect(screen.getByTestId('retarget-note-type-option:Event').getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(search, { key: 'Enter' });
    await vi.waitFor(() => expect(onChoose).toHaveBeenCalledWith(expect.objectContaining({ id: 'Event' })));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByTestId('retarget-note-type-empty').textContent).toBe('No other note types available.');
  });
});
