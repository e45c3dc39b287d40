import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { load } from 'js-yaml';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { NoteCreation, UNTITLED_GAP_MS, type NoteCreationDeps } from './noteCreation';
import { NOTE_TEMPLATES, newNoteText, typeNoteText, yamlScalar } from './noteText';

describe('note texts', () => {
  it('are byte-exact', () => {
    expect(newNoteText({ type: 'Note', template: null, emptyHeading: true })).toBe('---\ntype: Note\n---\n\n# \n\n');
    expect(newNoteText({ type: 'Project', template: NOTE_TEMPLATES.Project, emptyHeading: true }))
      .toBe('---\ntype: Project\n---\n\n# \n\n## Objective\n\n\n\n## Key Results\n\n\n\n## Notes\n\n');
    expect(newNoteText({ type: 'Project', template: '  # Own heading\n', emptyHeading: true })).toBe('---\ntype: Project\n---\n\n  # Own heading\n');
    expect(newNoteText({ title: 'Meeting notes', type: 'Note', template: null, emptyHeading: false })).toBe('---\ntitle: Meeting notes\ntype: Note\n---\n');
    expect(newNoteText({ title: 'X', type: 'Person', template: NOTE_TEMPLATES.Person, emptyHeading: false })).toBe('---\ntitle: X\ntype: Person\n---\n\n## Role\n\n\n\n## Contact\n\n\n\n## Notes\n\n');
    expect(typeNoteText('Recipe')).toBe('---\ntype: Type\n---\n\n# Recipe\n');
    expect(NOTE_TEMPLATES.Mission.split('\n')).toHaveLength(15);
    expect(NOTE_TEMPLATES.Mission.endsWith('*Computed automatically at certification.*\n')).toBe(true);
  });

  it.each(['Meeting: notes', '#1', '[draft]', '{x}', '- x', '2024', '3.5', 'true', 'No', 'ON', '~', ' padded ', 'say "hi"', 'back\\slash', '@home', '`code`', "'quoted'", '> quote', 'plain title', 'Ünïcode', 'a#b'])(
    'title %j reads back unchanged',
    (title) => {
      const text = newNoteText({ title, type: 'Meeting: notes', template: null, emptyHeading: false });
      const front = load(text.split('---\n')[1]) as Record<string, unknown>;
      expect(front).toEqual({ title, type: 'Meeting: notes' });
    },
  );

  it('keeps plain texts plain', () => {
    expect(yamlScalar('Project')).toBe('Project');
    expect(yamlScalar('a#b')).toBe('"a#b"');
    expect(yamlScalar('Website Redesign')).toBe('Website Redesign');
  });
});

function harness(entries: VaultEntry[] = [], overrides: Partial<NoteCreationDeps> = {}) {
  const list = [...entries];
  const calls: string[] = [];
  const tabs: Array<[string, string]> = [];
  const events: Event[] = [];
  const eventTarget = new EventTarget();
  eventTarget.addEventListener('velto:focus-editor', (event) => void events.push(event));
  const deps: NoteCreationDeps = {
    entries: () => list,
    vaultPath: () => '/v',
    nativeHost: () => true,
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      calls.push(`${cmd} ${String(args.path)}`);
      if (cmd === 'get_note_content') throw new Error('missing');
      return null;
    }),
    toast: vi.fn(),
    addEntry: (e) => list.push(e),
    removeEntry: (path) => list.splice(list.findIndex((e) => e.path === path), 1),
    trackPendingSave: (path) => calls.push(`pending ${path}`),
    clearPendingSave: (path) => calls.push(`done ${path}`),
    markInternalWrite: (path, content) => calls.push(`own ${path} ${JSON.stringify(content)}`),
    openTabWithContent: (e, content) => void tabs.push([e.path, content]),
    putNoteContent: vi.fn(),
    nowSeconds: () => 1700000000,
    eventTarget,
    ...overrides,
  };
  return { creation: new NoteCreation(deps), deps, list, calls, tabs, events };
}

