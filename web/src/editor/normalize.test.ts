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

// A record in the shape the scan sends for every note: already what normalising makes.
const complete = () => ({
  path: '/v/a.md', filename: 'a.md', title: 'A', isA: 'Note', aliases: ['Alpha'], belongsTo: [], relatedTo: ['[[b]]'],
  status: 'Done', archived: false, modifiedAt: 1700000000, createdAt: null, fileSize: 12, snippet: 'text',
  relationships: { Type: ['[[note]]'] }, icon: null, color: null, order: null, sidebarLabel: null, template: null,
  sort: null, view: null, noteWidth: null, visible: null, organized: false, favorite: true, favoriteIndex: 2,
  wordCount: 3, outgoingLinks: ['b'], properties: { tags: ['x', 2], priority: 1, owner: null }, listPropertiesDisplay: [],
  hasH1: true, fileKind: 'markdown',
});

describe('normalizeVaultEntries on records already complete', () => {
  it('keeps such a record as it came instead of copying it', () => {
    const raw = complete();
    const [entry] = normalizeVaultEntries([raw], '/v');
    expect(entry).toBe(raw);
    expect(entry).toEqual(complete());
  });

  // Each record differs from a complete one in one field; it is copied and comes out as
  // the field-by-field normalisation makes it.
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['an untrimmed title', { title: ' A ' }, { title: 'A' }],
    ['a blank status', { status: '  ' }, { status: null }],
    ['a missing list', { aliases: undefined }, { aliases: [] }],
    ['a list with a non-string', { outgoingLinks: ['b', 3] }, { outgoingLinks: ['b'] }],
    ['an empty relationship', { relationships: { Type: [] } }, { relationships: {} }],
    ['a property holding an object', { properties: { nested: { a: 1 }, priority: 1 } }, { properties: { priority: 1 } }],
    ['a list property holding a list', { properties: { tags: ['x', ['y']] } }, { properties: { tags: ['x'] } }],
    ['a number that is not finite', { fileSize: Number.NaN }, { fileSize: 0 }],
    ['an unknown file kind', { fileKind: 'video' }, { fileKind: undefined }],
    ['a text where a flag belongs', { archived: 'yes' }, { archived: false }],
  ])('normalises a record with %s', (_name, change, expected) => {
    const raw = { ...complete(), ...change };
    const [entry] = normalizeVaultEntries([raw], '/v');
    expect(entry).not.toBe(raw);
    const want: Record<string, unknown> = { ...complete(), ...expected };
    if (want.fileKind === undefined) delete want.fileKind;
    expect(entry).toEqual(want);
  });

  it('drops records without a path and names the rest by their place among those kept', () => {
    const list = normalizeVaultEntries([{ path: ' ' }, complete(), { path: '/' }, 7], '/v');
    expect(list.map((e) => e.path)).toEqual(['/v/a.md', '/']);
    expect(list[1].filename).toBe('untitled-2.md');
  });
});
