import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StrictMode } from 'react';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { WelcomeScreen } from './WelcomeScreen';
import { precheckDesignatedVault, useVaultOnboarding, type VaultOnboardingDeps } from './useVaultOnboarding';
import { NativeFolderPickerBlockedError } from '../shell/pickFolder';

afterEach(cleanup);
beforeEach(() => localStorage.clear());

describe('the welcome screen', () => {
  it('focuses the first card, walks the cards with Tab and the arrows, and runs the focused one', () => {
    const onCreate = vi.fn();
    const onOpenFolder = vi.fn();
    render(<WelcomeScreen mode="welcome" creating={false} error={null} onCreate={onCreate} onOpenFolder={onOpenFolder} />);
    expect(document.activeElement?.id).toBe('welcome-create-new');
    (document.activeElement as HTMLElement).blur();
    // With the focus on the page, the first card counts as focused.
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onCreate).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement?.id).toBe('welcome-open-folder');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement?.id).toBe('welcome-create-new');
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    fireEvent.keyDown(window, { key: ' ' });
    expect(onOpenFolder).toHaveBeenCalledTimes(1);
  });

  it('shows the missing-workspace texts, the spinner while creating and the error as an alert', () => {
    const onCreate = vi.fn();
    render(<WelcomeScreen mode="vault-missing" creating error="Could not open vault: denied" onCreate={onCreate} onOpenFolder={vi.fn()} />);
    expect(screen.getByText('Workspace not found')).toBeTruthy();
    expect(screen.getByText('Creating workspace…')).toBeTruthy();
    expect(screen.getByTestId('welcome-open-folder').hasAttribute('disabled')).toBe(true);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onCreate).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('Could not open vault: denied');
  });
});

describe('the welcome actions', () => {
  function setup(invoke: VaultOnboardingDeps['invoke'], pickFolder: VaultOnboardingDeps['pickFolder'], register = vi.fn().mockResolvedValue(undefined)) {
    const onVaultReady = vi.fn();
    const hook = renderHook(() => useVaultOnboarding({ listLoaded: true, designatedPath: '/gone', register, onVaultReady, deps: { invoke, pickFolder } }));
    return { hook, register, onVaultReady };
  }
  const absent = (cmd: string) => Promise.resolve(cmd === 'get_default_vault_path' ? '/d' : cmd === 'check_vault_exists' ? false : { vaults: [], active_vault: null });

  it('creates an empty vault, registers it under its last segment and reports it ready', async () => {
    const invoke = vi.fn((cmd: string) => (cmd === 'create_empty_vault' ? Promise.resolve('/home/ann/Work/') : absent(cmd)));
    const { hook, register, onVaultReady } = setup(invoke, vi.fn().mockResolvedValue('/home/ann/Work/'));
    await waitFor(() => expect(hook.result.current.state.status).toBe('welcome'));
    await act(() => hook.result.current.createEmptyVault());
    expect(invoke).toHaveBeenCalledWith('create_empty_vault', { targetPath: '/home/ann/Work/' });
    expect(register).toHaveBeenCalledWith('/home/ann/Work/', 'Work');
    expect(onVaultReady).toHaveBeenCalledWith('/home/ann/Work/', 'empty');
    expect(hook.result.current.state).toEqual({ status: 'ready', vaultPath: '/home/ann/Work/' });
    expect(localStorage.getItem('velto_welcome_dismissed')).toBe('1');
  });

  it.each<[string, () => ReturnType<typeof setup>, 'create' | 'open', string]>([
    ['a chooser failure', () => setup(absent, vi.fn().mockRejectedValue(new Error('no portal'))), 'create', 'Could not choose where to create your vault: no portal'],
    ['the blocked chooser', () => setup(absent, vi.fn().mockRejectedValue(new NativeFolderPickerBlockedError())), 'open', new NativeFolderPickerBlockedError().message],
    ['a creation failing with a text', () => setup((cmd) => (cmd === 'create_empty_vault' ? Promise.reject('Choose an empty folder') : absent(cmd)), vi.fn().mockResolvedValue('/x')), 'create', 'Choose an empty folder'],
    ['a creation failing with an error', () => setup((cmd) => (cmd === 'create_empty_vault' ? Promise.reject(new Error('io')) : absent(cmd)), vi.fn().mockResolvedValue('/x')), 'create', 'Failed to create vault: io'],
    ['a refused registration', () => setup(absent, vi.fn().mockResolvedValue('/x'), vi.fn().mockRejectedValue(new Error('list locked'))), 'open', 'Could not open vault: list locked'],
  ])('%s shows its error and leaves the screen', async (_name, make, action, error) => {
    const { hook, onVaultReady } = make();
    await waitFor(() => expect(hook.result.current.state.status).toBe('welcome'));
    await act(() => (action === 'create' ? hook.result.current.createEmptyVault() : hook.result.current.openFolder()));
    expect(hook.result.current.error).toBe(error);
    expect(hook.result.current.state.status).toBe('welcome');
    expect(hook.result.current.creating).toBeNull();
    expect(onVaultReady).not.toHaveBeenCalled();
  });

  it('does nothing when the chooser is cancelled', async () => {
    const { hook, register } = setup(absent, vi.fn().mockResolvedValue(null));
    await waitFor(() => expect(hook.result.current.state.status).toBe('welcome'));
    await act(() => hook.result.current.openFolder());
    expect(register).not.toHaveBeenCalled();
    expect(hook.result.current.error).toBeNull();
  });
});

