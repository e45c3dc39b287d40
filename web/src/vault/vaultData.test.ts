import { describe, expect, it, vi } from 'vitest';
import { VaultDataStore, noteStatusOf, reuseUnchanged } from './vaultData';
import type { ModifiedFile } from './types';
import { runSingleFlight } from './singleFlight';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** A backend whose answers the test releases one by one. */
function heldBackend() {
  const calls: Call[] = [];
  const invoke = vi.fn((cmd: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => calls.push({ cmd, args, resolve, reject })));
  const pending = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  const answer = async (cmd: string, value: unknown, index = 0) => {
    const call = pending(cmd)[index];
    if (!call) throw new Error(`no call of ${cmd}`);
    calls.splice(calls.indexOf(call), 1);
    call.resolve(value);
    await flush();
  };
  const fail = async (cmd: string, error: unknown) => {
    const call = pending(cmd)[0];
    if (!call) throw new Error(`no call of ${cmd}`);
    calls.splice(calls.indexOf(call), 1);
    call.reject(error);
    await flush();
  };
  return { invoke, calls, pending, answer, fail };
}

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

const entry = (path: string, extra: Record<string, unknown> = {}) => ({ path, title: path.slice(path.lastIndexOf('/') + 1), ...extra });

function makeStore(native = true) {
  const backend = heldBackend();
  const clearContentCache = vi.fn();
  const store = new VaultDataStore({ invoke: backend.invoke, nativeHost: () => native, clearContentCache });
  return { store, backend, clearContentCache };
}

describe('vaultData first load', () => {
  it('asks nothing for a blank vault path', async () => {
    const { store, backend } = makeStore();
    await store.openVault('   ');
    expect(backend.invoke).not.toHaveBeenCalled();
    const s = store.getState();
    expect(s.isLoading).toBe(false);
    expect([s.entries, s.folders, s.views, s.modifiedFiles]).toEqual([[], [], [], []]);
    expect(await store.reloadVault()).toEqual([]);
    expect(await store.reloadFolders()).toEqual([]);
  });

  it.each([[true, 'reload_vault'], [false, 'list_vault']])('native=%s lists entries with %s beside folders, views and changes', async (native, command) => {
    const { store, backend, clearContentCache } = makeStore(native);
    void store.openVault('/v');
    expect(clearContentCache).toHaveBeenCalled();
    expect(store.getState().isLoading).toBe(true);
    expect(backend.calls.map((c) => [c.cmd, c.args]).sort()).toEqual([
      [command, { path: '/v' }],
      ['get_modified_files', { vaultPath: '/v' }],
      ['list_vault_folders', { path: '/v' }],
      ['list_views', { vaultPath: '/v' }],
    ].sort());
    await backend.fail('list_vault_folders', 'boom');
    await backend.answer('list_views', [{ filename: 'a.yml', definition: { name: 'A' } }]);
    await backend.answer('check_vault_exists', true);
    await backend.answer(command, [entry('/v/a.md'), { path: '  ' }]);
    const s = store.getState();
    expect(s.isLoading).toBe(false);
    expect(s.entries.map((e) => e.path)).toEqual(['/v/a.md']);
    expect(s.folders).toEqual([]);
    expect(s.views.map((v) => v.definition.name)).toEqual(['A']);
  });

  it('settles whenOpened once the entries and the lists of the first load are in', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/v');
    let settled = false;
    void store.whenOpened().then(() => {
      settled = true;
    });
    await backend.answer('list_views', []);
    await backend.answer('list_vault_folders', []);
    expect(settled).toBe(false);
    await backend.fail('reload_vault', 'scan failed');
    await backend.answer('check_vault_exists', true);
    expect(settled).toBe(true);
  });

  it('never shows the old vault after a switch while its scan runs', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/old');
    void store.openVault('/new');
    await backend.answer('reload_vault', [entry('/old/a.md')], 0);
    await backend.answer('list_views', [{ filename: 'old.yml' }], 0);
    await backend.answer('list_vault_folders', [{ name: 'x', path: 'x' }], 0);
    expect(store.getState().entries).toEqual([]);
    expect(store.getState().views).toEqual([]);
    expect(store.getState().isLoading).toBe(true);
    await backend.answer('reload_vault', [entry('/new/b.md')]);
    expect(store.getState().vaultPath).toBe('/new');
    expect(store.getState().entries.map((e) => e.path)).toEqual(['/new/b.md']);
  });
});

