import { describe, expect, it, vi } from 'vitest';
import { CommitFlow, checkpointMessage, suggestCommitMessage } from './commitFlow';

const f = (relativePath: string, status = 'modified') => ({ relativePath, status });

describe('messages', () => {
  it.each([
    [[], ''],
    [[f('a.md'), f('img.png')], 'Update a, img.png'],
    [[f('n/a.md', 'untracked'), f('b.md', 'untracked')], 'Add a, b'],
    [[f('a.md', 'deleted')], 'Delete a'],
    [[f('a.md', 'renamed')], 'Rename a'],
    [[f('a.md', 'deleted'), f('b.md')], 'Update a, b'],
    [[f('a.md'), f('b.md'), f('c.md'), f('d.md')], 'Update 4 notes'],
  ])('suggestCommitMessage %#', (files, text) => {
    expect(suggestCommitMessage(files)).toBe(text);
  });

  it.each([
    [[], ''],
    [[f('a.md')], 'Updated 1 note'],
    [[f('a.MD'), f('b.md')], 'Updated 2 notes'],
    [[f('a.md'), f('img.png')], 'Updated 2 files'],
    [[f('img.png')], 'Updated 1 file'],
  ])('checkpointMessage %#', (files, text) => {
    expect(checkpointMessage(files)).toBe(text);
  });
});

function setup(opts: { remote?: unknown; modified?: unknown[]; conflicts?: string[]; push?: unknown; commit?: () => Promise<unknown> } = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    if (cmd === 'get_conflict_files') return opts.conflicts ?? [];
    if (cmd === 'get_modified_files') return opts.modified ?? [];
    if (cmd === 'git_push') return opts.push ?? { status: 'ok', message: 'Pushed to remote' };
    if (cmd === 'git_commit') return opts.commit ? opts.commit() : 'done';
    return null;
  });
  const toasts: string[] = [];
  const onPushRejected = vi.fn();
  const onConflicts = vi.fn();
  const savePending = vi.fn(async () => undefined);
  const remote = opts.remote === undefined ? { branch: 'main', ahead: 0, behind: 0, hasRemote: true } : opts.remote;
  const flow = new CommitFlow({
    invoke, vaultPath: () => '/v', savePending, loadModifiedFiles: async () => undefined,
    modifiedFiles: () => (opts.modified ?? []) as Array<{ relativePath: string; status: string }>,
    resolveRemoteStatus: async () => remote as never, toast: (t) => toasts.push(t), onPushRejected, onConflicts,
  });
  return { flow, calls, toasts, onPushRejected, onConflicts, savePending, cmds: () => calls.map(([c]) => c) };
}

describe('checkpoint', () => {
  it.each([
    ['changed files, remote', { modified: [f('a.md')] }, ['git_commit', 'git_push'], 'Committed and pushed', true],
    ['changed files, no remote', { modified: [f('a.md')], remote: { branch: '', ahead: 0, behind: 0, hasRemote: false } }, ['git_commit'], 'Committed locally (no remote configured)', true],
    ['only unpushed work', { remote: { branch: 'main', ahead: 2, behind: 0, hasRemote: true } }, ['git_push'], 'Pushed committed changes', true],
    ['nothing, no remote', { remote: { branch: '', ahead: 0, behind: 0, hasRemote: false } }, [], 'Nothing to commit', false],
    ['nothing, remote', {}, [], 'Nothing to commit or push', false],
    ['push rejected', { modified: [f('a.md')], push: { status: 'rejected', message: '' } }, ['git_commit', 'git_push'], 'Committed, but push rejected — remote has new commits. Pull first.', true],
  ])('%s', async (_n, opts, writes, toast, answer) => {
    const s = setup(opts);
    expect(await s.flow.runAutomaticCheckpoint({ savePendingBeforeCommit: false })).toBe(answer);
    expect(s.cmds().filter((c) => c === 'git_commit' || c === 'git_push')).toEqual(writes);
    expect(s.toasts).toEqual([toast]);
    expect(s.onPushRejected).toHaveBeenCalledTimes(toast.includes('rejected') ? 1 : 0);
    const commit = s.calls.find(([c]) => c === 'git_commit');
    if (commit) expect(commit[1]).toEqual({ vaultPath: '/v', message: 'Updated 1 note' });
  });

  it('a commit failure toasts and answers false', async () => {
    const s = setup({ modified: [f('a.md')], commit: async () => {
      throw new Error('nothing staged');
    } });
    expect(await s.flow.runAutomaticCheckpoint({ savePendingBeforeCommit: true })).toBe(false);
    expect(s.savePending).toHaveBeenCalled();
    expect(s.toasts).toEqual(['Commit failed: nothing staged']);
  });
});

describe('conflicts block both commit paths', () => {
  it('the checkpoint ends as fired without committing', async () => {
    const s = setup({ modified: [f('a.md')], conflicts: ['a.md'] });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await s.flow.runAutomaticCheckpoint({ savePendingBeforeCommit: false })).toBe(true);
    expect(s.cmds()).not.toContain('git_commit');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('the dialog opens the resolver instead', async () => {
    const s = setup({ modified: [f('a.md')], conflicts: ['a.md'] });
    await s.flow.openCommitDialog();
    expect(s.flow.getState().showCommitDialog).toBe(false);
    expect(s.onConflicts).toHaveBeenCalledWith(['a.md']);
    await s.flow.handleCommitPush('Fix');
    expect(s.cmds()).not.toContain('git_commit');
  });
});

describe('dialog', () => {
  it('opens in the mode the remote gives, with the suggestion and count', async () => {
    const s = setup({ modified: [f('a.md'), f('b.md')], remote: { branch: '', ahead: 0, behind: 0, hasRemote: false } });
    await s.flow.openCommitDialog();
    expect(s.flow.getState()).toMatchObject({ showCommitDialog: true, commitMode: 'local', suggestedMessage: 'Update a, b', fileCount: 2 });
    await s.flow.handleCommitPush('  Notes  ');
    expect(s.calls.find(([c]) => c === 'git_commit')?.[1]).toEqual({ vaultPath: '/v', message: 'Notes' });
    expect(s.cmds()).not.toContain('git_push');
    expect(s.toasts).toEqual(['Committed locally (no remote configured)']);
  });

  it('a second commit while one runs keeps the dialog open with its reason', async () => {
    let release: () => void = () => undefined;
    const s = setup({ modified: [f('a.md')], commit: () => new Promise<void>((r) => (release = r)) });
    const first = s.flow.handleCommitPush('One');
    await vi.waitFor(() => expect(s.cmds()).toContain('git_commit'));
    await s.flow.openCommitDialog();
    await s.flow.handleCommitPush('Two');
    expect(s.flow.getState()).toMatchObject({ showCommitDialog: true, dialogError: 'A commit is already running' });
    expect(await s.flow.runAutomaticCheckpoint({ savePendingBeforeCommit: false })).toBe(false);
    release();
    await first;
    expect(s.calls.filter(([c]) => c === 'git_commit')).toHaveLength(1);
  });
});