describe('the vault check made ahead of the window', () => {
  // A returning user whose active vault is gone: the check clears it from the stored list,
  // so asking a second time would answer "welcome" instead of "vault-missing".
  function backend() {
    const list = { vaults: [{ label: 'Gone', path: '/gone' }], active_vault: '/gone' as string | null, hidden_defaults: [] };
    const calls: string[] = [];
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push(`${cmd}${args.path ? ` ${String(args.path)}` : ''}`);
      if (cmd === 'get_default_vault_path') return '/d';
      if (cmd === 'check_vault_exists') return false;
      if (cmd === 'load_vault_list') return structuredClone(list);
      if (cmd === 'save_vault_list') list.active_vault = (args.list as typeof list).active_vault;
      return null;
    });
    return { invoke, calls };
  }

  it('is the window\'s first state and is not asked again, then another path is checked afresh', async () => {
    localStorage.setItem('velto_welcome_dismissed', '1');
    const { invoke, calls } = backend();
    await expect(precheckDesignatedVault('/gone', { invoke })).resolves.toEqual({ status: 'vault-missing', vaultPath: '/gone', defaultPath: '/d' });
    calls.length = 0;
    const options = { listLoaded: true, designatedPath: '/gone', register: vi.fn(), onVaultReady: vi.fn(), deps: { invoke, pickFolder: vi.fn() } };
    const hook = renderHook((props: typeof options) => useVaultOnboarding(props), { initialProps: options, wrapper: StrictMode });
    expect(hook.result.current.state).toEqual({ status: 'vault-missing', vaultPath: '/gone', defaultPath: '/d' });
    await act(async () => {
      await Promise.resolve();
    });
    expect(hook.result.current.state.status).toBe('vault-missing');
    expect(calls).toEqual([]);
    hook.rerender({ ...options, designatedPath: '/other' });
    await waitFor(() => expect(hook.result.current.state.status).toBe('welcome'));
    expect(calls).toContain('check_vault_exists /other');
    // The prechecked path designated again is a new check.
    calls.length = 0;
    hook.rerender(options);
    await waitFor(() => expect(calls).toContain('check_vault_exists /gone'));
  });

  it('is not used before the list has loaded or for another path', async () => {
    const { invoke } = backend();
    await precheckDesignatedVault('/gone', { invoke });
    const hook = renderHook(() => useVaultOnboarding({ listLoaded: false, designatedPath: null, register: vi.fn(), onVaultReady: vi.fn(), deps: { invoke, pickFolder: vi.fn() } }));
    expect(hook.result.current.state).toEqual({ status: 'loading' });
    const other = renderHook(() => useVaultOnboarding({ listLoaded: true, designatedPath: '/else', register: vi.fn(), onVaultReady: vi.fn(), deps: { invoke, pickFolder: vi.fn() } }));
    expect(other.result.current.state).toEqual({ status: 'loading' });
    await waitFor(() => expect(other.result.current.state.status).toBe('welcome'));
  });
});

describe('a vault that goes missing while shown', () => {
  it('checked again, shows the missing workspace once however many loads report it', async () => {
    localStorage.setItem('velto_welcome_dismissed', '1');
    const list = { vaults: [{ label: 'Work', path: '/work' }], active_vault: '/work' as string | null, hidden_defaults: [] };
    let present = true;
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === 'get_default_vault_path') return '/d';
      if (cmd === 'check_vault_exists') return present;
      if (cmd === 'load_vault_list') return structuredClone(list);
      if (cmd === 'save_vault_list') list.active_vault = (args.list as typeof list).active_vault;
      return null;
    });
    const hook = renderHook(() => useVaultOnboarding({ listLoaded: true, designatedPath: '/work', register: vi.fn(), onVaultReady: vi.fn(), deps: { invoke, pickFolder: vi.fn() } }));
    await waitFor(() => expect(hook.result.current.state).toEqual({ status: 'ready', vaultPath: '/work' }));
    present = false;
    // The note load and the list's reload both find it gone, at the same time and later.
    const missing = { status: 'vault-missing', vaultPath: '/work', defaultPath: '/d' };
    await act(async () => {
      await expect(Promise.all([hook.result.current.recheck(), hook.result.current.recheck()])).resolves.toEqual([missing, missing]);
    });
    await act(async () => {
      await expect(hook.result.current.recheck()).resolves.toEqual(missing);
    });
    expect(hook.result.current.state).toEqual(missing);
    expect(list.active_vault).toBeNull();
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'check_vault_exists')).toHaveLength(2);
  });
});
