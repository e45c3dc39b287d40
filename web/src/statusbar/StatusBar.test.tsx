import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StatusBar, type StatusBarProps } from './StatusBar';
import { createTranslator } from '../i18n/translate';

afterEach(cleanup);

// The props the App root hands at one of its renders: new callbacks and item objects each time.
function rootRender(t: StatusBarProps['t'], changes: Partial<StatusBarProps> = {}, onOpenSettings = vi.fn()): StatusBarProps {
  return {
    t,
    vaultMenu: { vaults: VAULTS, currentPath: '/v', onSwitch: vi.fn(), onCreateEmpty: vi.fn() },
    buildNumber: 'b1',
    onCheckForUpdates: vi.fn(),
    vaultPath: null,
    profileHost: 'example.org',
    offline: false,
    reloading: false,
    gitEnabled: true,
    modifiedCount: 2,
    onViewChanges: vi.fn(),
    onOpenHistory: vi.fn(),
    git: { isGitVault: true, syncStatus: 'idle', lastSyncMs: null, conflictCount: 0, remote: { branch: 'main', hasRemote: false, ahead: 0, behind: 0 }, onCommit: vi.fn(), onPullAndPush: vi.fn(), onTriggerSync: vi.fn(), onOpenConflicts: vi.fn(), onInitGit: vi.fn() },
    mcpStatus: 'installed',
    onOpenMcpSetup: vi.fn(),
    ai: null,
    zoom: 100,
    onResetZoom: vi.fn(),
    themeMode: 'light',
    settingsLoaded: true,
    onToggleTheme: vi.fn(),
    onOpenSettings,
    ...changes,
  } as StatusBarProps;
}
const VAULTS = [{ label: 'Vault', path: '/v' }];

describe('StatusBar', () => {
  it('draws again only when what it shows changes, and its buttons reach the latest callbacks', () => {
    const english = createTranslator('en');
    const t = vi.fn(english) as unknown as StatusBarProps['t'];
    const { rerender } = render(<StatusBar {...rootRender(t)} />);
    const drawn = () => (t as unknown as ReturnType<typeof vi.fn>).mock.calls.length;
    const first = drawn();
    expect(first).toBeGreaterThan(0);

    // The root's renders that change nothing shown: new callbacks, equal items.
    const latest = vi.fn();
    rerender(<StatusBar {...rootRender(t, {}, vi.fn())} />);
    rerender(<StatusBar {...rootRender(t, {}, latest)} />);
    expect(drawn()).toBe(first);
    fireEvent.click(screen.getByTestId('status-settings'));
    expect(latest).toHaveBeenCalledTimes(1);

    // The reloading flag, a nested value and a new translator are each drawn.
    rerender(<StatusBar {...rootRender(t, { reloading: true })} />);
    expect(screen.getByTestId('status-reloading')).toBeTruthy();
    const afterFlag = drawn();
    expect(afterFlag).toBeGreaterThan(first);
    rerender(<StatusBar {...rootRender(t, { reloading: true, git: { ...rootRender(t).git!, remote: { branch: 'main', hasRemote: true, ahead: 1, behind: 0 } } })} />);
    expect(drawn()).toBeGreaterThan(afterFlag);
    const french = vi.fn(createTranslator('fr')) as unknown as StatusBarProps['t'];
    rerender(<StatusBar {...rootRender(french, { reloading: true })} />);
    expect(screen.getByTestId('status-reloading').getAttribute('title')).toBe(createTranslator('fr')('status.vault.reloadingTooltip'));
    // An optional action that goes away takes its menu entry with it.
    rerender(<StatusBar {...rootRender(french, { vaultMenu: { vaults: VAULTS, currentPath: '/v', onSwitch: vi.fn() } })} />);
    fireEvent.click(screen.getByTestId('status-vault-menu'));
    expect(screen.queryByTestId('status-vault-create-empty')).toBeNull();
  });
});
