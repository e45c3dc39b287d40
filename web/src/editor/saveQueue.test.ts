import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SaveConflictError, SaveQueue, flushOnPageHide, type SaveQueueOptions } from './saveQueue';

/** A queue over an in-memory disk whose writes can be held open or made to fail. */
function fixture(extra: Partial<SaveQueueOptions> = {}) {
  const disk = new Map<string, string>();
  const writes: Array<{ at: number; path: string; text: string }> = [];
  const events: string[] = [];
  const outside = new Set<string>();
  let failWith: Error | null = null;
  let hold: Promise<void> | null = null;
  const queue = new SaveQueue({
    delayMs: 1_500,
    write: async (path, text) => {
      writes.push({ at: Date.now(), path, text });
      events.push(`write ${text}`);
      if (hold) await hold;
      if (failWith) throw failWith;
      disk.set(path, text);
    },
    validate: async (path, text) => disk.get(path) === text,
    ownWrites: {
      markInternalWrite: (_path, text) => events.push(`mark ${text}`),
      hasOutsideChange: (path) => outside.has(path),
      clearOutsideChange: (path) => outside.delete(path),
    },
    onStateChange: (path, state) => events.push(`${path} ${state}`),
    ...extra,
  });
  return {
    queue,
    disk,
    writes,
    events,
    outside,
    /** The editor opened `loaded`, the user typed `mine`, and the file now holds `onDisk` after someone else touched it. */
    editAfterOutsideChange: (loaded: string, mine: string, onDisk: string) => {
      disk.set('/v/a.md', onDisk);
      queue.setLoaded('/v/a.md', loaded);
      queue.change('/v/a.md', mine);
      outside.add('/v/a.md');
    },
    fail: (error: Error | null) => {
      failWith = error;
    },
    holdWrites: () => {
      let release = () => {};
      hold = new Promise<void>((resolve) => {
        release = resolve;
      });
      return () => {
        hold = null;
        release();
      };
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('SaveQueue', () => {
  it('writes once, the newest text, a full delay after the last edit', async () => {
    const f = fixture();
    f.queue.change('/v/a.md', 'a');
    await vi.advanceTimersByTimeAsync(1_499);
    f.queue.change('/v/a.md', 'ab');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(f.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.writes).toEqual([{ at: 2_999, path: '/v/a.md', text: 'ab' }]);
    expect(f.events).toEqual(['/v/a.md unsaved', '/v/a.md pendingSave', 'mark ab', 'write ab', 'mark ab', '/v/a.md clean']);
  });

  it('chains writes per path: newer text goes after the running write and the note is clean only then', async () => {
    const f = fixture();
    const release = f.holdWrites();
    f.queue.change('/v/a.md', 'one');
    const first = f.queue.write('/v/a.md');
    await vi.advanceTimersByTimeAsync(0);
    f.queue.change('/v/a.md', 'two');
    const second = f.queue.write('/v/a.md');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.writes.map((w) => w.text)).toEqual(['one']);
    release();
    expect(await first).toBe(false);
    expect(f.queue.stateOf('/v/a.md')).not.toBe('clean');
    expect(await second).toBe(true);
    expect(f.writes.map((w) => w.text)).toEqual(['one', 'two']);
    expect(f.disk.get('/v/a.md')).toBe('two');
    expect(f.queue.stateOf('/v/a.md')).toBe('clean');
  });

  it('retries a failed write after 2, 4 and 8 s, then waits for the next edit', async () => {
    const errors: unknown[] = [];
    const f = fixture({ onBackgroundError: (_path, error) => errors.push(error) });
    f.fail(new Error('disk full'));
    f.queue.change('/v/a.md', 'text');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(f.writes.map((w) => w.at)).toEqual([1_500, 3_500, 7_500, 15_500]);
    expect(errors).toHaveLength(4);
    expect(f.queue.pendingText('/v/a.md')).toBe('text');
    expect(f.queue.stateOf('/v/a.md')).toBe('unsaved');
    f.fail(null);
    f.queue.change('/v/a.md', 'text!');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.disk.get('/v/a.md')).toBe('text!');
    expect(f.queue.hasPending()).toBe(false);
  });

  it('never writes a note whose text failed to load', async () => {
    const f = fixture();
    f.queue.setLoadFailed('/v/broken.md');
    expect(f.queue.change('/v/broken.md', '')).toBe(false);
    await f.queue.flushAll();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.writes).toEqual([]);
  });

  it('flushAll writes everything at once and rejects while a failure keeps the text', async () => {
    const f = fixture();
    f.queue.change('/v/a.md', 'a');
    f.queue.change('/v/b.md', 'b');
    await f.queue.flushAll();
    expect([...f.disk]).toEqual([['/v/a.md', 'a'], ['/v/b.md', 'b']]);
    f.fail(new Error('read-only'));
    f.queue.change('/v/a.md', 'a2');
    await expect(f.queue.flushAll()).rejects.toThrow('read-only');
    expect(f.queue.pendingText('/v/a.md')).toBe('a2');
  });

  it('writes on pagehide without waiting for the debounce', async () => {
    const f = fixture();
    const detach = flushOnPageHide(f.queue);
    f.queue.change('/v/a.md', 'typed');
    window.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.writes).toEqual([{ at: 0, path: '/v/a.md', text: 'typed' }]);
    detach();
  });

  it('after an outside change writes only over the text the editor started from', async () => {
    const f = fixture();
    // The file was touched but still holds what the editor loaded: an ordinary save.
    f.editAfterOutsideChange('loaded', 'mine', 'loaded');
    expect(await f.queue.write('/v/a.md')).toBe(true);
    expect(f.outside.has('/v/a.md')).toBe(false);

    f.queue.change('/v/a.md', 'mine 2');
    f.disk.set('/v/a.md', 'theirs');
    f.outside.add('/v/a.md');
    await expect(f.queue.write('/v/a.md')).rejects.toBeInstanceOf(SaveConflictError);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(f.disk.get('/v/a.md')).toBe('theirs');
    expect(f.queue.conflicts()).toEqual(['/v/a.md']);
    f.queue.change('/v/a.md', 'mine 3');
    expect(f.queue.stateOf('/v/a.md')).toBe('conflict');
    await expect(f.queue.flushAll()).rejects.toBeInstanceOf(SaveConflictError);

    expect(await f.queue.keepMine('/v/a.md')).toBe(true);
    expect(f.disk.get('/v/a.md')).toBe('mine 3');
    expect(f.queue.conflicts()).toEqual([]);
  });

  it('in a window without a watcher checks the file before every write', async () => {
    const f = fixture({ verifyEveryWrite: true });
    f.disk.set('/v/a.md', 'loaded');
    f.queue.setLoaded('/v/a.md', 'loaded');
    f.queue.change('/v/a.md', 'mine');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.disk.get('/v/a.md')).toBe('mine');
    f.disk.set('/v/a.md', 'theirs');
    f.queue.change('/v/a.md', 'mine 2');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.disk.get('/v/a.md')).toBe('theirs');
    expect(f.queue.conflicts()).toEqual(['/v/a.md']);
  });

  it('reload after a conflict drops the text and takes the file as the new reference', async () => {
    const f = fixture();
    f.editAfterOutsideChange('loaded', 'mine', 'theirs');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.queue.conflicts()).toEqual(['/v/a.md']);
    f.queue.takeTheirs('/v/a.md', 'theirs');
    expect(f.queue.stateOf('/v/a.md')).toBe('clean');
    f.queue.change('/v/a.md', 'theirs, edited');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.disk.get('/v/a.md')).toBe('theirs, edited');
  });

  it('moves a waiting text with its note when the note is renamed', async () => {
    const f = fixture();
    f.queue.change('/v/untitled-1.md', '# Plan');
    f.queue.rename('/v/untitled-1.md', '/v/plan.md');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.writes.map((w) => w.path)).toEqual(['/v/plan.md']);
  });

  it('still writes a newer text queued behind a running write when the note is renamed meanwhile', async () => {
    const f = fixture({ resolveTarget: (path) => (path === '/v/untitled-1.md' ? '/v/plan.md' : path) });
    const release = f.holdWrites();
    f.queue.change('/v/untitled-1.md', 'one');
    await vi.advanceTimersByTimeAsync(1_500);
    f.queue.change('/v/untitled-1.md', 'two');
    await vi.advanceTimersByTimeAsync(1_500);
    f.queue.rename('/v/untitled-1.md', '/v/plan.md');
    release();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(f.disk.get('/v/plan.md')).toBe('two');
    expect(f.queue.stateOf('/v/plan.md')).toBe('clean');
  });
});
