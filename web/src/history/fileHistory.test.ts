import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useFileHistory, type GitCommit } from './fileHistory';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const commit = (hash: string): GitCommit => ({ hash, shortHash: hash, message: hash, author: 'me', date: 1 });

it('loads only the note settled on for 200 ms, and shows nothing while disabled', async () => {
  const load = vi.fn(async (path: string) => [commit(path)]);
  const hook = renderHook(({ path, enabled }) => useFileHistory(path, load, enabled), { initialProps: { path: '/v/a.md', enabled: true } });
  await act(async () => vi.advanceTimersByTimeAsync(150));
  hook.rerender({ path: '/v/b.md', enabled: true });
  await act(async () => vi.advanceTimersByTimeAsync(200));
  expect(load.mock.calls.map(([p]) => p)).toEqual(['/v/b.md']);
  expect(hook.result.current.map((c) => c.hash)).toEqual(['/v/b.md']);
  hook.rerender({ path: '/v/b.md', enabled: false });
  expect(hook.result.current).toEqual([]);
});

it('drops a late answer for a note left meanwhile', async () => {
  let release: (list: GitCommit[]) => void = () => undefined;
  const load = vi.fn(() => new Promise<GitCommit[]>((r) => (release = r)));
  const hook = renderHook(({ path }) => useFileHistory(path, load, true), { initialProps: { path: '/v/a.md' } });
  await act(async () => vi.advanceTimersByTimeAsync(200));
  hook.rerender({ path: '/v/c.md' });
  await act(async () => release([commit('late')]));
  expect(hook.result.current).toEqual([]);
});