describe('vaultData availability after a failed load', () => {
  async function loaded() {
    const ctx = makeStore();
    void ctx.store.openVault('/v');
    await ctx.backend.answer('reload_vault', [entry('/v/a.md')]);
    await ctx.backend.answer('list_vault_folders', []);
    await ctx.backend.answer('list_views', []);
    await ctx.backend.answer('get_modified_files', []);
    return ctx;
  }

  it.each([
    ['answers true', (b: ReturnType<typeof heldBackend>) => b.answer('check_vault_exists', true), 1],
    ['fails itself', (b: ReturnType<typeof heldBackend>) => b.fail('check_vault_exists', 'no answer'), 1],
    ['answers false', (b: ReturnType<typeof heldBackend>) => b.answer('check_vault_exists', false), 0],
  ])('a reload failure followed by a check that %s keeps %i entries', async (_label, check, kept) => {
    const { store, backend } = await loaded();
    const reload = store.reloadVault();
    await backend.fail('reload_vault', 'scan failed');
    expect(backend.pending('check_vault_exists')[0].args).toEqual({ path: '/v' });
    await check(backend);
    expect(await reload).toEqual([]);
    expect(store.getState().entries).toHaveLength(kept);
    expect(store.getState().isReloading).toBe(false);
    expect(store.getState().vaultPath).toBe('/v');
    // Only a definite "gone" says so, for the window to show its missing-vault screen.
    expect(store.getState().vaultGone).toBe(kept === 0);
    if (kept > 0) return;
    // The folder back: a good reload clears it.
    const again = store.reloadVault();
    await backend.answer('reload_vault', [entry('/v/a.md')]);
    await again;
    expect(store.getState().vaultGone).toBe(false);
  });
});

describe('vaultData reloads', () => {
  it('coalesces a burst into one more run whose result every later caller gets', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/v');
    await backend.answer('reload_vault', []);
    const first = store.reloadVault();
    expect(store.getState().isReloading).toBe(true);
    const later = [store.reloadVault(), store.reloadVault(), store.reloadVault()];
    expect(backend.pending('reload_vault')).toHaveLength(1);
    await backend.answer('reload_vault', [entry('/v/a.md')]);
    expect(backend.pending('reload_vault')).toHaveLength(1);
    await backend.answer('reload_vault', [entry('/v/a.md'), entry('/v/b.md')]);
    expect((await first).map((e) => e.path)).toEqual(['/v/a.md']);
    for (const p of later) expect((await p).map((e) => e.path)).toEqual(['/v/a.md', '/v/b.md']);
    expect(backend.pending('reload_vault')).toHaveLength(0);
    expect(store.getState().isReloading).toBe(false);
    expect(backend.pending('get_modified_files').length).toBeGreaterThan(0);
  });

  it('never lets an older answer replace a newer one', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/v');
    await backend.answer('reload_vault', [entry('/v/first.md')]);
    const older = store.reloadFolders();
    void store.reloadFolders();
    await backend.answer('list_vault_folders', [{ name: 'new', path: 'new' }], 2);
    await backend.answer('list_vault_folders', [{ name: 'old', path: 'old' }], 1);
    await backend.answer('list_vault_folders', [{ name: 'first', path: 'first' }], 0);
    await backend.answer('list_views', [{ filename: 'a.yml' }]);
    expect(store.getState().folders.map((f) => f.name)).toEqual(['new']);
    expect(store.getState().views).toHaveLength(1);
    expect((await older).map((f) => f.name)).toEqual(['old']);
  });

  it('keeps unchanged entries and the list itself when nothing changed', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/v');
    await backend.answer('reload_vault', [entry('/v/a.md'), entry('/v/b.md', { wordCount: 1 })]);
    const before = store.getState().entries;
    void store.reloadVault();
    await backend.answer('reload_vault', [entry('/v/a.md'), entry('/v/b.md', { wordCount: 1 })]);
    expect(store.getState().entries).toBe(before);
    void store.reloadVault();
    await backend.answer('reload_vault', [entry('/v/a.md'), entry('/v/b.md', { wordCount: 2 })]);
    const after = store.getState().entries;
    expect(after).not.toBe(before);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
  });

  it('stores the text of a changes failure, or a fixed text without one', async () => {
    const { store, backend } = makeStore();
    void store.openVault('/v');
    await backend.fail('get_modified_files', 'not a git repository');
    expect(store.getState().modifiedFilesError).toBe('not a git repository');
    const again = store.loadModifiedFiles();
    expect(store.getState().modifiedFilesError).toBeNull();
    await backend.fail('get_modified_files', { code: 1 });
    await again;
    expect(store.getState().modifiedFilesError).toBe('Failed to load changes');
  });
});

