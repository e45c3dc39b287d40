import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SyncEngine, conflictToastText, pullIntervalMs } from './syncEngine';

type Answers = Record<string, unknown | ((args: Record<string, unknown>) => unknown)>;

function setup(answers: Answers = {}, extra: { beforePull?: () => Promise<boolean> } = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const table: Answers = {
    git_pull: { status: 'up_to_date', message: 'Already up to date', updatedFiles: [], conflictFiles: [] },
    git_push: { status: 'ok', message: 'Pushed to remote' },
    git_remote_status: { branch: 'main', ahead: 0, behind: 0, hasRemote: true },
    get_last_commit_info: { shortHash: 'abc1234', commitUrl: null },
    get_conflict_files: [],
    ...answers,
  };
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    const a = table[cmd];
    const value = typeof a === 'function' ? (a as (x: Record<string, unknown>) => unknown)(args) : a;
    if (value instanceof Error) throw value;
    return value;
  });
  const toasts: string[] = [];
  const onVaultUpdated = vi.fn();
  const onConflict = vi.fn();
  const engine = new SyncEngine({ invoke, onVaultUpdated, onConflict, onToast: (t) => toasts.push(t), now: () => Date.now(), beforePull: extra.beforePull });
  const pulls = () => calls.filter(([c]) => c === 'git_pull').length;
  return { engine, calls, toasts, onVaultUpdated, onConflict, pulls, invoke };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-02T12:00:00Z'));
});
afterEach(() => vi.useRealTimers());

describe('pull results', () => {
  it.each([
    ['updated', { status: 'updated', message: '3 file(s) updated', updatedFiles: ['a.md', 'b.md', 'c.md'], conflictFiles: [] }, 'idle', 'Pulled 3 update(s) from remote'],
    ['up to date', { status: 'up_to_date', message: '', updatedFiles: [], conflictFiles: [] }, 'idle', null],
    ['no remote', { status: 'no_remote', message: '', updatedFiles: [], conflictFiles: [] }, 'idle', null],
    ['conflict', { status: 'conflict', message: '', updatedFiles: [], conflictFiles: ['notes/a.md'] }, 'conflict', null],
    ['error without conflicts', { status: 'error', message: 'boom', updatedFiles: [], conflictFiles: [] }, 'error', null],
  ])('automatic pull: %s', async (_name, result, status, toast) => {
    const s = setup({ git_pull: result });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    expect(s.engine.getState().syncStatus).toBe(status);
    expect(s.toasts).toEqual(toast ? [toast] : []);
    expect(s.engine.getState().lastSyncTime).toBe(Date.now());
    if (status === 'idle' && result.status === 'updated') expect(s.onVaultUpdated).toHaveBeenCalledWith(['a.md', 'b.md', 'c.md']);
    if (status === 'conflict') expect(s.onConflict).toHaveBeenCalledWith(['notes/a.md']);
  });

  it('an automatic pull failing with conflicts already present ends in "conflict"', async () => {
    let started = false;
    const s = setup({ git_pull: { status: 'error', message: 'x', updatedFiles: [], conflictFiles: [] }, get_conflict_files: () => (started ? ['a.md'] : []) });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    started = true;
    await s.engine.performPull();
    expect(s.engine.getState().syncStatus).toBe('conflict');
  });

  it('a thrown call sets "error" and the sync time', async () => {
    const s = setup({ git_pull: new Error('unreachable') });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    expect(s.engine.getState()).toMatchObject({ syncStatus: 'error', lastSyncTime: Date.now() });
  });

  it('a failed write of pending text stops the pull', async () => {
    const s = setup({}, { beforePull: async () => false });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    expect(s.pulls()).toBe(0);
    expect(s.engine.getState().syncStatus).toBe('idle');
  });
});

