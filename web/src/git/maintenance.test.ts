import { describe, expect, it } from 'vitest';
import { HandledRenames, deletedNotePreview, isConflictedPath, isModifiedFileAt, shouldShowInitPrompt } from './maintenance';

describe('git initialisation prompt', () => {
  const base = { gitEnabled: true, presence: 'missing' as const, vaultPath: '/v', dismissedVault: null, preference: 'prompt' as const };
  it.each([
    ['a vault without git', {}, true],
    ['git features off', { gitEnabled: false }, false],
    ['"Not now" for this vault', { dismissedVault: '/v' }, false],
    ['"Not now" for another vault', { dismissedVault: '/w' }, true],
    ['"Never for this vault"', { preference: 'never' as const }, false],
    ['still checking', { presence: 'checking' as const }, false],
  ])('%s → %s', (_n, patch, shown) => {
    expect(shouldShowInitPrompt({ ...base, ...patch })).toBe(shown);
  });
});

it('offers each outside rename once per vault during the run', () => {
  const handled = new HandledRenames();
  const pairs = [{ old_path: 'a.md', new_path: 'x/a.md' }, { old_path: 'b.md', new_path: 'x/b.md' }];
  handled.remember('/v', [pairs[0]]);
  expect(handled.unhandled('/v', pairs)).toEqual([pairs[1]]);
  expect(handled.unhandled('/w', pairs)).toEqual(pairs);
});

it.each([
  ['deleted file', 'diff --git a/a.md b/a.md\ndeleted file mode 100644\n--- a/a.md\n+++ /dev/null\n@@ -1,3 +0,0 @@\n-# Old\n-\n-Gone.\n\\ No newline at end of file\n', '# Old\n\nGone.'],
  ['no hunk', 'diff --git a/a.md b/a.md\n', null],
  ['empty', '', null],
])('deleted note preview: %s', (_n, diff, text) => {
  expect(deletedNotePreview(diff)).toBe(text);
});

it('matches the active note against conflicted relative paths', () => {
  expect(isConflictedPath(['notes/a.md'], '/v/notes/a.md')).toBe(true);
  expect(isConflictedPath(['a.md'], '/v/notes/ba.md')).toBe(false);
});

describe('a modified file and the open note', () => {
  it.each([
    ['the same absolute path', '/v/alpha.md', '/v', true],
    ['the relative path read from the vault root', '/v/alpha.md', '/v/', true],
    ['a note of the same name in a sub-folder', '/v/projects/alpha.md', '/v', false],
    ['without the vault, any path ending in it', '/v/projects/alpha.md', null, true],
  ])('%s', (_label, notePath, vaultPath, same) => {
    expect(isModifiedFileAt({ path: 'alpha.md', relativePath: 'alpha.md' }, notePath, vaultPath)).toBe(same);
  });
});
