import { describe, expect, it, beforeEach, vi } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { allNotesCounts, changesEntries, entriesForSelection, folderCounts, inboxEntries, missionCounts, previewKindOf, sectionCounts } from './listModel';
import { buildRelationshipGroups } from './relationships';
import { applicableSort, compareEntries, customPropertyOptions, effectiveListSort, parseSortPreference, sortEntries } from './sorting';
import { SORT_PREFERENCES_KEY, changeListSort, moveListSortIntoTypeNote, readSortPreferences, resetSortMoves } from './sortPreferences';
import type { SavedView } from '../vault/types';
import type { SidebarSelection } from './types';

function entry(path: string, fields: Partial<VaultEntry> = {}): VaultEntry {
  return normalizeVaultEntry({ path, ...fields });
}
const paths = (list: readonly VaultEntry[]) => list.map((e) => e.path);

describe('entriesForSelection', () => {
  const V = '/home/u/notes';
  const entries = [
    entry(`${V}/root.md`),
    entry(`${V}/notes/a.md`),
    entry(`${V}/notes/deep/b.md`),
    entry(`${V}/archive/notes/c.md`),
    entry(`${V}/notes/old.md`, { archived: true }),
    entry(`${V}/attachments/doc.pdf`, { fileKind: 'binary' }),
    entry(`${V}/misc/paper.pdf`, { fileKind: 'binary' }),
    entry(`${V}/misc/song.mp3`, { fileKind: 'binary' }),
    entry(`${V}/misc/photo.PNG`, { fileKind: 'binary' }),
    entry(`${V}/misc/attachments/inner.md`),
  ];
  const cases: Array<[string, SidebarSelection, Record<string, unknown>, string[]]> = [
    ['vault root only lists top-level files', { kind: 'folder', path: '', rootPath: V }, {}, ['root.md']],
    ['a folder lists its sub-folders, not a same-named folder elsewhere', { kind: 'folder', path: 'notes' }, {}, ['notes/a.md', 'notes/deep/b.md']],
    ['archived pill of a folder', { kind: 'folder', path: 'notes' }, { subFilter: 'archived' }, ['notes/old.md']],
    ['all notes hides attachments and files by default', { kind: 'filter', filter: 'all' }, {}, ['root.md', 'notes/a.md', 'notes/deep/b.md', 'archive/notes/c.md']],
    ['all notes with pdfs shows the pdf outside attachments only', { kind: 'filter', filter: 'all' }, { fileVisibility: { pdfs: true, images: false, unsupported: false } }, ['root.md', 'notes/a.md', 'notes/deep/b.md', 'archive/notes/c.md', 'misc/paper.pdf']],
    ['an mp3 counts as another file', { kind: 'filter', filter: 'all' }, { fileVisibility: { pdfs: false, images: false, unsupported: true } }, ['root.md', 'notes/a.md', 'notes/deep/b.md', 'archive/notes/c.md', 'misc/song.mp3']],
    ['images flag, any case of extension', { kind: 'filter', filter: 'all' }, { fileVisibility: { pdfs: false, images: true, unsupported: false } }, ['root.md', 'notes/a.md', 'notes/deep/b.md', 'archive/notes/c.md', 'misc/photo.PNG']],
    ['archived filter', { kind: 'filter', filter: 'archived' }, {}, ['notes/old.md']],
    ['pulse lists nothing', { kind: 'filter', filter: 'pulse' }, {}, []],
    ['a missing view lists nothing', { kind: 'view', filename: 'nope.yml' }, {}, []],
  ];
  it.each(cases)('%s', (_name, selection, options, expected) => {
    const listed = entriesForSelection(entries, selection, { vaultPath: V, ...options });
    expect(paths(listed).map((p) => p.slice(V.length + 1))).toEqual(expected);
  });

  it('a vault inside an "attachments" folder still lists its notes', () => {
    const vault = '/data/attachments/vault';
    const list = [entry(`${vault}/a.md`), entry(`${vault}/attachments/x.md`)];
    expect(paths(entriesForSelection(list, { kind: 'filter', filter: 'all' }, { vaultPath: vault }))).toEqual([`${vault}/a.md`]);
    expect(allNotesCounts(list, vault)).toEqual({ open: 1, archived: 0 });
  });

  it('counts follow the same vault-relative rules', () => {
    expect(folderCounts(entries, { kind: 'folder', path: 'notes' }, V)).toEqual({ open: 2, archived: 1 });
    expect(folderCounts(entries, { kind: 'folder', path: '', rootPath: V }, V)).toEqual({ open: 1, archived: 0 });
  });

  it('sections, favourites and missions', () => {
    const list = [
      entry('/v/p.md', { isA: 'Project', favorite: true }),
      entry('/v/q.md', { isA: 'Project', archived: true, favorite: true }),
      entry('/v/m1.md', { isA: 'Mission', properties: { mission_status: 'paid' } }),
      entry('/v/m2.md', { isA: 'Mission', properties: { mission_cycle_status: 'opened' } }),
      entry('/v/m3.md', { isA: 'Mission', archived: true }),
    ];
    expect(paths(entriesForSelection(list, { kind: 'sectionGroup', type: 'Project' }))).toEqual(['/v/p.md']);
    expect(paths(entriesForSelection(list, { kind: 'filter', filter: 'favorites' }))).toEqual(['/v/p.md']);
    expect(paths(entriesForSelection(list, { kind: 'missions', status: 'draft' }))).toEqual(['/v/m2.md']);
    expect(paths(entriesForSelection(list, { kind: 'missions', status: 'all' }))).toEqual(['/v/m1.md', '/v/m2.md']);
    expect(missionCounts(list)).toMatchObject({ all: 2, paid: 1, draft: 1, cycleActivity: 1 });
  });

  it('lists and counts kept from the last listing follow a patched entry in and out', () => {
    const V = '/kept';
    const list = [entry(`${V}/a.md`, { isA: 'Project' }), entry(`${V}/b.md`, { isA: 'Project' }), entry(`${V}/c.md`, { createdAt: 5 })];
    const view = { filename: 'p.yml', definition: { name: 'P', icon: null, color: null, sort: null, filters: { all: [{ field: 'type', op: 'equals', value: 'Project' }] } } } as SavedView;
    const all: SidebarSelection = { kind: 'filter', filter: 'all' };
    const lists = (l: VaultEntry[]) => ({
      all: paths(entriesForSelection(l, all, { vaultPath: V })),
      view: paths(entriesForSelection(l, { kind: 'view', filename: 'p.yml' }, { views: [view] })),
      inbox: paths(inboxEntries(l)),
      counts: [allNotesCounts(l, V), sectionCounts(l, 'Project'), folderCounts(l, { kind: 'folder', path: '', rootPath: V }, V)],
    });
    expect(lists(list)).toEqual({ all: [`${V}/a.md`, `${V}/b.md`, `${V}/c.md`], view: [`${V}/a.md`, `${V}/b.md`], inbox: [`${V}/c.md`, `${V}/a.md`, `${V}/b.md`],
      counts: [{ open: 3, archived: 0 }, { open: 2, archived: 0 }, { open: 3, archived: 0 }] });
    const archived = [list[0], { ...list[1], archived: true }, list[2]];
    expect(lists(archived)).toEqual({ all: [`${V}/a.md`, `${V}/c.md`], view: [`${V}/a.md`], inbox: [`${V}/c.md`, `${V}/a.md`],
      counts: [{ open: 2, archived: 1 }, { open: 1, archived: 1 }, { open: 2, archived: 1 }] });
    const retyped = [archived[0], archived[1], { ...archived[2], isA: 'Project', createdAt: 0, title: 'Typed' }];
    expect(lists(retyped)).toEqual({ all: [`${V}/a.md`, `${V}/c.md`], view: [`${V}/a.md`, `${V}/c.md`], inbox: [`${V}/a.md`, `${V}/c.md`],
      counts: [{ open: 2, archived: 1 }, { open: 2, archived: 1 }, { open: 2, archived: 1 }] });
    expect(entriesForSelection(retyped, all, { vaultPath: V })[1]).toBe(retyped[2]);
  });

  it('preview kinds by extension', () => {
    expect(['a.jpeg', 'b.pdf', 'c.opus', 'd.mov', '.png', 'e.', 'f.txt'].map((n) => previewKindOf(entry(`/v/${n}`, { fileKind: 'binary' }))))
      .toEqual(['image', 'pdf', 'audio', 'video', null, null, null]);
  });
});

