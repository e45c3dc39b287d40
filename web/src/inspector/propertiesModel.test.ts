import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { createTranslator } from '../i18n/translate';
import { addFormValue, calendarRange, isoDateText, listSaveAction, strictIsoDate, parseTypedValue, propertyLabel, saveActionFor, suggestedProperties, typeDerivedProperties, vaultChoices, visibleProperties } from './propertiesModel';

const keys = (items: ReadonlyArray<{ key: string }>) => items.map((i) => i.key);

describe('which properties are rows', () => {
  const frontmatter = {
    type: 'Project', Archived: true, _order: 2, icon: 'rocket', Status: 'Active', status: 'Done',
    belongs_to: '[[Alpha]]', related_to: ['[[B]]', 'plain'], has: 'plain text', due_date: '2026-01-02', price_eur: 40, aliases: ['x'],
  };
  it('hides system and link keys, keeps one per key and the icon', () => {
    expect(keys(visibleProperties(frontmatter, 'Project'))).toEqual(['icon', 'Status', 'has', 'due_date', 'price_eur']);
  });
  it('leaves a mission\'s own keys to its panel', () => {
    expect(keys(visibleProperties(frontmatter, 'Mission'))).toEqual(['icon', 'Status', 'has']);
  });
  it('offers the type note\'s properties the note lacks, without relationships', () => {
    const typeNote = normalizeVaultEntry({ path: '/v/type/recipe.md', title: 'Recipe', isA: 'Type', properties: { servings: 2, status: 'x', belongs_to: 'y', _order: 1 } });
    expect(keys(typeDerivedProperties('Recipe', typeNote, { Status: 'Draft' }))).toEqual(['servings']);
    expect(typeDerivedProperties('Type', typeNote, {})).toEqual([]);
    expect(typeDerivedProperties('Recipe', undefined, {})).toEqual([]);
  });
  it('suggests what the note lacks', () => {
    expect(suggestedProperties([], [], {}, null).map((s) => s.key)).toEqual(['Status', 'Date', 'URL', 'icon']);
    expect(suggestedProperties([], [], { STATUS: 'x', date: '2026-01-01', _icon: 'star' }, 'URL').map((s) => s.key)).toEqual([]);
  });
});

describe('labels', () => {
  const t = createTranslator('en');
  it.each([['belongs_to', 'Belongs to'], ['due_date', 'Due date'], ['_my-key_name', 'My key name'], ['Mentor', 'Mentor']])('%s', (key, label) => {
    expect(propertyLabel(key, t)).toBe(label);
  });
});

describe('saving a typed text', () => {
  it.each([
    ['text', '42', { kind: 'update', value: 42 }],
    ['text', '-3.5', { kind: 'update', value: -3.5 }],
    ['text', '007', { kind: 'update', value: '007' }],
    ['text', '1e3', { kind: 'update', value: '1e3' }],
    ['text', '0x10', { kind: 'update', value: '0x10' }],
    ['text', 'TRUE', { kind: 'update', value: true }],
    ['text', 'false', { kind: 'update', value: false }],
    ['text', '', { kind: 'update', value: '' }],
    ['status', 'Done', { kind: 'update', value: 'Done' }],
    ['number', '', { kind: 'delete' }],
    ['number', '1e3', { kind: 'update', value: 1000 }],
    ['number', 'abc', { kind: 'update', value: 'abc' }],
  ] as const)('%s "%s"', (mode, text, expected) => {
    expect(saveActionFor(mode, text)).toEqual(expected);
  });

  it('writes lists as the frontmatter holds them', () => {
    expect(listSaveAction([])).toEqual({ kind: 'delete' });
    expect(listSaveAction(['a'])).toEqual({ kind: 'update', value: 'a' });
    expect(listSaveAction(['a', 'b'])).toEqual({ kind: 'update', value: ['a', 'b'] });
    expect(parseTypedValue('  12 ')).toBe(12);
  });

  it.each([
    ['tags', 'a, b,, c', ['a', 'b', 'c']],
    ['tags', 'solo', ['solo']],
    ['text', 'x, y', ['x', 'y']],
    ['text', ' x ', 'x'],
    ['text', 'x,', 'x'],
    ['boolean', 'True', true],
    ['boolean', 'yes', false],
    ['number', '', ''],
    ['number', '4', 4],
  ] as const)('the add form, kind %s "%s"', (kind, text, expected) => {
    expect(addFormValue(kind, text)).toEqual(expected);
  });
});

describe('vault choices', () => {
  const entries = [
    normalizeVaultEntry({ path: '/v/t/b.md', title: 'Book', isA: 'Type' }),
    normalizeVaultEntry({ path: '/v/t/a.md', title: 'Area', isA: 'Type' }),
    // List-valued keys as the scan sends them.
    normalizeVaultEntry({ path: '/v/1.md', title: 'One', status: 'Done', properties: { tags: ['b', 'a'] } }),
    normalizeVaultEntry({ path: '/v/2.md', title: 'Two', status: 'Active', properties: { tags: ['a', 'c'], n: 1 } }),
  ];
  it('lists sorted types, statuses and tags per key', () => {
    const choices = vaultChoices(entries);
    expect(choices.availableTypes).toEqual(['Area', 'Book']);
    expect(choices.statuses).toEqual(['Active', 'Done']);
    expect(choices.tagsByKey.get('tags')).toEqual(['a', 'b', 'c']);
    expect(choices.tagsByKey.has('n')).toBe(false);
  });
  it('carries its answer across a body-only patch, not across a status change', () => {
    const choices = vaultChoices(entries);
    const typed = entries.map((e, i) => (i === 2 ? { ...e, snippet: 'typed', properties: { tags: ['b', 'a'] } } : e));
    expect(vaultChoices(typed)).toBe(choices);
    const changed = typed.map((e, i) => (i === 2 ? { ...e, status: 'Paused' } : e));
    expect(vaultChoices(changed).statuses).toEqual(['Active', 'Paused']);
  });
});

describe('date fields', () => {
  it.each([
    ['2026-02-28', '2026-02-28'],
    [' 2024-02-29 ', '2024-02-29'],
    ['0099-01-05', '0099-01-05'],
    ['2026-02-30', null],
    ['0000-01-01', null],
    ['2026-2-3', null],
    ['26-02-03', null],
    ['2026-02-03T10:00', null],
  ])('"%s"', (text, expected) => {
    const date = strictIsoDate(text);
    expect(date ? isoDateText(date) : null).toBe(expected);
  });

  it('widens the calendar to the current date', () => {
    expect(calendarRange(undefined).start.getFullYear()).toBe(1800);
    expect(calendarRange(strictIsoDate('1750-06-01')).start.getFullYear()).toBe(1750);
    expect(calendarRange(strictIsoDate('2300-06-01')).end.getFullYear()).toBe(2300);
  });
});
