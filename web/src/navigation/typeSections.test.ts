import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { pluralTypeLabel } from './builtInTypes';
import { buildTypeSections } from './typeSections';

const e = (path: string, fields: Partial<VaultEntry>) => normalizeVaultEntry({ path, ...fields });
const known = (name: string) => ['wrench', 'rocket', 'users', 'book'].includes(name);

describe('type sections', () => {
  it.each([['Category', 'Categories'], ['Box', 'Boxes'], ['Day', 'Days'], ['Person', 'People'], ['Church', 'Churches'], ['Responsibility', 'Responsibilities'], ['Bus', 'Buses'], ['Book', 'Books']])(
    '%s is labelled %s', (name, label) => expect(pluralTypeLabel(name)).toBe(label),
  );

  it('merges spellings, drops archived-only types and journal, orders and hides', () => {
    const sections = buildTypeSections([
      e('/v/a.md', { isA: 'project' }),
      e('/v/b.md', { isA: 'Project' }),
      e('/v/c.md', { isA: 'journal' }),
      e('/v/d.md', { isA: 'Old', archived: true }),
      e('/v/e.md', { isA: 'person' }),
      e('/v/f.md', { isA: 'Recipe' }),
      e('/v/g.md', { isA: 'Zettel' }),
      e('/v/t/recipe.md', { isA: 'Type', title: 'Recipe', order: 0, sidebarLabel: 'Cookbook', icon: 'nope' }),
      e('/v/t/book.md', { isA: 'Type', title: 'Book', order: 1, visible: false, icon: 'book' }),
    ], known);
    expect(sections.map((s) => [s.type, s.label, s.visible, s.iconName])).toEqual([
      ['Recipe', 'Cookbook', true, 'file-text'],
      ['Book', 'Books', false, 'book'],
      ['Person', 'People', true, 'users'],
      ['Project', 'Projects', true, 'wrench'],
      ['Type', 'Types', true, 'stack-simple'],
      ['Zettel', 'Zettels', true, 'file-text'],
    ]);
  });

  it('a journal type note keeps its section; the Note type is labelled Notes', () => {
    const sections = buildTypeSections([e('/v/j.md', { isA: 'Journal' }), e('/v/t/j.md', { isA: 'Type', title: 'Journal' }), e('/v/n.md', { isA: 'Note' })], known);
    expect(sections.map((s) => s.label)).toEqual(['Journals', 'Notes', 'Types']);
  });
});