describe('inbox and changes', () => {
  it('inbox: unorganised, non-type notes, newest first, within the period', () => {
    const now = 1_000_000;
    const list = [
      entry('/v/a.md', { createdAt: now - 10 }),
      entry('/v/b.md', { createdAt: now - 5 }),
      entry('/v/c.md', { createdAt: now - 8 * 86_400 }),
      entry('/v/t.md', { isA: 'Type' }),
      entry('/v/o.md', { organized: true }),
    ];
    expect(paths(inboxEntries(list, 'all', now))).toEqual(['/v/b.md', '/v/a.md', '/v/c.md']);
    expect(paths(inboxEntries(list, 'week', now))).toEqual(['/v/b.md', '/v/a.md']);
  });

  it('changes match by path or vault + relative path exactly, and deleted files get rows', () => {
    const V = '/v';
    const list = [entry('/v/notes/a.md'), entry('/v/archive/notes/a.md')];
    const rows = changesEntries(list, [
      { path: '/elsewhere/notes/a.md', relativePath: 'notes/a.md', status: 'modified', addedLines: 3, deletedLines: 1, binary: false },
      { path: '/v/old-draft-notes.md', relativePath: 'old-draft-notes.md', status: 'deleted', addedLines: 0, deletedLines: 9, binary: false },
    ], V);
    expect(rows.map((r) => [r.path, r.title, r.change.deletedPreview])).toEqual([
      ['/v/notes/a.md', 'a', false],
      ['/v/old-draft-notes.md', 'Old Draft Notes', true],
    ]);
    expect(rows[0].change.addedLines).toBe(3);
  });
});

