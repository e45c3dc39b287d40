import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ColorSwatch } from './ColorSwatch';
import { IconPicker } from './IconPicker';
import { StatusDropdown } from './StatusDropdown';
import { TagsDropdown } from './TagsDropdown';
import { iconOnEnter, iconResults, moveHighlight, pickerLeft, statusOnEnter, statusOptions, tagOnEnter, tagOptions } from './pickerModel';
import { resetVaultUiConfig } from './vaultUiConfig';
import { tagAccent, hashAccent } from '../properties/colors';
import { getTagColorOverride, setTagColorOverride } from '../properties/overrides';

describe('status options', () => {
  it.each([
    ['vault first, then suggestions the vault lacks', ['Done', 'Review'], '', ['Done', 'Review'], ['Not started', 'In progress', 'Active', 'Blocked', 'Paused', 'Draft', 'Archived'], null],
    ['a vault status in another case hides the suggestion', ['done'], 'do', ['done'], [], 'do'],
    ['substring, any case', ['Waiting'], 'AIT', ['Waiting'], [], 'AIT'],
    ['a new text is offered trimmed', [], ' Later ', [], [], 'Later'],
    ['no create row for a listed option in another case', [], 'active', [], ['Active'], null],
  ])('%s', (_name, vault, query, fromVault, suggested, create) => {
    expect(statusOptions(vault, query)).toEqual({ fromVault, suggested, create });
  });

  it('tags offer only the vault, with a create row for an unlisted text', () => {
    expect(tagOptions(['alpha', 'beta'], 'A')).toEqual({ options: ['alpha', 'beta'], create: 'A' });
    expect(tagOptions(['alpha'], 'ALPHA')).toEqual({ options: ['alpha'], create: null });
  });
});

describe('highlight and Enter', () => {
  it.each([
    [null, 3, 'ArrowDown', 0], [2, 3, 'ArrowDown', 0], [0, 3, 'ArrowDown', 1],
    [null, 3, 'ArrowUp', 2], [0, 3, 'ArrowUp', 2], [2, 3, 'ArrowUp', 1],
    [null, 0, 'ArrowDown', 0], [null, 0, 'ArrowUp', null],
  ] as const)('from %j over %d, %s gives %j', (from, count, key, to) => {
    expect(moveHighlight(from, count, key)).toBe(to);
  });

  it.each([
    ['the highlighted option', ['Done'], 0, 'x', 'Done'],
    ['typed text in its own case without a highlight', ['Done'], null, ' done ', 'done'],
    ['nothing for a blank query', ['Done'], null, '  ', null],
    ['typed text on the create row', [], 0, 'New', 'New'],
  ])('status Enter: %s', (_name, options, highlight, query, expected) => {
    expect(statusOnEnter(options, highlight, query)).toBe(expected);
  });

  it.each([
    ['the highlighted tag, even when selected', ['a'], null, 0, 'x', ['a'], 'a'],
    ['the create row', [], 'new', 0, 'new', [], 'new'],
    ['typed text not yet selected', ['ab'], null, null, 'x', [], 'x'],
    ['typed text already selected: nothing', ['ab'], null, null, 'x', ['x'], null],
    ['blank: nothing', [], null, null, ' ', [], null],
  ])('tag Enter: %s', (_name, options, create, highlight, query, selected, expected) => {
    expect(tagOnEnter(options, create, highlight, query, selected)).toBe(expected);
  });

  it.each([
    ['star', 0, 'shooting-star'], ['🚀', 0, '🚀'], ['https://x.org/a.png', 0, 'https://x.org/a.png'],
    ['zzz', 0, 'zzz'], ['', 0, ''], ['gear', 1, 'gear-six'],
  ])('icon Enter on %j (highlight %d) saves %j', (text, highlight, expected) => {
    expect(iconOnEnter(text, iconResults(text), highlight)).toBe(expected);
  });

  it('icon results: the first 24 names when blank, else spaced or dashed matches', () => {
    expect(iconResults('')).toHaveLength(24);
    expect(iconResults('  ')[0]).toBe('acorn');
    expect(iconResults('book open')).toEqual(['book-open']);
    expect(iconResults('Shopping')).toEqual(['shopping-bag', 'shopping-cart']);
    expect(iconResults('e').length).toBe(24);
  });

  it('pickers keep 8 px inside the window', () => {
    expect(pickerLeft(500, 1000)).toBe(292);
    expect(pickerLeft(100, 1000)).toBe(8);
    expect(pickerLeft(1200, 1000)).toBe(784);
  });
});

