import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { addLinkToValue, removeLinkFromValue, vaultRelativeLinkPath, wikilinkDisplayName, wikilinkForTitle, wikilinkTarget } from './links';

const V = '/home/me/Vault';
const entries = [
  normalizeVaultEntry({ path: `${V}/projects/alpha.md`, title: 'Alpha Project' }),
  normalizeVaultEntry({ path: `${V}/notes/my note.md`, title: 'Something' }),
];

describe('link texts', () => {
  it.each([
    ['[[Alpha]]', 'Alpha', 'Alpha'],
    ['[[Projects/my-plan|The plan]]', 'Projects/my-plan', 'The plan'],
    ['[[projects/my-big-plan]]', 'projects/my-big-plan', 'My Big Plan'],
  ])('%s', (text, target, label) => {
    expect(wikilinkTarget(text)).toBe(target);
    expect(wikilinkDisplayName(text)).toBe(label);
  });
});

describe('vaultRelativeLinkPath', () => {
  it.each([
    ['inside the vault', `${V}/projects/alpha.md`, V, 'projects/alpha'],
    ['vault prefix in another case', '/home/me/vault/a/b.md', V, 'a/b'],
    ['a vault path with a trailing slash', `${V}/x.md`, `${V}/`, 'x'],
    ['outside the vault: the file name', '/elsewhere/notes/zed.md', V, 'zed'],
    ['backslashes', 'C:\\Vault\\notes\\a.md', 'C:\\Vault', 'notes/a'],
    ['a long-path prefix', '\\\\?\\C:\\Vault\\notes\\a.md', 'C:\\Vault', 'notes/a'],
    ['a long UNC path', '\\\\?\\UNC\\srv\\share\\V\\n.md', '//srv/share/V', 'n'],
    ['a name that is not Markdown keeps its extension', `${V}/files/doc.pdf`, V, 'files/doc.pdf'],
  ])('%s', (_, path, vault, expected) => {
    expect(vaultRelativeLinkPath(path, vault)).toBe(expected);
  });
});

describe('wikilinkForTitle', () => {
  it.each([
    ['a note found by its title links by path', '  Alpha Project ', '[[projects/alpha]]'],
    ['a file name finds the note', 'my note', '[[notes/my note]]'],
    ['no note: the slug', 'My New Idea', '[[my-new-idea]]'],
    ['no note, a path: kept without leading "/" and ".md"', '/Areas/Health.md', '[[Areas/Health]]'],
  ])('%s', (_, title, expected) => {
    expect(wikilinkForTitle(title, entries, V)).toBe(expected);
  });
});

describe('relationship value edits keep the items that are not the link', () => {
  it.each([
    ['removing the link from a mixed list keeps the plain item as text', ['[[Alpha]]', 'plain'], 'remove', '[[Alpha]]', { kind: 'update', value: 'plain' }],
    ['removing every copy', ['[[A]]', '[[B]]', '[[A]]', 'x'], 'remove', '[[A]]', { kind: 'update', value: ['[[B]]', 'x'] }],
    ['removing the only link deletes the key', '[[Alpha]]', 'remove', '[[Alpha]]', { kind: 'delete' }],
    ['adding to a mixed list appends', ['plain', '[[A]]'], 'add', '[[B]]', { kind: 'update', value: ['plain', '[[A]]', '[[B]]'] }],
    ['adding to a plain text keeps it', 'plain', 'add', '[[B]]', { kind: 'update', value: ['plain', '[[B]]'] }],
    ['adding a link the value holds sends nothing', ['[[A]]'], 'add', '[[A]]', { kind: 'none' }],
    ['adding to nothing writes one text', undefined, 'add', '[[A]]', { kind: 'update', value: '[[A]]' }],
  ] as const)('%s', (_, value, op, link, expected) => {
    const v = (Array.isArray(value) ? [...value] : value) as string | string[] | undefined;
    expect(op === 'add' ? addLinkToValue(v, link) : removeLinkFromValue(v, link)).toEqual(expected);
  });
});