describe('sorting', () => {
  const e = (path: string, fields: Partial<VaultEntry>) => entry(path, fields);
  it.each([
    ['status', 'asc', [e('p', { status: 'Paused' }), e('n', {}), e('d1', { status: 'Done', modifiedAt: 1 }), e('a', { status: 'Active' }), e('d2', { status: 'Done', modifiedAt: 9 })], ['a', 'p', 'd2', 'd1', 'n']],
    ['status', 'desc', [e('p', { status: 'Paused' }), e('d1', { status: 'Done', modifiedAt: 1 }), e('d2', { status: 'Done', modifiedAt: 9 })], ['d2', 'd1', 'p']],
    ['property:due', 'asc', [e('none', {}), e('dec', { properties: { due: '2024-12-01' } }), e('may', { properties: { due: '2024-05-01' } })], ['may', 'dec', 'none']],
    ['property:due', 'desc', [e('none', {}), e('may', { properties: { due: '2024-05-01' } }), e('dec', { properties: { due: '2024-12-01' } })], ['dec', 'may', 'none']],
    ['property:n', 'asc', [e('ten', { properties: { n: 10 } }), e('nine', { properties: { n: 9 } })], ['nine', 'ten']],
    ['property:b', 'asc', [e('t', { properties: { b: true } }), e('f', { properties: { b: false } })], ['f', 't']],
    ['modified', 'desc', [e('old', { createdAt: 5 }), e('new', { modifiedAt: 8 }), e('tie', { modifiedAt: 8 })], ['new', 'tie', 'old']],
    ['title', 'asc', [e('b', { title: 'beta' }), e('a', { title: 'Alpha' })], ['a', 'b']],
  ] as const)('%s %s', (option, direction, list, expected) => {
    const sorted = sortEntries(list, { option: option as never, direction });
    expect(paths(sorted)).toEqual(expected);
  });

  it.each([
    ['modified:desc', { option: 'modified', direction: 'desc' }],
    ['property:due_date:asc', { option: 'property:due_date', direction: 'asc' }],
    ['priority:desc', { option: 'property:priority', direction: 'desc' }],
    ['property::asc', null],
    ['title:up', null],
    ['title', null],
    [':asc', null],
  ])('parses %s', (text, expected) => {
    expect(parseSortPreference(text)).toEqual(expected);
  });

  it('sort sources in order: type note, view, view default, stored, default', () => {
    const typeNote = entry('/v/type/project.md', { isA: 'Type', title: 'Project', sort: 'title:asc' });
    const view = { filename: 'v.yml', definition: { name: 'V', icon: null, color: null, sort: 'created:asc', filters: { all: [] } } } as SavedView;
    const stored = { __list__: { option: 'status', direction: 'asc' } } as const;
    expect(effectiveListSort({ kind: 'sectionGroup', type: 'Project' }, typeNote, undefined, stored)).toEqual({ option: 'title', direction: 'asc' });
    expect(effectiveListSort({ kind: 'view', filename: 'v.yml' }, undefined, view, stored)).toEqual({ option: 'created', direction: 'asc' });
    expect(effectiveListSort({ kind: 'view', filename: 'v.yml' }, undefined, { ...view, definition: { ...view.definition, sort: 'bad' } }, stored)).toEqual({ option: 'modified', direction: 'desc' });
    expect(effectiveListSort({ kind: 'sectionGroup', type: 'Project' }, { ...typeNote, sort: null }, undefined, stored)).toEqual(stored.__list__);
    expect(effectiveListSort({ kind: 'filter', filter: 'all' }, undefined, undefined, {})).toEqual({ option: 'modified', direction: 'desc' });
  });

  it('property options keep the current key; an absent property sorts by modified', () => {
    const list = [entry('/a', { properties: { zeta: 1, Alpha: 2 } })];
    expect(customPropertyOptions(list, 'property:mid')).toEqual(['Alpha', 'mid', 'zeta']);
    expect(applicableSort({ option: 'property:mid', direction: 'asc' }, list)).toEqual({ option: 'modified', direction: 'desc' });
    expect(compareEntries({ option: 'property:zeta', direction: 'asc' })(list[0], entry('/b'))).toBe(-1);
  });
});

