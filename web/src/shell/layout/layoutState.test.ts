import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry } from '../../editor/normalize';
import type { SidebarSelection } from '../../navigation/types';
import { EMPTY_HISTORY, HISTORY_LIMIT, minWindowWidth, parseLayoutPanels, pushHistory, readViewMode, readZoom, stepHistory, zoomIn, zoomOut } from './layoutState';
import { leaveNeighborhood, toggleNeighborhood } from './neighborhood';

describe('panel widths', () => {
  it.each([
    ['{"sidebar":900,"noteList":100,"inspector":300}', { sidebar: 400, noteList: 220, inspector: 300 }],
    ['{"sidebar":"abc"}', { sidebar: 250, noteList: 300, inspector: 280 }],
    ['[1,2]', { sidebar: 250, noteList: 300, inspector: 280 }],
    ['not json', { sidebar: 250, noteList: 300, inspector: 280 }],
    [null, { sidebar: 250, noteList: 300, inspector: 280 }],
  ])('%s', (stored, expected) => {
    expect(parseLayoutPanels(stored)).toEqual(expected);
  });

  it('gives the minimum window width of the shown panels', () => {
    const panels = parseLayoutPanels(null);
    expect(minWindowWidth(panels, { sidebar: true, noteList: true, inspector: true })).toBe(1310);
    expect(minWindowWidth(panels, { sidebar: true, noteList: true, inspector: false })).toBe(1030);
    expect(minWindowWidth(panels, { sidebar: false, noteList: false, inspector: false })).toBe(480);
  });
});

describe('view mode and zoom', () => {
  it('reads the vault setting first, then local storage', () => {
    expect(readViewMode('editor-only', 'all')).toBe('editor-only');
    expect(readViewMode(null, 'editor-list')).toBe('editor-list');
    expect(readViewMode(null, 'bogus')).toBe('all');
  });

  it.each([
    [1.1, null, 110],
    [2, '120', 120],
    [null, '125', 100],
    [null, '130', 130],
    [null, '70', 100],
    [null, '', 100],
  ])('factor %s, stored %s → %s', (factor, stored, zoom) => {
    expect(readZoom(factor, stored)).toBe(zoom);
  });

  it('stays within 80 and 150', () => {
    expect(zoomIn(150)).toBe(150);
    expect(zoomOut(80)).toBe(80);
    expect(zoomIn(100)).toBe(110);
  });
});

describe('note history', () => {
  it('drops the forward paths on a new visit and skips deleted notes', () => {
    let h = EMPTY_HISTORY;
    for (const p of ['a', 'b', 'c', 'c']) h = pushHistory(h, p);
    expect(h).toEqual({ paths: ['a', 'b', 'c'], cursor: 2 });
    const back = stepHistory(h, -1, (p) => p !== 'b');
    expect(back?.cursor).toBe(0);
    h = pushHistory(back!, 'd');
    expect(h.paths).toEqual(['a', 'd']);
    expect(stepHistory(h, 1, () => true)).toBeNull();
  });

  it('keeps at most 200 paths', () => {
    let h = EMPTY_HISTORY;
    for (let i = 0; i < HISTORY_LIMIT + 5; i += 1) h = pushHistory(h, `n${i}`);
    expect(h.paths).toHaveLength(HISTORY_LIMIT);
    expect(h.paths[0]).toBe('n5');
    expect(h.cursor).toBe(HISTORY_LIMIT - 1);
  });
});

describe('neighbourhood mode', () => {
  const a = normalizeVaultEntry({ path: '/v/a.md', title: 'A' });
  const b = normalizeVaultEntry({ path: '/v/b.md', title: 'B' });
  const projects: SidebarSelection = { kind: 'sectionGroup', type: 'Project' };

  it('returns through A to Projects with two steps back', () => {
    let state: { selection: SidebarSelection; history: SidebarSelection[] } = { selection: projects, history: [] };
    const entered = toggleNeighborhood(state, a);
    expect(entered.action).toBe('enter');
    const switched = toggleNeighborhood(entered, b);
    expect(switched.action).toBe('switch');
    state = { selection: switched.selection, history: [...switched.history] };
    const first = leaveNeighborhood(state)!;
    expect(first.selection).toEqual({ kind: 'entity', entry: a });
    const second = leaveNeighborhood(first)!;
    expect(second.selection).toEqual(projects);
    expect(leaveNeighborhood(second)).toBeNull();
  });

  it('toggling the shown note leaves, to All Notes when entered directly', () => {
    const shown = { selection: { kind: 'entity', entry: a } as SidebarSelection, history: [] };
    const left = toggleNeighborhood(shown, a);
    expect(left).toMatchObject({ action: 'exit', selection: { kind: 'filter', filter: 'all' } });
  });
});