describe('picker components', () => {
  beforeEach(() => resetVaultUiConfig());
  afterEach(cleanup);

  it('status: Enter saves the typed case, arrows walk sections in order, Escape cancels', () => {
    const onSave = vi.fn();
    const onCancel = vi.fn();
    render(<div><StatusDropdown vaultStatuses={['Done', 'Review']} locale="en" onSave={onSave} onCancel={onCancel} /></div>);
    const field = screen.getByPlaceholderText('Type a status...');
    expect(document.activeElement).toBe(field);
    expect(screen.getByText('From vault')).toBeTruthy();
    expect(screen.getAllByText('Done')).toHaveLength(1);
    fireEvent.change(field, { target: { value: 'done' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onSave).toHaveBeenLastCalledWith('done');
    fireEvent.change(field, { target: { value: '' } });
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown']) fireEvent.keyDown(field, { key });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onSave).toHaveBeenLastCalledWith('Not started');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    fireEvent.change(field, { target: { value: 'qqq' } });
    expect(screen.getByTestId('status-picker-create').textContent).toBe('Createqqq');
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.mouseDown(screen.getByTestId('status-picker-backdrop'));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it('tags: picks toggle and stay open; the current colour clears the override', () => {
    const onToggle = vi.fn();
    render(<div><TagsDropdown selectedTags={['alpha']} vaultTags={['alpha', 'beta']} onToggle={onToggle} onClose={() => {}} /></div>);
    expect(screen.getByText('alpha').closest('[data-value]')?.textContent).toContain('✓');
    fireEvent.click(screen.getByText('beta'));
    expect(onToggle).toHaveBeenCalledWith('beta');
    const swatch = () => screen.getByText('alpha').closest('[data-value]')!.querySelector('.picker-choice__swatch')!;
    fireEvent.click(swatch());
    fireEvent.click(screen.getByTitle('Teal'));
    expect(getTagColorOverride('alpha')).toBe('teal');
    expect(screen.queryByTestId('picker-color-row')).toBeNull();
    fireEvent.click(swatch());
    expect(screen.getByTitle('Teal').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTitle('Teal'));
    expect(getTagColorOverride('alpha')).toBeUndefined();
    expect(tagAccent('alpha')).toEqual(hashAccent('alpha'));
    expect(screen.getByTestId('tags-picker')).toBeTruthy();
    setTagColorOverride('alpha', null);
  });

  it('icon: a search Enter saves the first match, leaving the field saves the text, once', () => {
    const onSave = vi.fn();
    const { unmount } = render(<IconPicker value="" onSave={onSave} onCancel={() => {}} />);
    const field = screen.getByRole('combobox');
    fireEvent.change(field, { target: { value: 'star' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    expect(onSave.mock.calls).toEqual([['shooting-star']]);
    unmount();
    render(<IconPicker value="star" onSave={onSave} onCancel={() => {}} />);
    fireEvent.blur(screen.getByRole('combobox'));
    expect(onSave).toHaveBeenLastCalledWith('star');
  });

  it('icon: arrows wrap, a click saves the name, an empty search says so', () => {
    const onSave = vi.fn();
    render(<IconPicker value="shop" onSave={onSave} onCancel={() => {}} />);
    const field = screen.getByRole('combobox');
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onSave).toHaveBeenLastCalledWith('shopping-cart');
    cleanup();
    render(<IconPicker value="xyzzy" onSave={onSave} onCancel={() => {}} />);
    expect(screen.getByText('No icons found')).toBeTruthy();
    cleanup();
    render(<IconPicker value="" onSave={onSave} onCancel={() => {}} />);
    fireEvent.click(screen.getByText('anchor'));
    expect(onSave).toHaveBeenLastCalledWith('anchor');
  });

  it('colour swatch: opens the chooser at the colour or black, reports lower-case hex', () => {
    const onChange = vi.fn();
    render(<ColorSwatch color="not a colour" onChange={onChange} />);
    const input = document.querySelector('input[type=color]') as HTMLInputElement;
    const clicked = vi.spyOn(input, 'click');
    fireEvent.click(screen.getByRole('button', { name: 'Color: not a colour. Click to open color picker' }));
    expect(clicked).toHaveBeenCalled();
    expect(input.value).toBe('#000000');
    fireEvent.change(input, { target: { value: '#A1B2C3' } });
    expect(onChange).toHaveBeenCalledWith('#a1b2c3');
    expect(getComputedStyle(input).display).not.toBe('none');
  });
});
