import { afterEach, describe, expect, it, vi } from 'vitest';
import { StrictMode } from 'react';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';

const calls: string[] = [];
vi.mock('../shell/backend', async (original) => ({
  ...(await original<typeof import('../shell/backend')>()),
  invokeCommand: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push(cmd);
    if (cmd === 'load_vault_list') return { vaults: [{ label: 'Work', path: '/work' }, { label: 'Home', path: '/home' }], active_vault: '/work', hidden_defaults: [] };
    if (cmd === 'get_default_vault_path') return '/d';
    if (cmd === 'check_vault_exists') return args.path !== '/d';
    return null;
  }),
}));

const { preloadVaultList } = await import('./earlyVaultList');
const { useVaultList } = await import('./useVaultList');

afterEach(cleanup);

describe('the vault list loaded ahead of the main window', () => {
  it('is taken over by the window: loaded once, then switched with the window\'s own callbacks', async () => {
    const early = preloadVaultList();
    await early.loaded;
    expect(calls.filter((c) => c === 'load_vault_list')).toHaveLength(1);
    const onSwitch = vi.fn();
    const beforeSwitch = vi.fn(async () => true);
    const hook = renderHook(() => useVaultList({ onSwitch, onToast: vi.fn(), beforeSwitch }), { wrapper: StrictMode });
    // Its first render already knows the list.
    expect(hook.result.current.loaded).toBe(true);
    expect(hook.result.current.vaultPath).toBe('/work');
    await act(() => hook.result.current.switchVault('/home'));
    expect(beforeSwitch).toHaveBeenCalled();
    expect(onSwitch).toHaveBeenCalledWith('/home');
    expect(calls.filter((c) => c === 'load_vault_list')).toHaveLength(1);
    hook.unmount();
    // A later window loads its own list.
    const later = renderHook(() => useVaultList({ onSwitch: vi.fn(), onToast: vi.fn(), beforeSwitch }));
    expect(later.result.current.loaded).toBe(false);
    await waitFor(() => expect(later.result.current.loaded).toBe(true));
    expect(calls.filter((c) => c === 'load_vault_list')).toHaveLength(2);
  });
});