describe('pull and push', () => {
  it.each([
    ['ok', { status: 'ok', message: '' }, 'idle', 'Pulled and pushed successfully'],
    ['rejected again', { status: 'rejected', message: '' }, 'pull_required', 'Push still rejected after pull — try again'],
    ['auth', { status: 'auth_error', message: 'Push failed: authentication error. Check your credentials.' }, 'error', 'Push failed: authentication error. Check your credentials.'],
  ])('push %s', async (_n, push, status, toast) => {
    const s = setup({ git_push: push, get_conflict_files: [] });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    s.engine.handlePushRejected();
    s.engine.pausePull();
    await s.engine.pullAndPush();
    expect(s.engine.getState().syncStatus).toBe(status);
    expect(s.toasts.at(-1)).toBe(toast);
  });

  it('a pull error stops before the push with "Pull failed: …"', async () => {
    const s = setup({ git_pull: { status: 'error', message: 'fatal: nope', updatedFiles: [], conflictFiles: [] } });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    await s.engine.pullAndPush();
    expect(s.toasts).toEqual(['Pull failed: fatal: nope']);
    expect(s.calls.some(([c]) => c === 'git_push')).toBe(false);
  });
});

describe('scheduling', () => {
  it.each([[null, 300_000], [0, 300_000], [10, 600_000]])('interval %s → %s ms', async (minutes, period) => {
    expect(pullIntervalMs(minutes)).toBe(period);
    const s = setup();
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: minutes });
    await settle();
    expect(s.pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(period - 1);
    expect(s.pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.pulls()).toBe(2);
    s.engine.dispose();
  });

  it.each([[10_000, 1], [31_000, 2]])('two focus events %s ms apart start %s pull(s)', async (gap, count) => {
    const s = setup();
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 60 });
    await settle();
    const before = s.pulls();
    s.engine.handleFocus();
    await settle();
    await vi.advanceTimersByTimeAsync(gap);
    s.engine.handleFocus();
    await settle();
    expect(s.pulls() - before).toBe(count);
    s.engine.dispose();
  });

  it('conflicts found at start-up block the first pull', async () => {
    const s = setup({ get_conflict_files: ['a.md'] });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    expect(s.pulls()).toBe(0);
    expect(s.engine.getState()).toMatchObject({ syncStatus: 'conflict', conflictFiles: ['a.md'] });
    expect(s.onConflict).toHaveBeenCalledWith(['a.md']);
    s.engine.dispose();
  });

  it('the pause stops automatic pulls and triggerSync, not pull-and-push', async () => {
    const s = setup();
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    s.engine.pausePull();
    s.engine.triggerSync();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(s.pulls()).toBe(1);
    await s.engine.pullAndPush();
    expect(s.pulls()).toBe(2);
    s.engine.resumePull();
    s.engine.triggerSync();
    await settle();
    expect(s.pulls()).toBe(3);
    s.engine.dispose();
  });

  it('a second trigger during a run is dropped, not queued', async () => {
    let release: (v: unknown) => void = () => undefined;
    const s = setup({ git_pull: () => new Promise((r) => (release = r)) });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    s.engine.triggerSync();
    release({ status: 'up_to_date', updatedFiles: [], conflictFiles: [] });
    await settle();
    expect(s.pulls()).toBe(1);
    s.engine.dispose();
  });

  it('a vault change clears the conflict state', async () => {
    const s = setup({ get_conflict_files: (args: Record<string, unknown>) => (args.vaultPath === '/v' ? ['a.md'] : []) });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    expect(s.engine.getState().syncStatus).toBe('conflict');
    s.engine.configure({ enabled: false, vaultPath: '/w', intervalMinutes: 5 });
    expect(s.engine.getState()).toMatchObject({ syncStatus: 'idle', conflictFiles: [] });
  });

  it('a pull answer for a vault no longer open is dropped', async () => {
    let release: (v: unknown) => void = () => undefined;
    const s = setup({ git_pull: () => new Promise((r) => (release = r)) });
    s.engine.configure({ enabled: true, vaultPath: '/v', intervalMinutes: 5 });
    await settle();
    s.engine.configure({ enabled: false, vaultPath: '/w', intervalMinutes: 5 });
    release({ status: 'conflict', updatedFiles: [], conflictFiles: ['a.md'] });
    await settle();
    expect(s.engine.getState().conflictFiles).toEqual([]);
    expect(s.onConflict).not.toHaveBeenCalled();
  });
});

it('names the conflicted files by their last segment', () => {
  expect(conflictToastText(['notes/a.md', 'b.md'])).toBe('Conflict in a.md, b.md — click to resolve');
});
