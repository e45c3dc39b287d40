import { describe, expect, it } from 'vitest';
import { OwnWrites } from './ownWrites';
import { resolveInVault } from './vaultPaths';

describe('resolveInVault', () => {
  it.each([
    ['/tmp/v', '/tmp/v/a.md', '/tmp/v/a.md'],
    ['/tmp/v', '\\private\\tmp\\v\\a.md', '/tmp/v/a.md'],
    ['/private/tmp/v/', '/tmp/v/notes/', '/tmp/v/notes'],
    ['/tmp/v', 'notes/a.md', '/tmp/v/notes/a.md'],
    ['/tmp/v', '/tmp/v', '/tmp/v'],
    ['/tmp/v', '/tmp/vault/a.md', null],
    ['/tmp/v', '/etc/passwd', null],
    ['C:\\Vault', 'C:\\Vault\\a.md', 'C:/Vault/a.md'],
    ['/', 'a.md', '/a.md'],
  ])('%s + %s → %s', (root, path, expected) => {
    expect(resolveInVault(root, path)).toBe(expected);
  });
});

/** A file system of one vault: what each file holds now. */
function fixture() {
  let clock = 0;
  const files = new Map<string, string>();
  const calls: string[] = [];
  const tracker = new OwnWrites({
    now: () => clock,
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push(cmd);
      if (cmd !== 'validate_note_content') throw new Error(`unexpected ${cmd}`);
      const text = files.get(String(args.path));
      if (text === undefined) throw new Error('File does not exist');
      return text === args.content;
    },
  });
  tracker.setVaultRoot('/tmp/v');
  return {
    tracker,
    files,
    calls,
    at: (ms: number) => {
      clock = ms;
    },
    /** The app writes text, marking before and after as the save path does. */
    save: (path: string, text: string) => {
      tracker.markInternalWrite(path, text);
      files.set(path, text);
      tracker.markInternalWrite(path, text);
    },
  };
}

