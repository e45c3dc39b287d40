import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useDiffView, type CommitDiffRequest, type DiffViewOptions } from './diffView';

function deferred() {
  let resolve: (text: string) => void = () => undefined;
  const promise = new Promise<string>((r) => (resolve = r));
  return { promise, resolve };
}

function mount(initial: Partial<DiffViewOptions> = {}) {
  const pending: Record<string, ReturnType<typeof deferred>> = {};
  const handled: number[] = [];
  const load = (key: string) => {
    pending[key] = deferred();
    return pending[key].promise;
  };
  const base: DiffViewOptions = {
    activePath: '/v/a.md',
    onLoadDiff: (path) => load(`work:${path}`),
    onLoadDiffAtCommit: (path, hash) => load(`${hash}:${path}`),
    onPendingHandled: (id) => handled.push(id),
    ...initial,
  };
  const hook = renderHook((props: DiffViewOptions) => useDiffView(props), { initialProps: base });
  return { hook, pending, handled, rerender: (patch: Partial<DiffViewOptions>) => hook.rerender({ ...base, ...patch }) };
}

describe('diff view', () => {
  it('shows the working diff once loaded and goes back on a second toggle', async () => {
    const m = mount();
    act(() => m.hook.result.current.handleToggleDiff());
    expect(m.hook.result.current).toMatchObject({ diffMode: false, diffLoading: true });
    await act(async () => m.pending['work:/v/a.md'].resolve('+x'));
    expect(m.hook.result.current).toMatchObject({ diffMode: true, diffContent: '+x', diffLoading: false });
    act(() => m.hook.result.current.handleToggleDiff());
    expect(m.hook.result.current.diffMode).toBe(false);
  });

  it.each([
    ['switching notes', (m: ReturnType<typeof mount>) => m.rerender({ activePath: '/v/b.md' })],
    ['toggling off', (m: ReturnType<typeof mount>) => m.hook.result.current.handleToggleDiff()],
  ])('a diff still loading when %s is never shown', async (_n, interrupt) => {
    const m = mount();
    act(() => m.hook.result.current.handleToggleDiff());
    act(() => interrupt(m));
    await act(async () => m.pending['work:/v/a.md'].resolve('late'));
    expect(m.hook.result.current.diffContent).toBeNull();
    expect(m.hook.result.current.diffMode).toBe(false);
  });

  it('a commit request for the open note loads that commit once and reports its id', async () => {
    const request: CommitDiffRequest = { requestId: 7, path: '/v/b.md', commitHash: 'abc' };
    const m = mount({ pendingRequest: request });
    expect(m.pending['abc:/v/b.md']).toBeUndefined();
    m.rerender({ activePath: '/v/b.md', pendingRequest: request });
    m.rerender({ activePath: '/v/b.md', pendingRequest: { ...request } });
    await act(async () => m.pending['abc:/v/b.md'].resolve('@@ commit'));
    expect(m.hook.result.current).toMatchObject({ diffMode: true, diffContent: '@@ commit' });
    expect(m.handled).toEqual([7]);
  });
});
