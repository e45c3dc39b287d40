import { describe, expect, it } from 'vitest';
import { groupByDay, normalizePulse } from './pulse';

const at = (iso: string) => Math.floor(new Date(iso).getTime() / 1000);
const commit = (hash: string, iso: string) => ({ hash, shortHash: hash, message: hash, date: at(iso), files: [], added: 0, modified: 0, deleted: 0 });
const labels = { today: 'Today', yesterday: 'Yesterday' };

describe('day groups', () => {
  it('puts 00:01 today and 23:59 yesterday apart, by local day, in the order received', () => {
    const now = new Date(2026, 2, 3, 9, 0).getTime();
    const list = [commit('c', new Date(2026, 2, 3, 0, 1).toISOString()), commit('b', new Date(2026, 2, 2, 23, 59).toISOString()), commit('a', new Date(2026, 1, 27, 12, 0).toISOString())];
    const groups = groupByDay(list, now, 'en-US', labels);
    expect(groups.map((g) => [g.label, g.commits.map((c) => c.hash)])).toEqual([
      ['Today', ['c']], ['Yesterday', ['b']], ['Friday, February 27, 2026', ['a']],
    ]);
  });
});

it('normalises commits: a missing GitHub address is absent, files keep their titles', () => {
  const [c] = normalizePulse([{ hash: 'abcdef123', message: 'm', date: 5, files: [{ path: 'a.md', status: 'added' }], githubUrl: '' }]);
  expect(c).toMatchObject({ shortHash: 'abcdef1', githubUrl: null, files: [{ path: 'a.md', status: 'added', title: 'a.md' }] });
});
