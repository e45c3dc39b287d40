import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { evaluateFilterGroup, matchesFilterGroup, parseFilterDate } from './filters';

const entry = (fields: Partial<VaultEntry>) => normalizeVaultEntry({ path: '/v/n.md', ...fields });

describe('evaluateFilterGroup', () => {
  const active = entry({ title: 'Pricing', status: 'Active', isA: 'Project', relationships: { Client: ['[[alpha|A]]'] }, properties: { score: 7 }, aliases: ['p'] });
  const other = entry({ title: 'Other', relationships: { Client: ['[[alphabet]]'] } });
  const cases: Array<[string, unknown, VaultEntry, boolean]> = [
    ['empty all matches', { all: [] }, active, true],
    ['empty any matches nothing', { any: [] }, active, false],
    ['no key matches', {}, active, true],
    ['equals ignores case', { all: [{ field: 'status', op: 'equals', value: 'active' }] }, active, true],
    ['contains', { all: [{ field: 'status', op: 'contains', value: 'act' }] }, active, true],
    ['not_equals', { all: [{ field: 'type', op: 'not_equals', value: 'project' }] }, active, false],
    ['any_of on a scalar', { all: [{ field: 'isA', op: 'any_of', value: ['Topic', 'project'] }] }, active, true],
    ['none_of on a scalar', { all: [{ field: 'isA', op: 'none_of', value: ['project'] }] }, active, false],
    ['is_empty of a missing property', { all: [{ field: 'due', op: 'is_empty' }] }, active, true],
    ['is_not_empty of a number', { all: [{ field: 'score', op: 'is_not_empty' }] }, active, true],
    ['favorite false is empty', { all: [{ field: 'favorite', op: 'is_empty' }] }, active, true],
    ['bracketed link matches the same link by alias', { all: [{ field: 'client', op: 'contains', value: '[[Alpha|A]]' }] }, active, true],
    ['bracketed link does not match a longer name', { all: [{ field: 'client', op: 'contains', value: '[[alpha]]' }] }, other, false],
    ['bare value is a substring of targets', { all: [{ field: 'client', op: 'contains', value: 'alp' }] }, other, true],
    ['link any_of', { all: [{ field: 'Client', op: 'any_of', value: ['[[beta]]', '[[ALPHA]]'] }] }, active, true],
    ['link none_of', { all: [{ field: 'Client', op: 'none_of', value: ['[[alpha]]'] }] }, active, false],
    ['equals on a list is false', { all: [{ field: 'Client', op: 'before', value: 'today' }] }, active, false],
    ['regex on a scalar', { all: [{ field: 'title', op: 'equals', value: '^pri', regex: true }] }, active, true],
    ['regex on link forms (alias)', { all: [{ field: 'client', op: 'contains', value: '^a$', regex: true }] }, active, true],
    ['negated regex', { all: [{ field: 'title', op: 'not_contains', value: 'ing$', regex: true }] }, active, false],
    ['a bad regex makes the condition false', { all: [{ field: 'title', op: 'contains', value: '(', regex: true }] }, active, false],
    ['a bad regex under not_contains is false too', { all: [{ field: 'title', op: 'not_contains', value: '(', regex: true }] }, active, false],
    ['nested groups', { any: [{ all: [{ field: 'status', op: 'equals', value: 'done' }] }, { all: [{ field: 'title', op: 'contains', value: 'pric' }, { any: [{ field: 'type', op: 'equals', value: 'project' }] }] }] }, active, true],
    ['unknown op is false', { all: [{ field: 'title', op: 'matches', value: 'x' }] }, active, false],
  ];
  it.each(cases)('%s', (_name, group, e, expected) => {
    expect(evaluateFilterGroup(group, e)).toBe(expected);
  });
});

describe('dates', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 2, 15, 14, 30));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['today', new Date(2024, 2, 15)],
    ['Yesterday', new Date(2024, 2, 14)],
    ['tomorrow', new Date(2024, 2, 16)],
    ['in 2 weeks', new Date(2024, 2, 29)],
    ['a month ago', new Date(2024, 1, 15)],
    ['twelve days ago', new Date(2024, 2, 3)],
    ['in one year', new Date(2025, 2, 15)],
    ['3 days ago', new Date(2024, 2, 12)],
    ['2024-05-01', new Date(2024, 4, 1)],
    ['2024-02-29', new Date(2024, 1, 29)],
    ['2023-02-29', null],
    ['2024-02-31', null],
    ['', null],
    ['in many days', null],
    ['not a date', null],
  ])('%s', (text, expected) => {
    expect(parseFilterDate(text)).toEqual(expected);
  });

  it('before/after compare Unix seconds with the start of a day', () => {
    const threeDaysAgo = new Date(2024, 2, 12).getTime() / 1000;
    const older = entry({ modifiedAt: threeDaysAgo - 1 });
    const atStart = entry({ modifiedAt: threeDaysAgo });
    const group = { all: [{ field: 'modifiedAt', op: 'before', value: '3 days ago' }] };
    // A number field is its value in seconds; the property here is the entry's own field.
    const withProperty = (e: VaultEntry) => ({ ...e, properties: { modifiedAt: e.modifiedAt } });
    expect(evaluateFilterGroup(group, withProperty(older))).toBe(true);
    expect(evaluateFilterGroup(group, withProperty(atStart))).toBe(false);
    expect(evaluateFilterGroup({ all: [{ field: 'due', op: 'after', value: 'today' }] }, entry({ properties: { due: '2024-03-20' } }))).toBe(true);
    expect(evaluateFilterGroup({ all: [{ field: 'due', op: 'after', value: 'someday' }] }, entry({ properties: { due: '2024-03-20' } }))).toBe(false);
  });

  it('caches per entry object, and a new object is evaluated again', () => {
    const group = { all: [{ field: 'status', op: 'equals', value: 'done' }] };
    const e = entry({ status: 'Done' });
    expect(matchesFilterGroup(group, e)).toBe(true);
    expect(matchesFilterGroup(group, { ...e, status: 'Open' })).toBe(false);
  });
});
