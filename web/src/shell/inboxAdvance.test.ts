import { describe, expect, it, vi } from 'vitest';
import { inboxAdvanceTarget, toggleOrganizedAndAdvance } from './inboxAdvance';

const inbox = { kind: 'filter', filter: 'inbox' } as const;
const base = { enabled: true, selection: inbox, path: '/v/b.md', organized: false, activePath: '/v/b.md', visiblePaths: ['/v/a.md', '/v/b.md', '/v/c.md'] };

describe('auto-advance after organising an Inbox note', () => {
  it.each([
    ['the next note of the list', {}, '/v/c.md'],
    ['not with the setting off', { enabled: false }, null],
    ['not when unorganising', { organized: true }, null],
    ['not outside the Inbox', { selection: { kind: 'filter', filter: 'all' } as const }, null],
    ['not for a note that is not the open one', { activePath: '/v/a.md' }, null],
    ['nothing after the last row', { path: '/v/c.md', activePath: '/v/c.md' }, null],
  ])('%s', (_name, change, expected) => {
    expect(inboxAdvanceTarget({ ...base, ...change })).toBe(expected);
  });

  it('opens the next note only after a successful toggle, while the user is still on the note', async () => {
    const open = vi.fn();
    const run = (ok: boolean, active: string, requested: string | null = active) => ({ toggle: async () => ok, activePath: () => active, requestedPath: () => requested, open });
    await toggleOrganizedAndAdvance('/v/b.md', '/v/c.md', run(false, '/v/b.md'));
    await toggleOrganizedAndAdvance('/v/b.md', '/v/c.md', run(true, '/v/a.md'));
    await toggleOrganizedAndAdvance('/v/b.md', '/v/c.md', run(true, '/v/b.md', '/v/a.md'));
    expect(open).not.toHaveBeenCalled();
    await toggleOrganizedAndAdvance('/v/b.md', '/v/c.md', run(true, '/v/b.md'));
    expect(open).toHaveBeenCalledWith('/v/c.md');
  });
});
