import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from './normalize';
import { linkCandidates, mentionSuggestions, wikilinkSuggestions, wikilinkTargetFor } from './wikilinkCompletion';

const VAULT = '/v';
const entries = [
  { path: '/v/projects/plan.md', title: 'Plan' },
  { path: '/v/archive/plan.md', title: 'Plan' },
  { path: '/v/planning-notes.md', title: 'Notes on planning' },
  { path: '/v/people/ada.md', title: 'Ada Lovelace', isA: 'Person', aliases: ['Countess'] },
  { path: '/v/people/alan.md', title: 'Alan', isA: 'Person' },
  { path: '/v/x.md', title: 'Roadmap', aliases: ['Plan'] },
  { path: '/v/projects/plan.md', title: 'Duplicate path' },
].map((raw) => normalizeVaultEntry(raw, VAULT));

describe('wikilink completion', () => {
  const candidates = linkCandidates(entries);

  it('drops blank and duplicate paths and adds the file stem as an alias', () => {
    expect(candidates.map((c) => c.path)).toEqual(['/v/projects/plan.md', '/v/archive/plan.md', '/v/planning-notes.md', '/v/people/ada.md', '/v/people/alan.md', '/v/x.md']);
    expect(candidates[3].aliases).toEqual(['ada', 'Countess']);
    expect(candidates[3].group).toBe('Person');
    expect(candidates[0].group).toBe('Note');
  });

  it('ranks exact titles, exact aliases, prefixes, then the rest; shared titles name their folder', () => {
    const rows = wikilinkSuggestions(candidates, 'plan');
    expect(rows.map((r) => r.label)).toEqual(['Plan (projects)', 'Plan (archive)', 'Roadmap', 'Notes on planning']);
  });

  it('needs two characters', () => {
    expect(wikilinkSuggestions(candidates, 'p')).toEqual([]);
    expect(wikilinkSuggestions(candidates, 'pl').length).toBeGreaterThan(0);
  });

  it('@ offers people only, from one character, by title or alias', () => {
    expect(mentionSuggestions(candidates, 'a').map((r) => r.title)).toEqual(['Ada Lovelace', 'Alan']);
    expect(mentionSuggestions(candidates, 'count').map((r) => r.title)).toEqual(['Ada Lovelace']);
    expect(mentionSuggestions(candidates, '')).toEqual([]);
  });

  it('stores the vault-relative path without .md, or the file name outside the vault', () => {
    expect(wikilinkTargetFor('/v/projects/plan.md', '/v/')).toBe('projects/plan');
    expect(wikilinkTargetFor('/elsewhere/plan.md', '/v')).toBe('plan');
    expect(wikilinkTargetFor('C:\\v\\a.md', 'C:\\v')).toBe('a');
  });
});