describe('vaultData entry mutations and status', () => {
  async function withEntries() {
    const ctx = makeStore();
    void ctx.store.openVault('/v');
    await ctx.backend.answer('reload_vault', [entry('/v/a.md'), entry('/v/b.md')]);
    return ctx;
  }

  it('adds first once, patches (also to a new path) and removes', async () => {
    const { store } = await withEntries();
    store.addEntry(entry('/v/n.md'));
    store.addEntry(entry('/v/a.md', { title: 'Dup' }));
    let s = store.getState();
    expect(s.entries.map((e) => e.path)).toEqual(['/v/n.md', '/v/a.md', '/v/b.md']);
    expect([...s.newPaths]).toEqual(['/v/n.md', '/v/a.md']);
    const b = s.entries[2];
    store.updateEntry('/v/a.md', { path: '/v/moved.md', title: 'Moved' });
    store.updateEntry('/v/none.md', { title: 'x' });
    s = store.getState();
    expect(s.entries[1]).toMatchObject({ path: '/v/moved.md', title: 'Moved' });
    expect(s.entries[2]).toBe(b);
    const unchanged = s.entries;
    store.removeEntries([]);
    store.replaceEntry('/v/b.md', { title: 'b.md' });
    expect(store.getState().entries).toBe(unchanged);
    store.removeEntries(['/v/n.md', '/v/b.md']);
    expect(store.getState().entries.map((e) => e.path)).toEqual(['/v/moved.md']);
  });

  it('resolves a note status in its order of precedence', () => {
    const file = (path: string, status: string): ModifiedFile => ({ path, relativePath: '', status, addedLines: 0, deletedLines: 0, binary: false });
    const state = {
      unsavedPaths: new Set(['/u']),
      pendingSavePaths: new Set(['/u', '/p']),
      newPaths: new Set(['/p', '/n']),
      modifiedFiles: [file('/n', 'modified'), file('/t', 'untracked'), file('/a', 'added'), file('/m', 'modified'), file('/d', 'deleted'), file('/r', 'renamed')],
    };
    expect(['/u', '/p', '/n', '/t', '/a', '/m', '/d', '/r', '/x'].map((p) => noteStatusOf(state, p)))
      .toEqual(['unsaved', 'pendingSave', 'new', 'new', 'new', 'modified', 'modified', 'clean', 'clean']);
  });

  it('keeps the window view while only the save-state sets change', async () => {
    const { store } = await withEntries();
    const view = store.getView();
    expect(view).not.toHaveProperty('unsavedPaths');
    expect(view).not.toHaveProperty('pendingSavePaths');
    store.trackUnsaved('/v/a.md');
    expect(store.getView()).toBe(view);
    expect(store.getNoteStatus('/v/a.md')).toBe('unsaved');
    store.trackPendingSave('/v/a.md');
    store.clearUnsaved('/v/a.md');
    expect(store.getView()).toBe(view);
    expect(store.getNoteStatus('/v/a.md')).toBe('pendingSave');
    // Anything else the window draws gives a new view.
    store.updateEntry('/v/b.md', { title: 'Bee' });
    const patched = store.getView();
    expect(patched).not.toBe(view);
    expect(patched.entries[1].title).toBe('Bee');
    store.trackNew('/v/b.md');
    expect(store.getView()).not.toBe(patched);
    expect(store.getNoteStatus('/v/b.md')).toBe('new');
  });

  it('empties the path sets and lists on a vault switch', async () => {
    const { store } = await withEntries();
    store.trackUnsaved('/v/a.md');
    store.trackPendingSave('/v/a.md');
    void store.openVault('/w');
    const s = store.getState();
    expect([s.entries.length, s.unsavedPaths.size, s.pendingSavePaths.size, s.newPaths.size]).toEqual([0, 0, 0, 0]);
  });
});

describe('reuseUnchanged', () => {
  it('reuses equal records by path and keeps order from the new list', () => {
    const a = { path: 'a', n: [1] };
    const b = { path: 'b', n: [2] };
    const next = reuseUnchanged([a, b], [{ path: 'b', n: [2] }, { path: 'a', n: [1] }]);
    expect(next[0]).toBe(b);
    expect(next[1]).toBe(a);
  });
});

describe('runSingleFlight', () => {
  it('runs again after a failed run', async () => {
    let n = 0;
    const run = runSingleFlight(async () => {
      n += 1;
      if (n === 1) throw new Error('first');
      return n;
    });
    const first = run();
    const second = run();
    await expect(first).rejects.toThrow('first');
    await expect(second).resolves.toBe(2);
    await expect(run()).resolves.toBe(3);
  });
});
