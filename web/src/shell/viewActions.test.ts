import { describe, expect, it, vi } from 'vitest';
import type { SavedView } from '../vault/types';
import { ViewActions, nextViewOrder, viewFileName, type ViewActionsDeps } from './viewActions';

const view = (filename: string, fields: Partial<SavedView['definition']> = {}): SavedView => ({
  filename, definition: { name: filename, icon: null, color: null, sort: null, filters: { all: [] }, ...fields },
});

describe('view file names', () => {
  it.each([
    ['Con', [], 'con-view.yml'],
    ['lpt9', [], 'lpt9-view.yml'],
    ['Reading list', ['reading-list.yml'], 'reading-list-2.yml'],
    ['Reading list', ['Reading-List.yml', 'reading-list-2.yml'], 'reading-list-3.yml'],
    ['!!!', [], 'view.yml'],
    ['  Café  Crème ', [], 'café-crème.yml'],
    ['Ｆｕｌｌ width', [], 'full-width.yml'],
  ])('%j with %j gives %s', (name, taken, expected) => {
    expect(viewFileName(name, taken.map((f) => view(f)))).toBe(expected);
  });

  it('orders a new view after the largest order, else by count', () => {
    expect(nextViewOrder([view('a', { order: 4 }), view('b', { order: null })])).toBe(5);
    expect(nextViewOrder([view('a'), view('b')])).toBe(2);
  });
});

function harness(views: SavedView[], invoke: ViewActionsDeps['invoke'] = vi.fn(async () => null)) {
  const deps: ViewActionsDeps = {
    invoke,
    vaultPath: () => '/v',
    views: () => views,
    reloadViews: vi.fn(async () => undefined),
    reloadVault: vi.fn(async () => undefined),
    reloadFolders: vi.fn(async () => undefined),
    loadModifiedFiles: vi.fn(),
    toast: vi.fn(),
    translate: (key) => (key === 'savedViews.reordered' ? 'Views reordered' : key),
    select: vi.fn(),
    selectedViewFilename: () => 'a.yml',
    selectAllNotes: vi.fn(),
  };
  return { actions: new ViewActions(deps), deps };
}

describe('ViewActions', () => {
  it('an edit keeps the sort; a new view gets a name and an order', async () => {
    const h = harness([view('a.yml', { name: 'A', sort: 'title:asc', order: 0 })]);
    await h.actions.saveFromDialog({ name: 'A2', icon: null, color: null, sort: null, filters: { any: [] } }, 'a.yml');
    expect(h.deps.invoke).toHaveBeenLastCalledWith('save_view_cmd', { vaultPath: '/v', filename: 'a.yml', definition: expect.objectContaining({ name: 'A2', sort: 'title:asc', filters: { any: [] } }) });
    expect(h.deps.toast).toHaveBeenLastCalledWith('View "A2" updated');
    await h.actions.saveFromDialog({ name: 'Active projects', icon: null, color: null, sort: null, filters: { all: [] } }, null);
    expect(h.deps.invoke).toHaveBeenLastCalledWith('save_view_cmd', { vaultPath: '/v', filename: 'active-projects.yml', definition: expect.objectContaining({ order: 1 }) });
    expect(h.deps.select).toHaveBeenLastCalledWith('active-projects.yml');
  });

  it('a failed update, reorder or delete says so and shows the views as stored', async () => {
    const h = harness([view('a.yml'), view('b.yml')], vi.fn(async () => { throw 'Failed to write view file: denied'; }));
    expect(await h.actions.update('a.yml', { name: 'X' })).toBe(false);
    expect(h.deps.toast).toHaveBeenLastCalledWith('Could not save view: Failed to write view file: denied');
    expect(await h.actions.reorder(['b.yml', 'a.yml'])).toBe(false);
    expect(h.deps.toast).toHaveBeenLastCalledWith('Could not save view: Failed to write view file: denied');
    expect(await h.actions.remove('a.yml')).toBe(false);
    expect(h.deps.toast).toHaveBeenLastCalledWith('Failed to write view file: denied');
    expect(h.deps.toast).not.toHaveBeenCalledWith('View deleted');
    expect(h.deps.reloadViews).toHaveBeenCalledTimes(3);
  });

  it('reorder needs every view once; a delete of the selected view selects All Notes', async () => {
    const h = harness([view('a.yml'), view('b.yml')]);
    expect(await h.actions.reorder(['a.yml', 'a.yml'])).toBe(false);
    expect(await h.actions.reorder(['a.yml'])).toBe(false);
    expect(h.deps.invoke).not.toHaveBeenCalled();
    expect(await h.actions.move('b.yml', -1)).toBe(true);
    expect(vi.mocked(h.deps.invoke).mock.calls.map(([, args]) => [(args as Record<string, unknown>).filename, ((args as Record<string, unknown>).definition as { order: number }).order])).toEqual([['b.yml', 0], ['a.yml', 1]]);
    expect(h.deps.toast).toHaveBeenLastCalledWith('Views reordered');
    expect(await h.actions.move('b.yml', 1)).toBe(false);
    await h.actions.remove('a.yml');
    expect(h.deps.selectAllNotes).toHaveBeenCalled();
    expect(h.deps.toast).toHaveBeenLastCalledWith('View deleted');
  });
});
