import { describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import type { NoteTab } from '../editor/noteTabs';
import { OwnWrites } from './ownWrites';
import { moveOutcomeText, nextFavoriteIndex, NoteOperations, propertyPatch, renameOutcomeText, type NoteOperationsDeps } from './noteOperations';

const entry = (path: string, extra: Partial<VaultEntry> = {}) =>
  normalizeVaultEntry({ path, filename: path.slice(path.lastIndexOf('/') + 1), title: path.slice(path.lastIndexOf('/') + 1, -3), ...extra });

function setup(entries: VaultEntry[], invoke: (cmd: string, args: Record<string, unknown>) => unknown) {
  const state = { entries: [...entries], tabs: [] as NoteTab[], toasts: [] as string[], active: null as string | null };
  const deps: NoteOperationsDeps = {
    invoke: async (cmd, args) => invoke(cmd, args),
    nativeHost: () => true,
    vaultPath: () => '/v',
    entries: () => state.entries,
    tabs: () => state.tabs,
    activeTabPath: () => state.active,
    setTabs: (update) => {
      state.tabs = update(state.tabs);
    },
    switchTab: (path) => {
      state.active = path;
    },
    closeAllTabs: () => {
      state.tabs = [];
      state.active = null;
    },
    openNote: vi.fn(),
    putNoteContent: vi.fn(),
    updateEntry: (path, patch) => {
      state.entries = state.entries.map((e) => (e.path === path ? { ...e, ...patch } : e));
    },
    replaceEntry: vi.fn(),
    reloadVault: async () => state.entries,
    loadModifiedFiles: vi.fn(),
    toast: (text) => state.toasts.push(text),
    savePendingForPath: async () => true,
    trackRenamedPath: vi.fn(),
    browserText: async () => '',
    storeBrowserText: vi.fn(),
    defaultNoteWidth: () => 'normal',
    saveDefaultNoteWidth: async () => undefined,
  };
  return { ops: new NoteOperations(deps), state, deps };
}

describe('outcome texts', () => {
  it.each([
    [{ new_path: '/v/b.md' }, 'Renamed'],
    [{ new_path: '/v/b.md', updated_files: 1 }, 'Updated 1 note'],
    [{ new_path: '/v/b.md', updated_files: 3, failed_updates: 1 }, 'Updated 3 notes, but 1 linked note needs manual updates'],
    [{ new_path: '/v/b.md', failed_updates: 2 }, 'Renamed, but 2 linked notes need manual updates'],
  ])('rename %j', (result, text) => {
    expect(renameOutcomeText(result)).toBe(text);
  });

  it.each([
    [{ new_path: '/v/projects/a.md' }, 'projects', 'Moved to "projects"'],
    [{ new_path: '/v/a/b/n.md', updated_files: 2 }, 'a/b', 'Moved to "b" and updated 2 notes'],
    [{ new_path: '/v/p/n.md', updated_files: 1, failed_updates: 1 }, 'p', 'Moved to "p" and updated 1 note, but 1 linked note needs manual updates'],
  ])('move %j', (result, folder, text) => {
    expect(moveOutcomeText(result, folder)).toBe(text);
  });
});

describe('entry patches from a property change', () => {
  const base = entry('/v/a.md', { properties: { priority: 1 }, relationships: { mentors: ['[[B]]'] } });
  it.each([
    ['status', 'Active', { status: 'Active' }],
    ['Is A', 'Project', { isA: 'Project' }],
    ['_archived', true, { archived: true }],
    ['_width', ' WIDE ', { noteWidth: 'wide' }],
    ['owner', '[[Ann]]', { relationships: { mentors: ['[[B]]'], owner: ['[[Ann]]'] } }],
    ['priority', 3, { properties: { priority: 3 } }],
  ])('%s = %j', (key, value, patch) => {
    expect(propertyPatch(base, key, value as never)).toEqual(patch);
  });

  it('a deletion resets the field or drops the key', () => {
    expect(propertyPatch(base, 'status', undefined)).toEqual({ status: null });
    expect(propertyPatch(base, 'mentors', undefined)).toEqual({ relationships: {} });
    expect(propertyPatch(base, 'priority', undefined)).toEqual({ properties: {} });
  });
});

describe('note operations', () => {
  it('gives a new favourite the index above the highest', () => {
    expect(nextFavoriteIndex([
      entry('/v/a.md', { favorite: true, favoriteIndex: 0 }),
      entry('/v/b.md', { favorite: true, favoriteIndex: 3 }),
      entry('/v/c.md', { favorite: true, favoriteIndex: null }),
      entry('/v/d.md', { favoriteIndex: 9 }),
    ])).toBe(4);
  });

  it('counts only the notes whose archive went through, rolling the failed one back', async () => {
    const { ops, state } = setup([entry('/v/a.md'), entry('/v/b.md'), entry('/v/c.md')], (cmd, args) => {
      if (cmd === 'update_frontmatter' && args.path === '/v/b.md') throw new Error('Permission denied');
      return '---\n_archived: true\n---\n';
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await ops.handleBulkArchive(['/v/a.md', '/v/b.md', '/v/c.md']);
    expect(state.entries.map((e) => e.archived)).toEqual([true, false, true]);
    expect(state.toasts).toContain('Failed to archive note — rolled back');
    expect(state.toasts.at(-1)).toBe('2 notes archived');
  });

  it('says nothing of a count when no archive went through', async () => {
    const { ops, state } = setup([entry('/v/a.md')], () => {
      throw new Error('Permission denied');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await ops.handleBulkArchive(['/v/a.md']);
    expect(state.toasts.some((t) => t.endsWith('archived') && /^\d/.test(t))).toBe(false);
  });

  it('rolls a failed favourite back', async () => {
    const { ops, state } = setup([entry('/v/a.md')], () => {
      throw new Error('Permission denied');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await ops.handleToggleFavorite('/v/a.md');
    expect(state.entries[0]).toMatchObject({ favorite: false, favoriteIndex: null });
    expect(state.toasts).toEqual(['Failed to favorite — rolled back']);
  });

  it('a property set or removed by the backend never reads as an outside edit to the vault watcher', async () => {
    const files = new Map([['/v/a.md', '---\nstatus: Active\n---\n']]);
    const tracker = new OwnWrites({ invoke: async (_cmd: string, args: Record<string, unknown>) => files.get(String(args.path)) === args.content });
    tracker.setVaultRoot('/v');
    const verdicts: Array<Promise<string[]>> = [];
    const { ops, deps } = setup([entry('/v/a.md')], (cmd, args) => {
      const text = cmd === 'update_frontmatter' ? `---\n${args.key}: ${args.value}\n---\n` : '---\n---\n';
      files.set(String(args.path), text);
      // The watcher's change event is filtered before the command has answered.
      verdicts.push(tracker.filterExternalPaths([String(args.path)]));
      return text;
    });
    deps.trackBackendWrite = (path, write) => tracker.trackBackendWrite(path, write);
    await ops.handleUpdateFrontmatter('/v/a.md', 'status', 'Done');
    await ops.handleDeleteProperty('/v/a.md', 'status');
    expect(await Promise.all(verdicts)).toEqual([[], []]);
    expect(tracker.hasOutsideChange('/v/a.md')).toBe(false);
  });

  it('a property write gives the entry the written file\'s size and time, for the Info section', async () => {
    vi.useFakeTimers({ now: new Date('2026-03-01T10:00:00Z') });
    try {
      const { ops, state } = setup([entry('/v/a.md', { fileSize: 3, modifiedAt: 1 })], (cmd) =>
        cmd === 'update_frontmatter' ? '---\nstatus: Déjà vu\n---\n' : '---\n---\n');
      await ops.handleUpdateFrontmatter('/v/a.md', 'status', 'Déjà vu');
      const when = Date.parse('2026-03-01T10:00:00Z') / 1000;
      expect(state.entries[0]).toMatchObject({ status: 'Déjà vu', fileSize: 26, modifiedAt: when });  // bytes (24 characters)
      vi.setSystemTime(new Date('2026-03-01T10:00:05Z'));
      await ops.handleDeleteProperty('/v/a.md', 'status');
      expect(state.entries[0]).toMatchObject({ fileSize: 8, modifiedAt: when + 5 });
    } finally {
      vi.useRealTimers();
    }
  });

  it('closes a missing active note and says so', async () => {
    const { ops, state } = setup([entry('/v/gone.md', { title: 'Gone' })], () => {
      throw new Error('File does not exist: /v/gone.md');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    state.active = '/v/gone.md';
    await ops.handleUpdateFrontmatter('/v/gone.md', 'status', 'Active');
    expect(state.active).toBeNull();
    expect(state.toasts).toEqual(['"Gone" could not be opened because its file is missing or moved.']);
  });

  it('renames the file after a new title and follows it in the tab', async () => {
    const calls: string[] = [];
    const { ops, state, deps } = setup([entry('/v/old.md', { title: 'Old' })], (cmd) => {
      calls.push(cmd);
      if (cmd === 'rename_note') return { new_path: '/v/plan.md', updated_files: 1 };
      if (cmd === 'get_note_content') return '---\ntitle: Plan\n---\n';
      return '---\ntitle: Plan\n---\n';
    });
    state.tabs = [{ entry: state.entries[0], content: '' }];
    state.active = '/v/old.md';
    const renamed: string[] = [];
    deps.trackBackendRename = (oldPath, rename) => {
      renamed.push(oldPath);
      return rename();
    };
    await ops.handleUpdateFrontmatter('/v/old.md', 'Title', 'Plan');
    expect(renamed).toEqual(['/v/old.md']);  // the watcher takes the move for the app's own
    expect(calls.slice(0, 2)).toEqual(['update_frontmatter', 'rename_note']);
    expect(state.active).toBe('/v/plan.md');
    expect(state.tabs[0].entry).toMatchObject({ path: '/v/plan.md', filename: 'plan.md', title: 'Plan' });
    expect(deps.trackRenamedPath).toHaveBeenCalledWith('/v/old.md', '/v/plan.md');
    expect(state.toasts.at(-1)).toBe('Updated 1 note');
  });

  it('shows the backend text for a taken name and a move into the same folder says nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { ops, state } = setup([entry('/v/p/a.md')], (cmd) => {
      if (cmd === 'rename_note_filename') throw new Error('A note with that name already exists');
      if (cmd === 'move_note_to_folder') return { new_path: '/v/p/a.md' };
      return '';
    });
    await ops.handleRenameFilename('/v/p/a.md', 'b', '/v');
    await ops.handleMoveNoteToFolder('/v/p/a.md', '/p/', '/v');
    expect(state.toasts).toEqual(['A note with that name already exists']);
  });
});
