import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createTranslator } from '../../i18n/translate';
import { normalizeVaultEntry } from '../normalize';
import { BreadcrumbBar, committedStem, type BreadcrumbBarProps } from './BreadcrumbBar';
import { diffLineKind } from './DiffView';

describe('the file-name rename', () => {
  it.each([
    ['plan', 'plan', null],
    ['plan.MD', 'plan', null],
    ['  ', 'plan', null],
    [' new name.md ', 'plan', 'new name'],
    ['draft .md', 'plan', 'draft'],
  ])('%j from %s', (typed, current, expected) => {
    expect(committedStem(typed, current)).toBe(expected);
  });
});

describe('the rename field', () => {
  afterEach(cleanup);
  const entry = normalizeVaultEntry({ path: '/v/old-name.md', filename: 'old-name.md', title: 'Old Name' });
  const props = (loading: boolean, onRenameFilename = vi.fn()): BreadcrumbBarProps => ({
    entry, loading, archived: false, noteWidth: 'normal', inspectorCollapsed: false, t: createTranslator('en'), onRenameFilename,
    diff: { shown: false, active: false, loading: false, toggle: () => {} }, raw: { forced: false, active: false, toggle: () => {} },
  });

  it('stays, focused and holding the typed text, while the note reloads under it', () => {
    const onRename = vi.fn();
    const { rerender } = render(<BreadcrumbBar {...props(false, onRename)} />);
    fireEvent.doubleClick(screen.getByTestId('breadcrumb-filename'));
    const field = screen.getByTestId('breadcrumb-rename-input') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'new-' } });
    rerender(<BreadcrumbBar {...props(true, onRename)} />);
    rerender(<BreadcrumbBar {...props(false, onRename)} />);
    expect(screen.getByTestId('breadcrumb-rename-input')).toBe(field);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'new-name' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onRename).toHaveBeenCalledWith('/v/old-name.md', 'new-name');
  });
});

describe('diff lines', () => {
  it.each([
    ['+added', 'add'], ['+++ b/x.md', 'header'], ['-gone', 'remove'], ['--- a/x.md', 'header'], ['@@ -1 +1 @@', 'hunk'],
    ['diff --git a/x b/x', 'header'], ['index 1..2', 'header'], ['new file mode 100644', 'header'], [' same', 'plain'],
  ])('%s', (line, kind) => {
    expect(diffLineKind(line)).toBe(kind);
  });
});
