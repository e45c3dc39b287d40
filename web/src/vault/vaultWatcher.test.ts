import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startVaultWatcher, useVaultWatcher, type VaultChangedPayload } from './vaultWatcher';
import { OwnWrites } from './ownWrites';

type Handler = (payload: VaultChangedPayload) => void;

// The hook's own calls: the desktop app's bridge, answering at once.
vi.mock('../shell/backend', () => ({
  isNativeHost: () => true,
  listen: async () => () => {},
  invokeCommand: async () => null,
}));

function harness(options: { vaultPath?: string; own?: (paths: string[]) => string[] } = {}) {
  let handler: Handler | null = null;
  const unlisten = vi.fn();
  let resolveListen!: (fn: () => void) => void;
  const listen = vi.fn((_event: string, h: Handler) => {
    handler = h;
    return new Promise<() => void>((resolve) => {
      resolveListen = resolve;
    });
  });
  const invoke = vi.fn(async () => null);
  const refresh = vi.fn(async (_paths: string[]) => {});
  const filter = vi.fn(async (paths: string[]) => (options.own ? options.own(paths) : paths));
  const onStarted = vi.fn();
  const stop = startVaultWatcher({
    vaultPath: options.vaultPath ?? '/tmp/v',
    refreshAfterVaultChange: refresh,
    filterExternalPaths: filter,
    onStarted,
    listen,
    invoke,
  });
  const subscribed = async () => {
    resolveListen(unlisten);
    await vi.advanceTimersByTimeAsync(0);
  };
  const send = (payload: VaultChangedPayload) => handler!(payload);
  return { stop, listen, invoke, refresh, filter, onStarted, unlisten, subscribed, send };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('vaultWatcher', () => {
  it('subscribes, then starts the watcher; stopping unsubscribes and stops it', async () => {
    const h = harness();
    expect(h.listen).toHaveBeenCalledWith('vault-changed', expect.any(Function));
    expect(h.invoke).not.toHaveBeenCalled();
    await h.subscribed();
    expect(h.invoke).toHaveBeenCalledWith('start_vault_watcher', { path: '/tmp/v' });
    // Changes made before the watcher ran sent no event: the session catches up once.
    expect(h.onStarted).toHaveBeenCalledTimes(1);
    h.stop();
    expect(h.unlisten).toHaveBeenCalled();
    expect(h.invoke).toHaveBeenLastCalledWith('stop_vault_watcher', {});
  });

  it('drops a subscription that completes after the stop, and starts nothing', async () => {
    const h = harness();
    h.stop();
    await h.subscribed();
    expect(h.unlisten).toHaveBeenCalled();
    expect(h.invoke).not.toHaveBeenCalledWith('start_vault_watcher', expect.anything());
    expect(h.onStarted).not.toHaveBeenCalled();
  });

  it('turns ten events within 300 ms into one refresh 350 ms after the last', async () => {
    const h = harness();
    await h.subscribed();
    for (let i = 0; i < 10; i += 1) {
      h.send({ vaultPath: '/tmp/v', paths: [`/tmp/v/n${i}.md`] });
      await vi.advanceTimersByTimeAsync(30);
    }
    await vi.advanceTimersByTimeAsync(349 - 30);
    expect(h.refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.refresh).toHaveBeenCalledTimes(1);
    expect(h.refresh.mock.calls[0][0]).toHaveLength(10);
  });

  it.each([
    ['a Windows-style /private/tmp path', '/tmp/v', '\\private\\tmp\\v\\a.md', ['/tmp/v/a.md']],
    ['a relative path', '/tmp/v', 'sub/a.md', ['/tmp/v/sub/a.md']],
    ['a trailing slash on the vault', '/tmp/v/', '/private/tmp/v/a.md', ['/tmp/v/a.md']],
    ['a path outside the vault', '/tmp/v', '/tmp/vault2/a.md', null],
    ['a sibling with the vault as prefix', '/tmp/v', '/tmp/v2/a.md', null],
  ])('resolves %s', async (_label, vault, path, expected) => {
    const h = harness({ vaultPath: vault });
    await h.subscribed();
    h.send({ vaultPath: '/private/tmp/v', paths: [path] });
    await vi.advanceTimersByTimeAsync(400);
    if (expected === null) expect(h.refresh).not.toHaveBeenCalled();
    else expect(h.refresh).toHaveBeenCalledWith(expected);
  });

  it('ignores events of another vault', async () => {
    const h = harness();
    await h.subscribed();
    h.send({ vaultPath: '/tmp/other', paths: ['/tmp/v/a.md'] });
    h.send({ paths: ['/tmp/v/a.md'] });
    await vi.advanceTimersByTimeAsync(400);
    expect(h.refresh).not.toHaveBeenCalled();
  });

  it('refreshes fully on an empty path list even when every path is the app’s own', async () => {
    const h = harness({ own: () => [] });
    await h.subscribed();
    h.send({ vaultPath: '/tmp/v', paths: ['/tmp/v/a.md'] });
    await vi.advanceTimersByTimeAsync(400);
    expect(h.refresh).not.toHaveBeenCalled();
    h.send({ vaultPath: '/tmp/v', paths: ['/tmp/v/a.md'] });
    h.send({ vaultPath: '/tmp/v', paths: [] });
    await vi.advanceTimersByTimeAsync(400);
    expect(h.filter).toHaveBeenCalledTimes(1);
    expect(h.refresh).toHaveBeenCalledExactlyOnceWith([]);
  });

  it('passes on only the paths the app did not write', async () => {
    const h = harness({ own: (paths) => paths.filter((p) => !p.endsWith('mine.md')) });
    await h.subscribed();
    h.send({ vaultPath: '/tmp/v', paths: ['/tmp/v/mine.md', '/tmp/v/theirs.md'] });
    await vi.advanceTimersByTimeAsync(350);
    expect(h.refresh).toHaveBeenCalledExactlyOnceWith(['/tmp/v/theirs.md']);
  });

  it('drops a pending refresh when stopped', async () => {
    const h = harness();
    await h.subscribed();
    h.send({ vaultPath: '/tmp/v', paths: ['/tmp/v/a.md'] });
    h.stop();
    await vi.advanceTimersByTimeAsync(400);
    expect(h.refresh).not.toHaveBeenCalled();
  });

  it('logs a failed start and keeps running', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const h = harness();
    h.invoke.mockRejectedValueOnce('no inotify');
    await h.subscribed();
    expect(warn).toHaveBeenCalledWith('[vault] Failed to start the vault watcher:', 'no inotify');
    expect(h.onStarted).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it.each([
    ['the saved text, 1 s after the save', 1_000, 'saved', false],
    ['the saved text, 5 s after the save', 5_000, 'saved', true],
    ['an outside text, 1 s after the save', 1_000, 'theirs', true],
  ])('with the own-write tracker: an event while the file holds %s refreshes: %s', async (_label, delay, onDisk, refreshes) => {
    const own = new OwnWrites({ invoke: async (_cmd: string, args: Record<string, unknown>) => args.content === onDisk });
    own.setVaultRoot('/tmp/v');
    own.markInternalWrite('/tmp/v/a.md', 'saved');
    let handler: Handler | null = null;
    const refresh = vi.fn(async (_paths: string[]) => {});
    startVaultWatcher({
      vaultPath: '/tmp/v',
      refreshAfterVaultChange: refresh,
      filterExternalPaths: (paths) => own.filterExternalPaths(paths),
      listen: async (_event, h) => {
        handler = h;
        return () => {};
      },
      invoke: async () => null,
    });
    await vi.advanceTimersByTimeAsync(delay - 350);
    handler!({ vaultPath: '/tmp/v', paths: ['a.md'] });
    await vi.advanceTimersByTimeAsync(350);
    expect(refresh).toHaveBeenCalledTimes(refreshes ? 1 : 0);
  });
});

describe('useVaultWatcher', () => {
  // At launch the watcher starts while the first listing is on its way: the catch-up
  // refresh (a second listing of the whole vault) waits for it instead of racing it.
  it.each([
    ['runs once the first load is over', false, 1],
    ['is dropped when the vault closes before that', true, 0],
  ])('the full refresh after the start %s', async (_label, unmountFirst, refreshes) => {
    let loaded!: () => void;
    const firstLoad = new Promise<void>((resolve) => {
      loaded = resolve;
    });
    const refresh = vi.fn(async (_paths: string[]) => {});
    const hook = renderHook(() => useVaultWatcher('/tmp/v', refresh, (paths) => paths, () => firstLoad));
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh).not.toHaveBeenCalled();
    if (unmountFirst) hook.unmount();
    loaded();
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh.mock.calls).toEqual(Array.from({ length: refreshes }, () => [[]]));
    hook.unmount();
  });
});
