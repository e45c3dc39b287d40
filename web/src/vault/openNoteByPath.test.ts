import { describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { findNoteByPath } from './openNoteByPath';

const V = '/vault';
const alice = normalizeVaultEntry({ path: `${V}/alice.md`, filename: 'alice.md', title: 'Alice' });
const deep = normalizeVaultEntry({ path: `${V}/people/bob.md`, filename: 'bob.md', title: 'Bob' });

describe('findNoteByPath', () => {
  it.each([
    ['a vault-relative file name', 'alice.md', alice],
    ['a vault-relative path in a folder', 'people/bob.md', deep],
    ['an absolute path', `${V}/people/bob.md`, deep],
    ['a title is no path', 'Alice', undefined],
    ['a path outside the vault', '/elsewhere/alice.md', undefined],
  ])('%s', async (_, path, expected) => {
    const reload = vi.fn(async () => [alice, deep]);
    expect(await findNoteByPath([alice, deep], V, path, reload)).toBe(expected);
  });

  it('reloads once for a note the list does not know yet, and survives a failed reload', async () => {
    const made = normalizeVaultEntry({ path: `${V}/new.md`, filename: 'new.md' });
    const reload = vi.fn(async () => [alice, made]);
    expect(await findNoteByPath([alice], V, 'new.md', reload)).toBe(made);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(await findNoteByPath([alice], V, 'new.md', () => Promise.reject(new Error('gone')))).toBeUndefined();
    const known = vi.fn(async () => []);
    await findNoteByPath([alice], V, 'alice.md', known);
    expect(known).not.toHaveBeenCalled();
  });
});