describe('NoteCreation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('three quick Ctrl+N give three stems, one after the other, 200 ms apart', async () => {
    const h = harness([normalizeVaultEntry({ path: '/v/untitled-note-1700000000.md' })]);
    const done = [h.creation.createNoteImmediate(), h.creation.createNoteImmediate(), h.creation.createNoteImmediate()];
    await vi.advanceTimersByTimeAsync(0);
    expect(h.tabs.map(([p]) => p)).toEqual(['/v/untitled-note-1700000000-2.md']);
    await vi.advanceTimersByTimeAsync(UNTITLED_GAP_MS - 1);
    expect(h.tabs).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.tabs).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(UNTITLED_GAP_MS);
    await Promise.all(done);
    expect(h.tabs.map(([p]) => p)).toEqual([
      '/v/untitled-note-1700000000-2.md', '/v/untitled-note-1700000000-3.md', '/v/untitled-note-1700000000-4.md',
    ]);
    expect(h.tabs[0][1]).toBe('---\ntype: Note\n---\n\n# \n\n');
    expect(h.list.find((e) => e.path.endsWith('-2.md'))?.title).toBe('Untitled Note 1700000000 2');
    expect((h.events[0] as CustomEvent).detail).toMatchObject({ selectTitle: true, path: '/v/untitled-note-1700000000-2.md' });
    // Marked as the app's own before the write: the watcher's word of the new file is no outside change.
    expect(h.calls.slice(0, 4)).toEqual([
      'pending /v/untitled-note-1700000000-2.md',
      `own /v/untitled-note-1700000000-2.md ${JSON.stringify('---\ntype: Note\n---\n\n# \n\n')}`,
      'create_note_content /v/untitled-note-1700000000-2.md',
      'done /v/untitled-note-1700000000-2.md',
    ]);
  });

  it('a Project uses its template; a type note template wins', async () => {
    const typeNote = normalizeVaultEntry({ path: '/v/type/project.md', isA: 'Type', title: 'Project', template: '# Brief\n' });
    const h = harness([typeNote]);
    await h.creation.createNoteImmediate('Project');
    expect(h.tabs[0]).toEqual(['/v/untitled-project-1700000000.md', '---\ntype: Project\n---\n\n# Brief']);
  });

  it('a failed write leaves no entry and no tab, and says so', async () => {
    const h = harness([], { invoke: async () => { throw 'File already exists: /v/meeting-notes.md'; } });
    expect(await h.creation.createNote('Meeting notes', 'Note')).toBe(false);
    expect(h.list).toEqual([]);
    expect(h.tabs).toEqual([]);
    expect(h.deps.toast).toHaveBeenCalledWith('Cannot create note "Meeting notes" because meeting-notes.md already exists');
    const other = harness([], { invoke: async () => { throw 'disk full'; } });
    expect(await other.creation.createNote('X', 'Note')).toBe(false);
    expect(other.deps.toast).toHaveBeenCalledWith('Failed to create note — disk write error');
  });

  it('titled notes land in the vault root; duplicates are refused', async () => {
    const h = harness();
    expect(await h.creation.createNote('Meeting notes', 'Note', 'quick_open')).toBe(true);
    expect(h.tabs[0]).toEqual(['/v/meeting-notes.md', '---\ntitle: Meeting notes\ntype: Note\n---\n']);
    expect(await h.creation.createNote('Meeting Notes', 'Note')).toBe(false);
    expect(h.deps.toast).toHaveBeenCalledWith('Cannot create note "Meeting Notes" because meeting-notes.md already exists');
  });

  it('types: "notes" is Note, an existing type is refused, a file on disk blocks', async () => {
    const project = normalizeVaultEntry({ path: '/v/project.md', isA: 'Type', title: 'Project' });
    const h = harness([project]);
    expect(await h.creation.createType('project')).toBe(false);
    expect(h.deps.toast).toHaveBeenCalledWith('Type "Project" already exists');
    expect(await h.creation.createType('notes')).toBe(true);
    expect(h.tabs.at(-1)).toEqual(['/v/note.md', '---\ntype: Type\n---\n\n# Note\n']);
    expect(await h.creation.createTypeSilently('Project')).toBe(project);

    const onDisk = harness([], { invoke: async (cmd: string) => (cmd === 'get_note_content' ? 'text' : null) });
    expect(await onDisk.creation.createType('Recipe')).toBe(false);
    expect(onDisk.deps.toast).toHaveBeenCalledWith('Cannot create type "Recipe" because recipe.md already exists');
    await expect(onDisk.creation.createTypeSilently('Recipe')).rejects.toThrow('already exists');
  });

  it.each([
    ['Ctrl+N', (c: NoteCreation) => c.createNoteImmediate(), ['note_created', { has_type: 0, creation_path: 'cmd_n' }]],
    ['a type section', (c: NoteCreation) => c.createNoteImmediate('Project'), ['note_created', { has_type: 1, creation_path: 'type_section' }]],
    ['the "+" button', (c: NoteCreation) => c.createNote('A', 'Person'), ['note_created', { has_type: 1, creation_path: 'plus_button' }]],
    ['quick open', (c: NoteCreation) => c.createNote('B', 'Note', 'quick_open'), ['note_created', { has_type: 0, creation_path: 'quick_open' }]],
    ['a relationship', (c: NoteCreation) => c.createNoteForRelationship('C'), null],
    ['a type', (c: NoteCreation) => c.createType('Recipe'), ['type_created']],
  ] as const)('records what %s created', async (_name, run, expected) => {
    const captureEvent = vi.fn();
    const h = harness([], { captureEvent });
    await run(h.creation);
    expect(captureEvent.mock.calls).toEqual(expected ? [expected] : []);
  });
});