describe('changeListSort and the one-time move', () => {
  beforeEach(() => {
    localStorage.clear();
    resetSortMoves();
  });
  const typeNote = entry('/v/type/project.md', { isA: 'Type', title: 'Project' });
  const pref = { option: 'title', direction: 'asc' } as const;

  it('writes a section sort into its type note and drops the stored list sort', async () => {
    localStorage.setItem(SORT_PREFERENCES_KEY, JSON.stringify({ __list__: 'created' }));
    const writes: unknown[] = [];
    await changeListSort('__list__', pref, { selection: { kind: 'sectionGroup', type: 'Project' }, typeNote, view: undefined }, {
      updateFrontmatter: async (...args) => writes.push(args),
      updateView: async () => undefined,
    });
    expect(writes).toEqual([['/v/type/project.md', '_sort', 'title:asc']]);
    expect(localStorage.getItem(SORT_PREFERENCES_KEY)).toBeNull();
  });

  it('writes a view sort into the view, and other groups into storage', async () => {
    const views: unknown[] = [];
    const view = { filename: 'v.yml', definition: { name: 'V', icon: null, color: null, sort: null, filters: { all: [] } } } as SavedView;
    const writers = { updateFrontmatter: async () => undefined, updateView: async (...args: unknown[]) => views.push(args) };
    await changeListSort('__list__', pref, { selection: { kind: 'view', filename: 'v.yml' }, typeNote: undefined, view }, writers);
    expect(views).toEqual([['v.yml', { sort: 'title:asc' }]]);
    await changeListSort('Children', pref, { selection: { kind: 'filter', filter: 'all' }, typeNote: undefined, view: undefined }, writers);
    expect(readSortPreferences()).toEqual({ Children: pref });
  });

  it('moves a stored list sort into a type note once', async () => {
    localStorage.setItem(SORT_PREFERENCES_KEY, JSON.stringify({ __list__: { option: 'status', direction: 'desc' }, Children: 'title' }));
    const writes: unknown[] = [];
    const writers = { updateFrontmatter: async (...args: unknown[]) => writes.push(args) };
    expect(await moveListSortIntoTypeNote(typeNote, writers)).toBe(true);
    expect(await moveListSortIntoTypeNote(typeNote, writers)).toBe(false);
    expect(writes).toEqual([['/v/type/project.md', '_sort', 'status:desc']]);
    expect(readSortPreferences()).toEqual({ Children: { option: 'title', direction: 'asc' } });
  });

  it('a failed move keeps the stored sort, is logged rather than left unhandled, and may run again', async () => {
    resetSortMoves();
    localStorage.setItem(SORT_PREFERENCES_KEY, JSON.stringify({ __list__: { option: 'status', direction: 'desc' } }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = { updateFrontmatter: async () => Promise.reject(new Error('disk full')) };
    expect(await moveListSortIntoTypeNote(typeNote, failing)).toBe(false);
    expect(warn).toHaveBeenCalledWith('[sort] Failed to move the list sort into the type note:', expect.any(Error));
    expect(readSortPreferences()).toEqual({ __list__: { option: 'status', direction: 'desc' } });
    expect(await moveListSortIntoTypeNote(typeNote, { updateFrontmatter: async () => undefined })).toBe(true);
    warn.mockRestore();
  });
});

describe('buildRelationshipGroups', () => {
  const alpha = entry('/v/projects/alpha.md', { title: 'Alpha', relationships: { Owner: ['[[people/bob]]', '[[missing]]'] }, modifiedAt: 1 });
  const bob = entry('/v/people/bob.md', { title: 'Bob', modifiedAt: 2 });
  const bobTitle = entry('/v/other/bob-title.md', { title: 'bob', modifiedAt: 3 });
  const child = entry('/v/c.md', { title: 'Child', belongsTo: ['[[alpha]]'], modifiedAt: 5 });
  const event = entry('/v/e.md', { title: 'Kickoff', isA: 'Event', belongsTo: ['[[Alpha]]'], modifiedAt: 4 });
  const client = entry('/v/k.md', { title: 'Client', relationships: { 'Related to': ['[[alpha]]'], Sponsor_of: ['[[projects/alpha]]'] } });
  const linker = entry('/v/l.md', { title: 'Linker', outgoingLinks: ['projects/alpha'] });

  it('groups in order with their members', () => {
    const groups = buildRelationshipGroups(alpha, [alpha, bob, bobTitle, child, event, client, linker]);
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.title)])).toEqual([
      ['Owner', ['Bob']],
      ['Children', ['Child']],
      ['Events', ['Kickoff']],
      ['Referenced by', ['Client']],
      ['← Sponsor of', ['Client']],
      ['Backlinks', ['Linker']],
    ]);
  });

  it('a type note lists its instances', () => {
    const type = entry('/v/type/project.md', { title: 'Project', isA: 'Type' });
    const groups = buildRelationshipGroups(type, [type, entry('/v/p.md', { isA: 'Project', title: 'P' })]);
    expect(groups.map((g) => g.label)).toEqual(['Instances']);
  });
});
