import { describe, expect, it } from 'vitest';
import { fuzzyScore, quickOpenRank, quickOpenResults, rankCommands } from './paletteScoring';

describe('fuzzyScore', () => {
  it.each([
    ['nn', 'New Note', true, 10],
    ['new', 'New Note', true, 12],
    ['nt', 'New Note', true, 7],
    ['z', 'New Note', false, 0],
    ['on', 'Open-Notes', true, 7],
  ])('%s in %s', (query, text, match, score) => {
    expect(fuzzyScore(query, text)).toEqual({ match, score });
  });
});

describe('quick open', () => {
  const e = (title: string, aliases: string[] = [], modifiedAt = 0, isA: string | null = null) => ({ title, aliases, modifiedAt, isA });
  it('ranks the exact title, then the exact alias, then prefixes', () => {
    expect(quickOpenRank('plan', 'Plan')).toBe(0);
    expect(quickOpenRank('plan', 'Roadmap', ['plan'])).toBe(1);
    expect(quickOpenRank('plan', 'Planning')).toBe(2);
    expect(quickOpenRank('plan', 'Roadmap', ['planner'])).toBe(3);
    const rows = quickOpenResults([e('Planning'), e('Plan B old plan'), e('Plan'), e('P-lan', ['plan'])], 'plan');
    expect(rows.map((r) => r.title)).toEqual(['Plan', 'P-lan', 'Planning', 'Plan B old plan']);
  });

  it('keeps the best twenty of many hits, ties in list order, and sees a renamed entry', () => {
    const many = Array.from({ length: 40 }, (_, i) => e(`note ${i}`));
    const best = e('no');
    const rows = quickOpenResults([...many, best], 'no');
    expect(rows[0]).toBe(best);
    expect(rows.slice(1).map((r) => r.title)).toEqual(many.slice(0, 19).map((r) => r.title));
    many[30].title = 'NO';
    expect(quickOpenResults(many, 'no')[0]).toBe(many[30]);
  });

  it('finds a retitled entry in a patched copy of the list it searched before', () => {
    const list = Array.from({ length: 40 }, (_, i) => e(`note ${i}`));
    expect(quickOpenResults(list, 'zebra')).toEqual([]);
    const patched = list.map((entry, i) => (i === 7 ? { ...entry, title: 'Zebra' } : entry));
    expect(quickOpenResults(patched, 'zebra').map((r) => r.title)).toEqual(['Zebra']);
    expect(quickOpenResults(list, 'zebra')).toEqual([]);
  });

  it('offers the newest twenty without a query and never a Config entry', () => {
    const many = Array.from({ length: 25 }, (_, i) => e(`N${i}`, [], i));
    const rows = quickOpenResults([...many, e('settings', [], 99, 'Config')], '');
    expect(rows).toHaveLength(20);
    expect(rows[0].title).toBe('N24');
    expect(quickOpenResults([e('settings', [], 1, 'Config')], 'set')).toEqual([]);
  });
});

describe('quick open against a sort of every hit', () => {
  // A few hundred titles with shared words, repeats, aliases and equal dates, so that ranks,
  // scores and ties all come up; the one-pass pick must give what a full stable sort gives.
  // Titles with a leading blank, letters outside a-z, and aliases equal to a title's prefix come up too.
  const words = ['Plan', 'plan-b', 'Meeting', 'Team meeting', 'Q3 plan', 'Alpha', 'al pha', 'Config', ' plan ahead', 'Plan 3', 'Café 12', 'Ñu-plan'];
  const list = Array.from({ length: 300 }, (_, i) => ({
    title: `${words[i % 12]}${i % 3 === 0 ? '' : ` ${i % 7}`}`,
    aliases: i % 5 === 0 ? [words[(i + 3) % 12].trim()] : i % 17 === 0 ? ['plan'] : [],
    modifiedAt: i % 11 === 0 ? null : (i * 37) % 50,
    isA: i % 13 === 0 ? 'Config' : null,
  }));
  const sorted = (query: string, limit: number) => {
    const offered = list.filter((e) => e.isA !== 'Config');
    if (query.trim() === '') return [...offered].sort((a, b) => (b.modifiedAt ?? 0) - (a.modifiedAt ?? 0)).slice(0, limit);
    return offered
      .map((entry, index) => ({ entry, index, ...fuzzyScore(query.trim(), entry.title), rank: quickOpenRank(query, entry.title, entry.aliases) }))
      .filter((h) => h.match)
      .sort((a, b) => a.rank - b.rank || b.score - a.score || a.index - b.index)
      .slice(0, limit)
      .map((h) => h.entry);
  };
  it.each(['', 'p', 'plan', 'PLAN B', 'plan 3', 'plan 3 4', 'meeting', 'al', 'alpha', 'q3', 'zz', ' a ', ' plan', 'café 1', 'ñu', 'u-p', '12 6', 'm 5'])('%j', (query) => {
    for (const limit of [1, 8, 20]) expect(quickOpenResults(list, query, limit)).toEqual(sorted(query, limit));
  });
});

describe('rankCommands', () => {
  const c = (label: string, group: string, keywords: string[] = [], enabled = true) => ({ label, group, keywords, enabled });
  const catalogue = [c('New Note', 'Note', ['create']), c('Commit & Push', 'Git', ['sync']), c('Pull from Remote', 'Git'), c('Hidden', 'Note', [], false), c('Zoom In', 'View')];

  it('keeps the fixed group order without a query and drops disabled commands', () => {
    expect(rankCommands(catalogue, '', ['Navigation', 'Note', 'Git', 'View']).map((g) => [g.group, g.items.map((i) => i.label)])).toEqual([
      ['Note', ['New Note']], ['Git', ['Commit & Push', 'Pull from Remote']], ['View', ['Zoom In']],
    ]);
  });

  it('falls back to keywords and then the group name', () => {
    const byGroup = rankCommands(catalogue, 'git', []);
    expect(byGroup.map((g) => g.items.map((i) => i.label))).toEqual([['Commit & Push', 'Pull from Remote']]);
    expect(rankCommands(catalogue, 'create', []).flatMap((g) => g.items.map((i) => i.label))).toEqual(['New Note']);
  });
});
