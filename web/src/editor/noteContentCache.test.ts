import { describe, expect, it, vi } from 'vitest';
import { CANCELED_MESSAGE, MAX_CACHE_ENTRIES, NoteContentCache } from './noteContentCache';
import { normalizeVaultEntries, normalizeVaultEntry, normalizeSavedViews } from './normalize';
import { pathsEqual } from './paths';

type Call = { cmd: string; args: Record<string, unknown> };

/** A backend whose reads settle when the test says so. */
function fakeBackend(files: Record<string, string>) {
  const calls: Call[] = [];
  const pending: Array<() => void> = [];
  const invoke = vi.fn(<T,>(cmd: string, args: Record<string, unknown>): Promise<T> => {
    calls.push({ cmd, args });
    const path = args.path as string;
    if (cmd === 'validate_note_content') return Promise.resolve((files[path] === args.content) as T);
    return new Promise<T>((resolve, reject) => {
      pending.push(() => (path in files ? resolve(files[path] as T) : reject('File does not exist: ' + path)));
    });
  });
  const flush = async () => {
    while (pending.length > 0) pending.shift()!();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { invoke, calls, flush, reads: () => calls.filter((c) => c.cmd === 'get_note_content').length };
}

const entry = (path: string, modifiedAt = 1, fileSize = 10) => ({ path, modifiedAt, fileSize });

describe('NoteContentCache', () => {
  it('reads a note opened twice in quick succession once', async () => {
    const backend = fakeBackend({ '/v/a.md': 'A' });
    const cache = new NoteContentCache(backend.invoke);
    const first = cache.loadNoteContent({ entry: entry('/v/a.md') });
    const second = cache.loadNoteContent({ entry: entry('/v/a.md') });
    await backend.flush();
    await expect(Promise.all([first, second])).resolves.toEqual(['A', 'A']);
    expect(backend.reads()).toBe(1);
  });

  it('serves a text whose file identity is unchanged without any backend call', async () => {
    const backend = fakeBackend({ '/v/a.md': 'A' });
    const cache = new NoteContentCache(backend.invoke);
    cache.putNoteContent('/v/a.md', 'cached', entry('/v/a.md', 5, 6));
    await expect(cache.loadNoteContent({ entry: entry('/v/a.md', 5, 6) })).resolves.toBe('cached');
    expect(backend.calls).toEqual([]);
  });

  it('asks once whether a text is still current when the identity changed, and rereads when it is not', async () => {
    const backend = fakeBackend({ '/v/a.md': 'same', '/v/b.md': 'new text' });
    const cache = new NoteContentCache(backend.invoke);
    cache.putNoteContent('/v/a.md', 'same', entry('/v/a.md', 1));
    await expect(cache.loadNoteContent({ entry: entry('/v/a.md', 2) })).resolves.toBe('same');
    expect(backend.calls.map((c) => c.cmd)).toEqual(['validate_note_content']);
    cache.putNoteContent('/v/b.md', 'old text', entry('/v/b.md', 1));
    const load = cache.loadNoteContent({ entry: entry('/v/b.md', 2) });
    await new Promise((r) => setTimeout(r, 0));
    await backend.flush();
    await expect(load).resolves.toBe('new text');
    expect(backend.reads()).toBe(1);
  });

  it('keeps a text over 1 MiB only as the open note\'s, one at a time, outside the byte budget', async () => {
    const big = 'x'.repeat(2 * 1024 * 1024);
    const other = 'y'.repeat(2 * 1024 * 1024);
    const backend = fakeBackend({ '/v/big.md': big, '/v/other.md': other });
    const cache = new NoteContentCache(backend.invoke);
    cache.putNoteContent('/v/small.md', 'small', entry('/v/small.md'));
    // Read ahead: not kept.
    cache.prefetchNoteContent(entry('/v/big.md'));
    await backend.flush();
    expect(cache.getCachedNoteContent('/v/big.md')).toBeNull();
    // Opened: kept, and going back to it needs no backend call.
    const load = cache.loadNoteContent({ entry: entry('/v/big.md') });
    await backend.flush();
    await expect(load).resolves.toBe(big);
    const calls = backend.calls.length;
    await expect(cache.loadNoteContent({ entry: entry('/v/big.md') })).resolves.toBe(big);
    expect(backend.calls.length).toBe(calls);
    // A read ahead on its way when the note is opened is kept as well.
    cache.prefetchNoteContent(entry('/v/other.md'));
    const opened = cache.loadNoteContent({ entry: entry('/v/other.md') });
    await backend.flush();
    await expect(opened).resolves.toBe(other);
    expect(cache.getCachedNoteContent('/v/other.md')?.content).toBe(other);
    // The last long one opened replaced the one before; the short texts stay.
    expect(cache.getCachedNoteContent('/v/big.md')).toBeNull();
    expect(cache.getCachedNoteContent('/v/small.md')?.content).toBe('small');
    // A long text saved is the open note's too.
    cache.putNoteContent('/v/big.md', big, entry('/v/big.md'));
    expect(cache.getCachedNoteContent('/v/big.md')?.content).toBe(big);
    expect(cache.getCachedNoteContent('/v/other.md')).toBeNull();
    expect(cache.size).toBe(2);
  });

  it('reads a note too long to keep ahead of time once per version of its file', async () => {
    // Multi-byte text just under the limit in UTF-16 units but over it in bytes, and plain text far over it.
    const files = { '/v/wide.md': 'é'.repeat(600 * 1024), '/v/long.md': 'x'.repeat(1024 * 1024 + 1) };
    const backend = fakeBackend(files);
    const cache = new NoteContentCache(backend.invoke);
    for (const path of Object.keys(files)) cache.prefetchNoteContent(entry(path));
    await backend.flush();
    expect([backend.reads(), cache.size]).toEqual([2, 0]);
    // The list reads ahead again after a change of the listing: nothing is read again.
    for (const path of Object.keys(files)) cache.prefetchNoteContent(entry(path));
    await backend.flush();
    expect(backend.reads()).toBe(2);
    // A new version of the file may fit.
    files['/v/long.md'] = 'short now';
    cache.prefetchNoteContent(entry('/v/long.md', 2, 9));
    await backend.flush();
    expect([backend.reads(), cache.getCachedNoteContent('/v/long.md')?.content]).toEqual([3, 'short now']);
    // Opening it reads it whatever the read-ahead knew.
    const open = cache.loadNoteContent({ entry: entry('/v/wide.md') });
    await backend.flush();
    await expect(open).resolves.toBe(files['/v/wide.md']);
    expect(backend.reads()).toBe(4);
  });

  it('evicts the least recently used entries beyond 24', () => {
    const cache = new NoteContentCache(fakeBackend({}).invoke);
    for (let i = 0; i < MAX_CACHE_ENTRIES + 2; i += 1) cache.putNoteContent(`/v/${i}.md`, `${i}`);
    expect(cache.size).toBe(MAX_CACHE_ENTRIES);
    expect(cache.getCachedNoteContent('/v/0.md')).toBeNull();
    expect(cache.getCachedNoteContent('/v/25.md')).toEqual({ path: '/v/25.md', content: '25' });
  });

  it('runs at most four prefetches at once and cancels queued ones on clear', async () => {
    const files = Object.fromEntries(Array.from({ length: 6 }, (_, i) => [`/v/${i}.md`, `${i}`]));
    const backend = fakeBackend(files);
    const cache = new NoteContentCache(backend.invoke);
    for (let i = 0; i < 6; i += 1) cache.prefetchNoteContent(`/v/${i}.md`);
    expect(backend.reads()).toBe(4);
    const queued = cache.entryFor('/v/5.md')!;
    cache.clear();
    await expect(queued.promise).rejects.toThrow(CANCELED_MESSAGE);
    await backend.flush();
    expect(backend.reads()).toBe(4);
  });

  it('tells listeners and the page when it gains a text', async () => {
    const backend = fakeBackend({ '/v/a.md': 'A' });
    const cache = new NoteContentCache(backend.invoke);
    const seen: string[] = [];
    window.addEventListener('velto:note-content-cache-resolved', (e) => seen.push((e as CustomEvent).detail.path), { once: true });
    cache.addListener(() => {
      throw new Error('listener bug');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    cache.prefetchNoteContent('/v/a.md');
    await backend.flush();
    expect(seen).toEqual(['/v/a.md']);
    expect(warn).toHaveBeenCalledWith('Note content cache listener failed:', expect.any(Error));
    warn.mockRestore();
  });
});

describe('normalisers and paths', () => {
  it('fills every default of an empty entry and drops an unknown file kind', () => {
    const e = normalizeVaultEntry({ fileKind: 'video' }, '/v/', 2);
    expect(e).toMatchObject({
      filename: 'untitled-3.md', path: '/v/untitled-3.md', title: 'untitled-3', isA: null, aliases: [], archived: false,
      visible: null, modifiedAt: null, fileSize: 0, wordCount: 0, snippet: '', relationships: {}, properties: {},
    });
    expect('fileKind' in e).toBe(false);
  });

  it('keeps only well-formed relationship and property values', () => {
    const e = normalizeVaultEntry({
      path: '/v/a.md', title: '  ', isA: ' Project ', aliases: ['x', 3],
      relationships: { has: ['[[b]]', 1], empty: [], Type: ['[[Project]]'] },
      properties: { n: 2, bad: Number.NaN, list: ['a'], ok: null, s: 'x' },
      fileKind: 'binary', keepMe: 'extra',
    });
    expect(e.title).toBe('a');
    expect(e.isA).toBe('Project');
    expect(e.aliases).toEqual(['x']);
    expect(e.relationships).toEqual({ has: ['[[b]]'], Type: ['[[Project]]'] });
    expect(e.properties).toEqual({ n: 2, list: ['a'], ok: null, s: 'x' });
    expect(e.fileKind).toBe('binary');
    expect(e.keepMe).toBe('extra');
  });

  it('drops list entries without a path and names unnamed views', () => {
    expect(normalizeVaultEntries([{ path: ' ' }, { path: '/v/a.md' }, null]).map((e) => e.path)).toEqual(['/v/a.md']);
    expect(normalizeSavedViews([{ definition: { filters: { any: [1] } } }, { filename: 'work.yml', definition: { order: 'x' } }])).toEqual([
      { filename: 'view-1.yml', definition: { name: 'View 1', icon: null, color: null, sort: null, filters: { any: [1] } } },
      { filename: 'work.yml', definition: { name: 'work', icon: null, color: null, sort: null, filters: { all: [] }, order: null } },
    ]);
  });

  it.each([
    ['/private/tmp/v/a.md', '/tmp/v/a.md', true],
    ['\\\\?\\C:\\v\\a.md', 'C:/v/a.md', true],
    ['/v/a/', '/v/a', true],
    ['', '', false],
    ['/v/a.md', '/v/b.md', false],
  ])('pathsEqual(%j, %j) = %j', (a, b, expected) => {
    expect(pathsEqual(a, b)).toBe(expected);
  });
});
