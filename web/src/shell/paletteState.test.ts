import { describe, expect, it } from 'vitest';
import { initialAgentStatuses, type AgentStatusMap } from '../ai/agentCatalog';
import { guidanceRestorable, listPropertiesScopeOf, noteFolderOf, paletteAgents, viewMoves } from './paletteState';
import type { SavedView } from '../editor/normalize';

describe('the palette state read from the main window', () => {
  it.each([
    [{ kind: 'filter', filter: 'all' }, true, 'all'],
    [{ kind: 'filter', filter: 'inbox' }, true, 'inbox'],
    // With organisation off the Inbox is All Notes' list and has no picker of its own.
    [{ kind: 'filter', filter: 'inbox' }, false, null],
    [{ kind: 'view', filename: 'a.yml' }, true, 'view'],
    [{ kind: 'filter', filter: 'changes' }, true, null],
  ] as const)('column picker of %j (organisation %s) is %s', (selection, explicit, scope) => {
    expect(listPropertiesScopeOf(selection, explicit)).toBe(scope);
  });

  it('reads a note folder relative to the vault and the moves a view allows', () => {
    expect(noteFolderOf('/v/a/b/n.md', '/v/')).toBe('a/b');
    expect(noteFolderOf('/v/n.md', '/v')).toBe('');
    const views = ['a.yml', 'b.yml', 'c.yml'].map((filename) => ({ filename, definition: { name: filename } }) as SavedView);
    expect(viewMoves(views, 'a.yml')).toEqual({ up: false, down: true });
    expect(viewMoves(views, 'c.yml')).toEqual({ up: true, down: false });
    expect(viewMoves(views, null)).toEqual({ up: false, down: false });
  });

  it('offers the switch entries once every agent status is known, the cycle before', () => {
    const checking = paletteAgents(initialAgentStatuses(), 'codex', true);
    expect(checking).toMatchObject({ known: false, defaultId: null, defaultLabel: 'Codex' });
    const statuses = Object.fromEntries(Object.keys(initialAgentStatuses()).map((id) => [id, { status: id === 'gemini' ? 'installed' : 'missing', version: null }])) as AgentStatusMap;
    const known = paletteAgents(statuses, 'codex', true);
    expect(known).toMatchObject({ known: true, defaultId: 'codex' });
    expect(known.installed.map((a) => a.id)).toEqual(['gemini']);
  });

  it.each([
    [{ agentsState: 'managed', claudeState: 'missing', geminiState: 'managed', canRestore: true }, true],
    [{ agentsState: 'managed', claudeState: 'missing', geminiState: 'checking', canRestore: true }, false],
    [{ agentsState: 'broken', claudeState: 'managed', geminiState: 'managed', canRestore: false }, false],
    [{ agentsState: 'managed', claudeState: 'custom', geminiState: 'managed', canRestore: true }, false],
  ] as const)('guidance %j restorable: %s', (status, expected) => {
    expect(guidanceRestorable(status)).toBe(expected);
  });
});