describe('OwnWrites', () => {
  it('counts a change as own while the file holds the saved text and the mark is recent', async () => {
    const f = fixture();
    f.save('/tmp/v/a.md', 'mine');
    f.at(1_000);
    expect(await f.tracker.filterExternalPaths(['/tmp/v/a.md'])).toEqual([]);
    f.at(5_000);
    expect(await f.tracker.filterExternalPaths(['/tmp/v/a.md'])).toEqual(['/tmp/v/a.md']);
  });

  it('takes an outside edit one second after a save for what it is, and flags the note', async () => {
    const f = fixture();
    f.save('/tmp/v/a.md', 'mine');
    f.at(1_000);
    f.files.set('/tmp/v/a.md', 'theirs');
    expect(f.tracker.hasOutsideChange('/tmp/v/a.md')).toBe(false);
    expect(await f.tracker.filterExternalPaths(['\\private\\tmp\\v\\a.md', '/tmp/v/b.md'])).toEqual([
      '\\private\\tmp\\v\\a.md',
      '/tmp/v/b.md',
    ]);
    expect(f.tracker.hasOutsideChange('/tmp/v/a.md')).toBe(true);
    f.tracker.clearOutsideChange('a.md');
    expect(f.tracker.hasOutsideChange('/tmp/v/a.md')).toBe(false);
  });

  it('accepts any text still being written, newest first', async () => {
    const f = fixture();
    f.tracker.markInternalWrite('/tmp/v/a.md', 'first');
    f.tracker.markInternalWrite('/tmp/v/a.md', 'second');
    f.files.set('/tmp/v/a.md', 'first');
    expect(await f.tracker.isOwnWrite('/tmp/v/a.md')).toBe(true);
    f.files.set('/tmp/v/a.md', 'second');
    f.calls.length = 0;
    expect(await f.tracker.isOwnWrite('a.md')).toBe(true);
    expect(f.calls).toHaveLength(1);
  });

  it('counts a rename mark by time alone and a vanished file as changed outside', async () => {
    const f = fixture();
    f.tracker.markInternalWrite('/tmp/v/untitled-1.md');
    f.tracker.markInternalWrite('/tmp/v/gone.md', 'text');
    expect(await f.tracker.filterExternalPaths(['/tmp/v/untitled-1.md', '/tmp/v/gone.md'])).toEqual(['/tmp/v/gone.md']);
    expect(f.calls).toEqual(['validate_note_content']);
  });

  it('holds a change event until a backend write ends, then checks the text it answered', async () => {
    const f = fixture();
    // The backend edits the file; its change event is filtered before the answer arrives.
    let answer!: (text: string) => void;
    const write = f.tracker.trackBackendWrite('/tmp/v/a.md', () => new Promise<string>((resolve) => {
      answer = resolve;
    }));
    f.files.set('/tmp/v/a.md', '---\nstatus: Done\n---\n');
    const verdict = f.tracker.filterExternalPaths(['/tmp/v/a.md']);
    answer('---\nstatus: Done\n---\n');
    expect(await write).toBe('---\nstatus: Done\n---\n');
    expect(await verdict).toEqual([]);
    expect(f.tracker.hasOutsideChange('/tmp/v/a.md')).toBe(false);
    // Another program's edit right after it is still seen.
    f.files.set('/tmp/v/a.md', 'theirs');
    expect(await f.tracker.filterExternalPaths(['/tmp/v/a.md'])).toEqual(['/tmp/v/a.md']);
    // A failed write marks nothing and passes its error on.
    await expect(f.tracker.trackBackendWrite('/tmp/v/b.md', async () => Promise.reject(new Error('denied')))).rejects.toThrow('denied');
    f.files.set('/tmp/v/b.md', 'theirs');
    expect(await f.tracker.filterExternalPaths(['/tmp/v/b.md'])).toEqual(['/tmp/v/b.md']);
  });

  it('takes the events of a backend rename for its own, the new path named only by the answer', async () => {
    const f = fixture();
    f.files.set('/tmp/v/other.md', 'before');
    let answer!: (result: { new_path: string }) => void;
    const rename = f.tracker.trackBackendRename('/tmp/v/draft.md', () => new Promise<{ new_path: string }>((resolve) => {
      answer = resolve;
    }));
    // The watcher reports the move, and another program's edit, before the answer arrives.
    f.files.delete('/tmp/v/draft.md');
    f.files.set('/tmp/v/final.md', '# Draft\n');
    f.files.set('/tmp/v/other.md', 'theirs');
    const verdict = f.tracker.filterExternalPaths(['/tmp/v/draft.md', '/tmp/v/final.md', '/tmp/v/other.md']);
    answer({ new_path: '/tmp/v/final.md' });
    expect(await rename).toEqual({ new_path: '/tmp/v/final.md' });
    expect(await verdict).toEqual(['/tmp/v/other.md']);
    expect(f.tracker.hasOutsideChange('/tmp/v/final.md')).toBe(false);
    // A failed rename passes its error on and leaves nothing held.
    await expect(f.tracker.trackBackendRename('/tmp/v/x.md', async () => Promise.reject(new Error('taken')))).rejects.toThrow('taken');
    f.files.set('/tmp/v/y.md', 'theirs');
    expect(await f.tracker.filterExternalPaths(['/tmp/v/y.md'])).toEqual(['/tmp/v/y.md']);
  });

  it('ignores paths outside the vault and forgets everything on a vault switch', async () => {
    const f = fixture();
    f.tracker.markInternalWrite('/elsewhere/a.md', 'x');
    f.save('/tmp/v/a.md', 'mine');
    f.tracker.setVaultRoot('/tmp/w');
    f.tracker.setVaultRoot('/tmp/v');
    expect(await f.tracker.filterExternalPaths(['/tmp/v/a.md'])).toEqual(['/tmp/v/a.md']);
    expect(f.calls).toEqual([]);
  });
});
