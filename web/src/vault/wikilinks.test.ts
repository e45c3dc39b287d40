import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { resolveWikilinkTarget, wikilinkResolver, wikilinkTargetText } from './wikilinks';

const entries = [
  normalizeVaultEntry({ path: '/v/people/ann.md', title: 'Projects Ann' }),
  normalizeVaultEntry({ path: '/v/topics/plan.md', title: 'Plan' }),
  normalizeVaultEntry({ path: '/v/projects/plan.md', title: 'Project plan', aliases: ['Roadmap'] }),
  normalizeVaultEntry({ path: '/v/notes/q3.md', title: 'Weekly Review' }),
  normalizeVaultEntry({ path: '/v/notes/x.md', title: 'Launch day' }),
  normalizeVaultEntry({ path: '/v/notes/Big Idea.md', title: 'Another' }),
  // Two entries a later rule would tell apart: the earlier rule's match wins, then listing order.
  normalizeVaultEntry({ path: '/v/a/first.md', title: 'Shared', aliases: ['Twin'] }),
  normalizeVaultEntry({ path: '/v/b/shared.md', title: 'Twin' }),
  normalizeVaultEntry({ path: '/v/c/other.md', title: 'Shared' }),
];

// The indexed resolver must answer exactly as the scan, rule for rule.
describe.each([
  ['resolveWikilinkTarget', (target: string) => resolveWikilinkTarget(entries, target)],
  ['wikilinkResolver', wikilinkResolver(entries)],
])('%s', (_name, resolve) => {
  it.each([
    ['a folder and a name resolve by path suffix first', 'projects/plan', '/v/projects/plan.md'],
    ['a rooted path with its extension', '[[/projects/plan.md|the plan]]', '/v/projects/plan.md'],
    ['the file name before the title', 'plan', '/v/topics/plan.md'],
    ['the file name, any case', 'BIG IDEA', '/v/notes/Big Idea.md'],
    ['an alias', '[[roadmap]]', '/v/projects/plan.md'],
    ['a title', 'weekly review', '/v/notes/q3.md'],
    ['the last segment as a title', 'archive/Weekly Review', '/v/notes/q3.md'],
    ['a hyphenated name as a title', 'launch-day', '/v/notes/x.md'],
    ['a leading slash alone is no folder', '/plan', '/v/topics/plan.md'],
    ['a file name before an earlier title', 'shared', '/v/b/shared.md'],
    ['an alias before an earlier title', 'twin', '/v/a/first.md'],
    ['the first of two equal titles', 'Shared ', '/v/b/shared.md'],
  ])('%s', (_label, target, path) => {
    expect(resolve(target)?.path).toBe(path);
  });

  it.each(['', '[[]]', '|alias', 'nothing-here', 'no/such/thing'])('finds nothing for %j', (target) => {
    expect(resolve(target)).toBeUndefined();
  });

});

describe('wikilinkResolver over a changed listing', () => {
  it('reads the names an entry holds now, the same entry object renamed included', () => {
    const entry = normalizeVaultEntry({ path: '/v/n/a.md', title: 'Before', aliases: ['Old'] });
    const listing = [entry];
    expect(wikilinkResolver(listing)('before')).toBe(entry);
    entry.title = 'After';
    entry.aliases.push('New');
    const resolve = wikilinkResolver(listing);
    expect([resolve('before'), resolve('after'), resolve('new'), resolve('old')]).toEqual([undefined, entry, entry, entry]);
  });
});

describe('wikilinkTargetText', () => {
  it('strips the brackets and the alias of a link value', () => {
    expect(wikilinkTargetText('[[a/b|c]]')).toBe('a/b');
  });
});
