import { describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { normalizeVaultEntry } from '../editor/normalize';
import { useVaultOpenedEvent, type VaultOpenedInputs } from './vaultOpenedEvent';

const events = vi.hoisted(() => [] as unknown[][]);
vi.mock('./telemetry', () => ({ captureEvent: (...args: unknown[]) => events.push(args) }));

const notes = (vault: string, count: number) => [
  ...Array.from({ length: count }, (_, i) => normalizeVaultEntry({ path: `${vault}/n${i}.md` })),
  normalizeVaultEntry({ path: `${vault}/photo.png`, fileKind: 'binary' }),
];

describe('vault_opened', () => {
  it('is recorded once per vault shown, when its own entries are in and git has answered', () => {
    events.length = 0;
    const state: VaultOpenedInputs = { vaultPath: '/a', loadedVault: '/a', loading: true, gitPresence: 'checking', entries: [] };
    const { rerender } = renderHook((inputs: VaultOpenedInputs) => useVaultOpenedEvent(inputs), { initialProps: state });
    // Loading, then loaded but git still checking: nothing yet.
    rerender({ ...state, loading: false, entries: notes('/a', 3) });
    expect(events).toEqual([]);
    rerender({ ...state, loading: false, entries: notes('/a', 3), gitPresence: 'ready' });
    expect(events).toEqual([['vault_opened', { has_git: 1, note_count: 3 }]]);
    // Drawn again, or its entries reloaded: not again.
    rerender({ ...state, loading: false, entries: notes('/a', 4), gitPresence: 'ready' });
    expect(events).toHaveLength(1);

    // A switch: for a render the store still holds the vault before, loaded, and git's
    // answer may already have come; the event waits for the new vault's entries.
    rerender({ vaultPath: '/b', loadedVault: '/a', loading: false, entries: notes('/a', 4), gitPresence: 'missing' });
    expect(events).toHaveLength(1);
    rerender({ vaultPath: '/b', loadedVault: '/b', loading: false, entries: notes('/b', 1), gitPresence: 'missing' });
    expect(events).toEqual([['vault_opened', { has_git: 1, note_count: 3 }], ['vault_opened', { has_git: 0, note_count: 1 }]]);
  });

  it('is not recorded without a vault', () => {
    events.length = 0;
    renderHook(() => useVaultOpenedEvent({ vaultPath: null, loadedVault: '', loading: false, gitPresence: 'missing', entries: [] }));
    expect(events).toEqual([]);
  });
});
