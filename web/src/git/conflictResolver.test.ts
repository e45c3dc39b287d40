import { describe, expect, it, vi } from 'vitest';
import { ConflictResolver, canOpenInEditor, hasConflictMarkers } from './conflictResolver';

function setup(answers: Record<string, unknown> = {}, notes: Record<string, string | Error> = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    if (cmd === 'get_note_content') {
      const text = notes[String(args.path)];
      if (text instanceof Error || text === undefined) throw text ?? new Error('missing');
      return text;
    }
    const value = answers[cmd];
    if (value instanceof Error) throw value;
    return value ?? null;
  });
  const order: string[] = [];
  const savePending = vi.fn(async () => {
    order.push('save');
  });
  const onCommitted = vi.fn();
  const onSideChosen = vi.fn();
  const resolver = new ConflictResolver({ invoke, vaultPath: () => '/v', savePending, onSideChosen, openFile: () => true, onCommitted });
  return { resolver, calls, savePending, onCommitted, onSideChosen, order, cmds: () => calls.map(([c]) => c) };
}

describe('conflict resolver', () => {
  it('resolves rows to a side, then concludes with the backend once all are set', async () => {
    const s = setup();
    s.resolver.initFiles(['a.md', 'b.md']);
    await s.resolver.resolveFile('a.md', 'ours');
    expect(await s.resolver.commitResolution()).toBe(false);
    await s.resolver.resolveFile('b.md', 'theirs');
    expect(s.onSideChosen).toHaveBeenCalledWith('b.md');
    expect(s.resolver.getState().fileStates.map((r) => r.resolution)).toEqual(['ours', 'theirs']);
    expect(await s.resolver.commitResolution()).toBe(true);
    expect(s.cmds()).toContain('git_commit_conflict_resolution');
    expect(s.onCommitted).toHaveBeenCalledOnce();
  });

  it('a failed resolve names the file and leaves the row unresolved', async () => {
    const s = setup({ git_resolve_conflict: new Error('locked') });
    s.resolver.initFiles(['a.md']);
    await s.resolver.resolveFile('a.md', 'ours');
    expect(s.resolver.getState()).toMatchObject({ error: 'Failed to resolve a.md: locked', fileStates: [{ resolution: null, resolving: false }] });
  });

  it.each([
    ['markers left', { '/v/a.md': '<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> x\n' }, 'Conflict markers remain in a.md', false],
    ['unreadable', {}, 'Conflict markers remain in a.md', false],
    ['fixed', { '/v/a.md': 'merged text\n' }, null, true],
  ])('a manual row in a merge: %s', async (_n, notes, error, committed) => {
    const s = setup({ get_conflict_mode: 'merge' }, notes);
    s.resolver.initFiles(['a.md']);
    await s.resolver.openInEditor('a.md');
    expect(await s.resolver.commitResolution()).toBe(committed);
    expect(s.resolver.getState().error).toBe(error);
    expect(s.savePending).toHaveBeenCalled();
    const commit = s.calls.find(([c]) => c === 'git_commit');
    expect(commit?.[1]).toEqual(committed ? { vaultPath: '/v', message: 'Resolve merge conflicts' } : undefined);
    expect(s.cmds()).not.toContain('git_commit_conflict_resolution');
  });

  it('a manual row in a rebase asks for a side', async () => {
    const s = setup({ get_conflict_mode: 'rebase' }, { '/v/a.md': 'fine' });
    s.resolver.initFiles(['a.md']);
    await s.resolver.openInEditor('a.md');
    expect(await s.resolver.commitResolution()).toBe(false);
    expect(s.resolver.getState().error).toMatch(/choose Keep mine or Keep theirs for a\.md/);
    expect(s.cmds()).not.toContain('git_commit');
  });

  it('a refused conclusion shows "Commit failed: …"', async () => {
    const s = setup({ git_commit_conflict_resolution: new Error('unmerged files remain') });
    s.resolver.initFiles(['a.md']);
    await s.resolver.resolveFile('a.md', 'theirs');
    await s.resolver.commitResolution();
    expect(s.resolver.getState()).toMatchObject({ error: 'Commit failed: unmerged files remain', committing: false });
  });

  it('a reopened resolver keeps the manual mark of a file opened earlier', () => {
    const s = setup();
    s.resolver.initFiles(['a.md', 'b.md']);
    void s.resolver.openInEditor('a.md');
    s.resolver.initFiles(['a.md', 'b.md']);
    expect(s.resolver.getState().fileStates.map((r) => r.resolution)).toEqual(['manual', null]);
  });
});

it.each([['notes/a.md', true], ['img/Photo.JPG', false], ['font.woff2', false], ['doc.pdf', false], ['data.json', true]])('open in editor for %s: %s', (file, offered) => {
  expect(canOpenInEditor(file)).toBe(offered);
});

it('finds markers only at the start of a line', () => {
  expect(hasConflictMarkers('a\n>>>>>>> theirs\n')).toBe(true);
  expect(hasConflictMarkers('quote: <<<<<<< not a marker')).toBe(false);
});
