import { describe, expect, it, vi } from 'vitest';
import { DeleteFlow, type DeleteFlowDeps } from './deleteFlow';
import { createTranslator } from '../i18n/translate';

function setUp(answer: (paths: string[]) => unknown, overrides: Partial<DeleteFlowDeps> = {}) {
  const events: string[] = [];
  const toasts: string[] = [];
  const restored: string[][] = [];
  const deps: DeleteFlowDeps = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      events.push(`call:${cmd}`);
      return answer(args.paths as string[]);
    }),
    native: true,
    translate: createTranslator('en'),
    toast: (text) => toasts.push(text),
    capture: (event) => events.push(`event:${event}`),
    isRecoverable: async () => true,
    forgetPendingText: async (paths) => {
      events.push(`forget:${paths.join(',')}`);
      return (kept) => restored.push([...kept]);
    },
    onDeselectNote: (path) => events.push(`deselect:${path}`),
    removeEntries: (paths) => events.push(`remove:${paths.join(',')}`),
    reloadVault: async () => events.push('reloadVault'),
    loadModifiedFiles: async () => events.push('loadModifiedFiles'),
    ...overrides,
  };
  return { flow: new DeleteFlow(deps), deps, events, toasts, restored };
}

describe('deleting notes', () => {
  it.each([
    { name: 'one note', paths: ['/v/a.md'], deleted: ['/v/a.md'], result: 1, toasts: ['Deleting note...', 'Note permanently deleted'], reload: false, kept: [] },
    { name: '2 of 3', paths: ['/v/a.md', '/v/b.md', '/v/c.md'], deleted: ['/v/a.md', '/v/b.md'], result: 2,
      toasts: ['Deleting 3 notes...', 'Deleted 2 of 3 notes. The note list was reloaded to recover failed items.'], reload: true, kept: [['/v/c.md']] },
    { name: '0 of 3', paths: ['/v/a.md', '/v/b.md', '/v/c.md'], deleted: [], result: 0,
      toasts: ['Deleting 3 notes...', 'Failed to delete 3 notes. The note list was reloaded.'], reload: true, kept: [['/v/a.md', '/v/b.md', '/v/c.md']] },
  ])('$name', async ({ paths, deleted, result, toasts, reload, kept }) => {
    const f = setUp(() => deleted);
    const running = f.flow.deleteNotesFromDisk(paths);
    expect(f.flow.getState().pendingCount).toBe(paths.length);
    expect(await running).toBe(result);
    expect(f.flow.getState().pendingCount).toBe(0);
    expect(f.toasts).toEqual(toasts);
    expect(f.restored).toEqual(kept);
    // The rows leave before the backend is asked; pending text is dropped before both.
    const order = f.events.filter((e) => !e.startsWith('deselect'));
    expect(order.slice(0, 3)).toEqual([`forget:${paths.join(',')}`, `remove:${paths.join(',')}`, 'call:batch_delete_notes_async']);
    expect(f.events.includes('reloadVault')).toBe(reload);
    expect(f.events.includes('event:note_deleted')).toBe(result > 0);
  });

  it('a failed call reloads, puts the text back and reports the error', async () => {
    const f = setUp(() => { throw 'disk busy'; }, { native: false });
    expect(await f.flow.deleteNotesFromDisk(['/v/a.md'])).toBe(0);
    expect(f.toasts.at(-1)).toBe('Failed to delete note: disk busy');
    expect(f.events).toContain('call:batch_delete_notes');
    expect(f.events).toContain('reloadVault');
    expect(f.restored).toEqual([['/v/a.md']]);
  });

  it('overlapping deletions add up in the pending count', async () => {
    let finish: (value: string[]) => void = () => undefined;
    const f = setUp((paths) => new Promise((resolve) => { finish = () => resolve(paths); }));
    const first = f.flow.deleteNotesFromDisk(['/v/a.md']);
    await Promise.resolve();
    await Promise.resolve();
    const releaseFirst = finish;
    const second = f.flow.deleteNotesFromDisk(['/v/b.md', '/v/c.md']);
    expect(f.flow.getState().pendingCount).toBe(3);
    await vi.waitFor(() => expect(f.events.filter((e) => e.startsWith('call:'))).toHaveLength(2));
    releaseFirst([]);
    finish([]);
    await Promise.all([first, second]);
    expect(f.flow.getState().pendingCount).toBe(0);
  });

  it.each([
    [true, 'Delete permanently? This cannot be undone. You can recover it from Git history.'],
    [false, 'This note will be permanently deleted. This cannot be undone.'],
  ])('the single delete promises recovery from git only when it holds (%s)', async (recoverable, message) => {
    const f = setUp((paths) => paths, { isRecoverable: async () => recoverable });
    await f.flow.handleDeleteNote('/v/a.md');
    expect(f.flow.getState().confirm).toMatchObject({ title: 'Delete permanently?', message, confirmLabel: 'Delete permanently', cancelLabel: 'Cancel' });
  });

  it('the bulk confirmation names the count and its action runs once', async () => {
    const f = setUp((paths) => paths);
    f.flow.handleBulkDeletePermanently(['/v/a.md', '/v/b.md']);
    expect(f.flow.getState().confirm).toMatchObject({ title: 'Delete 2 notes permanently?', message: 'These 2 notes will be permanently deleted. This cannot be undone.' });
    f.flow.confirmDelete();
    f.flow.confirmDelete();
    await vi.waitFor(() => expect(f.toasts.at(-1)).toBe('2 notes permanently deleted'));
    expect(f.events.filter((e) => e.startsWith('call:'))).toHaveLength(1);
    f.flow.handleBulkDeletePermanently(['/v/a.md']);
    expect(f.flow.getState().confirm?.title).toBe('Delete 1 note permanently?');
  });
});
