import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { resolveWikilinkTarget, wikilinkTargetText } from './wikilinks';

const entries = [
  normalizeVaultEntry({ path: '/v/people/ann.md', title: 'Projects Ann' }),
  normalizeVaultEntry({ path: '/v/topics/plan.md', title: 'Plan' }),
  normalizeVaultEntry({ path: '/v/projects/plan.md', title: 'Project plan', aliases: ['Roadmap'] }),
  normalizeVaultEntry({ path: '/v/notes/q3.md', title: 'Weekly Review' }),
  normalizeVaultEntry({ path: '/v/notes/x.md', title: 'Launch day' }),
  normalizeVaultEntry({ path: '/v/notes/Big Idea.md', title: 'Another' }),
];

describe('resolveWikilinkTarget', () => {
  it.each([
    ['a folder and a name resolve by path suffix first', 'projects/plan', '/v/projects/plan.md'],
    ['a rooted path with its extension', '[[/projects/plan.md|the plan]]', '/v/projects/plan.md'],
    ['the file name before the title', 'plan', '/v/topics/plan.md'],
    ['the file name, any case', 'BIG IDEA', '/v/notes/Big Idea.md'],
    ['an alias', '[[roadmap]]', '/v/projects/plan.md'],
    ['a title', 'weekly review', '/v/notes/q3.md'],
    ['the last segment as a title', 'archive/Weekly Review', '/v/notes/q3.md'],
    ['a hyphenated name as a title', 'launch-day', '/v/notes/x.md'],
  ])('%s', (_label, target, path) => {
    expect(resolveWikilinkTarget(entries, target)?.path).toBe(path);
  });

  it.each(['', '[[]]', '|alias', 'nothing-here'])('finds nothing for %j', (target) => {
    expect(resolveWikilinkTarget(entries, target)).toBeUndefined();
  });

  it('strips the brackets and the alias of a link value', () => {
    expect(wikilinkTargetText('[[a/b|c]]')).toBe('a/b');
  });
});
