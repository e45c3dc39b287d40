import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { quickOpenResults } from '../navigation/paletteScoring';
import { searchNotesForPicker } from './noteSearch';

const entries = [
  normalizeVaultEntry({ path: '/v/a.md', title: 'Meeting notes', modifiedAt: 5 }),
  normalizeVaultEntry({ path: '/v/b.md', title: 'Team meeting', modifiedAt: 9 }),
  normalizeVaultEntry({ path: '/v/c.md', title: 'Meeting', modifiedAt: 1 }),
  normalizeVaultEntry({ path: '/v/d.md', title: 'Standup meeting', aliases: ['Meeting'], modifiedAt: 3 }),
  normalizeVaultEntry({ path: '/v/e.md', title: 'Mixed editing', modifiedAt: 2 }),
  normalizeVaultEntry({ path: '/v/f.md', title: 'Meeting config', isA: 'Config', modifiedAt: 99 }),
  normalizeVaultEntry({ path: '/v/t.md', title: 'Project', isA: 'Type', color: 'green', modifiedAt: 0 }),
  normalizeVaultEntry({ path: '/v/p.md', title: 'Meetup', isA: 'Project', modifiedAt: 4 }),
];
const titles = (list: ReadonlyArray<{ title: string }>) => list.map((r) => r.title);

describe('searchNotesForPicker', () => {
  it.each([
    ['exact title, exact alias, prefix, then score; never a Config note', 'meeting', ['Meeting', 'Standup meeting', 'Meeting notes', 'Mixed editing', 'Team meeting']],
    ['a blank query: newest first', '  ', ['Team meeting', 'Meeting notes', 'Meetup', 'Standup meeting', 'Mixed editing', 'Meeting', 'Project']],
  ])('%s', (_, query, expected) => {
    expect(titles(searchNotesForPicker(entries, query))).toEqual(expected);
    // Quick open ranks alike.
    expect(titles(quickOpenResults(entries, query))).toEqual(expected);
  });

  it('keeps the limit and gives each row its type colours', () => {
    expect(searchNotesForPicker(entries, 'e', 2)).toHaveLength(2);
    const [meetup] = searchNotesForPicker(entries, 'meetup');
    expect(meetup.typeName).toBe('Project');
    expect(meetup.typeColor).toContain('green');
  });
});
