import { describe, expect, it } from 'vitest';
import { deletedFieldPatch, entryFieldPatch, entryPatchFromFrontmatter } from './frontmatterFields';
import { parseFrontmatterLight } from '../properties/frontmatterLight';

describe('frontmatter key → entry field', () => {
  it.each([
    ['Is A', 'Project', { isA: 'Project' }],
    ['title', null, { title: '' }],
    ['aliases', ['P', 'Plan'], { aliases: ['P', 'Plan'] }],
    ['belongs to', '[[Q1]]', { belongsTo: ['[[Q1]]'] }],
    ['status', ['a', 'b'], {}],
    ['archived', 'yes please', { archived: true }],
    ['_order', '3', { order: null }],
    ['width', ' Wide ', { noteWidth: 'wide' }],
    ['width', 'huge', { noteWidth: null }],
    ['visible', true, { visible: null }],
    ['visible', false, { visible: false }],
    ['client', 'ACME', {}],
  ])('%s = %j', (key, value, patch) => {
    expect(entryFieldPatch(key, value)).toEqual(patch);
  });

  it('gives deleted keys their empty value', () => {
    expect([deletedFieldPatch('related_to'), deletedFieldPatch('_favorite'), deletedFieldPatch('client')]).toEqual([
      { relatedTo: [] },
      { favorite: false },
      {},
    ]);
  });

  it('maps a whole block: table fields, links as relationships, other values as properties', () => {
    const patch = entryPatchFromFrontmatter(
      parseFrontmatterLight('---\ntype: Project\nowner: "[[Ana]]"\nbelongs_to:\n  - "[[Q1]]"\nbudget: 1200\n_favorite: true\nicon: rocket\n---\n'),
    );
    expect(patch).toMatchObject({
      isA: 'Project',
      belongsTo: ['[[Q1]]'],
      favorite: true,
      icon: 'rocket',
      status: null,
      aliases: [],
      relationships: { owner: ['[[Ana]]'], belongs_to: ['[[Q1]]'] },
      properties: { budget: 1200 },
    });
  });
});
