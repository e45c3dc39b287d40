import { describe, expect, it } from 'vitest';
import { normalizeVaultEntries } from './normalize';

// One entry as the vault scan sends it: list-valued frontmatter keys arrive as JSON lists.
const scanned = {
  path: '/v/projects/launch.md',
  filename: 'launch.md',
  title: 'Launch',
  isA: 'Project',
  properties: {
    tags: ['urgent', 'client'],
    keywords: ['q3'],
    priority: 2,
    reviewed: true,
    owner: null,
    mixed: ['a', 3, { nested: true }, ['deep'], false],
    empty: [],
    nested: { a: 1 },
    broken: Number.NaN,
  },
};

describe('normalizeVaultEntry properties', () => {
  it('keeps scalars and lists of scalars, drops objects and non-finite numbers', () => {
    const [entry] = normalizeVaultEntries([scanned]);
    expect(entry.properties).toEqual({
      tags: ['urgent', 'client'],
      keywords: ['q3'],
      priority: 2,
      reviewed: true,
      owner: null,
      mixed: ['a', 3, false],
      empty: [],
    });
  });
});
