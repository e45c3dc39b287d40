import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { backlinkIndexFor, backlinksFor, buildBacklinkIndex, referencedByFor } from './backlinkIndex';
import { groupDerivedRelationships } from './derivedRelationships';
import { createTranslator } from '../i18n/translate';

const V = '/v';
const note = (path: string, title: string, extra: Record<string, unknown> = {}) => normalizeVaultEntry({ path: `${V}/${path}`, filename: path.slice(path.lastIndexOf('/') + 1), title, ...extra });

function vault(): VaultEntry[] {
  return [
    note('Alpha.md', 'Alpha'),
    note('projects/roadmap.md', 'Roadmap Project'),
    note('people/bo.md', 'Bo', { aliases: ['Bobby'] }),
    note('a.md', 'A', { outgoingLinks: ['alpha', 'Projects/Roadmap', 'Bobby', 'A'] }),
    note('b.md', 'B', { relationships: { belongs_to: ['[[Alpha]]', '[[Alpha|again]]'], Type: ['[[Bo]]'] }, outgoingLinks: ['Alpha'] }),
    note('e.md', 'Launch', { isA: 'Event', relationships: { belongs_to: ['[[Alpha]]'] } }),
    note('m.md', 'Mentee', { relationships: { mentor: ['[[Alpha]]'], related_to: ['[[Alpha]]'] } }),
  ];
}
const at = (entries: VaultEntry[], title: string) => entries.find((e) => e.title === title)!;
const titles = (items: ReadonlyArray<{ entry: VaultEntry }>) => items.map((i) => i.entry.title);

describe('backlink index', () => {
  it('compares names exactly and path suffixes in lower case', () => {
    const entries = vault();
    expect(titles(backlinksFor(at(entries, 'Alpha'), entries, []))).toEqual(['B']);
    expect(titles(backlinksFor(at(entries, 'Roadmap Project'), entries, []))).toEqual(['A']);
    expect(titles(backlinksFor(at(entries, 'Bo'), entries, []))).toEqual(['A']);
    // A note's link to itself is not a backlink.
    expect(titles(backlinksFor(at(entries, 'A'), entries, []))).toEqual([]);
  });

  it('reaches a note by the last segment of a path as one of its names, once per source, in list order', () => {
    const entries = [...vault(), note('c.md', 'C', { outgoingLinks: ['elsewhere/Roadmap Project', 'Roadmap Project', 'v/PROJECTS/roadmap', 'Bobby', 'Other/Bobby', 'Bobby'] })];
    const reordered = [entries[7], ...entries.slice(0, 7)];
    expect(titles(backlinksFor(at(entries, 'Roadmap Project'), entries, []))).toEqual(['A', 'C']);
    expect(titles(backlinksFor(at(reordered, 'Roadmap Project'), reordered, []))).toEqual(['C', 'A']);
    expect(titles(backlinksFor(at(entries, 'Bo'), entries, []))).toEqual(['A', 'C']);
  });

  it('lists a referencing note once per key, never by "Type", and leaves it out of the backlinks', () => {
    const entries = vault();
    const alpha = at(entries, 'Alpha');
    const refs = referencedByFor(alpha, entries);
    expect(refs.map((r) => `${r.entry.title}:${r.viaKey}`)).toEqual(['B:belongs_to', 'Launch:belongs_to', 'Mentee:mentor', 'Mentee:related_to']);
    expect(referencedByFor(at(entries, 'Bo'), entries)).toEqual([]);
    expect(backlinksFor(alpha, entries, refs)).toEqual([]);
  });

  it('reaches a note from relationships by path suffix and by a path ending in one of its names, with the key after "Type"', () => {
    const entries = [...vault(), note('t.md', 'Team', { relationships: { Type: ['[[Bo]]'], owner: ['[[People/BO]]', '[[Bo]]'], helpers: ['[[Other/Bobby]]', '[[x/bo]]'] } })];
    expect(referencedByFor(at(entries, 'Bo'), entries).map((r) => `${r.entry.title}:${r.viaKey}`)).toEqual(['Team:owner', 'Team:helpers']);
  });

  it('groups the inverse relationships in their fixed order, then by label', () => {
    const entries = vault();
    const groups = groupDerivedRelationships(referencedByFor(at(entries, 'Alpha'), entries), createTranslator('en'));
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.title), g.inverseKeys])).toEqual([
      ['Children', ['B'], ['Belongs to']],
      ['Events', ['Launch'], ['Belongs to']],
      ['Referenced by', ['Mentee'], ['Related to']],
      ['← Mentor', ['Mentee'], ['Mentor']],
    ]);
  });

  it('is kept across a patch that leaves links and names alone, and rebuilt when a link changes', () => {
    const first = vault();
    const index = backlinkIndexFor(first);
    const typed = first.map((e) => (e.title === 'B' ? { ...e, snippet: 'typing', wordCount: 3 } : e));
    expect(backlinkIndexFor(typed)).toBe(index);
    // The carried index reads the newer list's entries.
    expect(referencedByFor(at(typed, 'Alpha'), typed)[0].entry).toBe(at(typed, 'B'));
    const relinked = typed.map((e) => (e.title === 'B' ? { ...e, outgoingLinks: ['Bo'] } : e));
    const rebuilt = backlinkIndexFor(relinked);
    expect(rebuilt).not.toBe(index);
    expect(titles(backlinksFor(at(relinked, 'Bo'), relinked, []))).toEqual(['A', 'B']);
    const renamed = relinked.map((e) => (e.title === 'Bo' ? { ...e, title: 'Bob' } : e));
    expect(backlinkIndexFor(renamed)).not.toBe(rebuilt);
  });

  it('builds a fresh index for a list of another shape', () => {
    expect(buildBacklinkIndex([]).backlinks(note('x.md', 'X'))).toEqual([]);
  });
});
