import { act, render, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MAIN_DIALOGS, MainDialogHost, useDialogFlags, type MainDialogViews, type WindowDialogState } from './dialogs';

const allViews = (): MainDialogViews => Object.fromEntries(MAIN_DIALOGS.map((id) => [id, <i key={id} data-dialog={id} />])) as MainDialogViews;

describe('the main window dialogs', () => {
  it('draws every dialog of the table, in its order', () => {
    const { container } = render(<MainDialogHost views={allViews()} />);
    expect([...container.querySelectorAll('[data-dialog]')].map((e) => e.getAttribute('data-dialog'))).toEqual([...MAIN_DIALOGS]);
  });

  it('keeps one flag per dialog: opening one never closes another', () => {
    const { result } = renderHook(() => useDialogFlags<WindowDialogState>());
    expect(result.current.anyOpen).toBe(false);
    act(() => result.current.show('settings', { section: 'ai' }));
    act(() => result.current.show('retarget', { kind: 'folder', notePath: '/v/a.md' }));
    expect(result.current.of('settings')).toEqual({ section: 'ai' });
    expect(result.current.of('retarget')).toEqual({ kind: 'folder', notePath: '/v/a.md' });
    act(() => result.current.hide('settings'));
    expect(result.current.of('settings')).toBeNull();
    expect(result.current.of('retarget')).not.toBeNull();
    expect(result.current.anyOpen).toBe(true);
    act(() => result.current.hide('retarget'));
    expect(result.current.anyOpen).toBe(false);
  });
});

// Checked by the type checker only: the host takes every dialog of the table and nothing else.
export function typeChecks(): void {
  const { retarget: _leftOut, ...withoutRetarget } = allViews();
  void _leftOut;
  // @ts-expect-error a dialog left out of the host does not compile
  void (<MainDialogHost views={withoutRetarget} />);
  // @ts-expect-error a dialog that is not in the table does not either
  const stray: MainDialogViews = { ...allViews(), strayDialog: null };
  void stray;
  const flags = {} as ReturnType<typeof useDialogFlags<WindowDialogState>>;
  // @ts-expect-error the retarget dialog needs the note and the kind
  flags.show('retarget', true);
}
