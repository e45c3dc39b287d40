// The page side of bench/first-run.mjs's status-bar figure, served by Vite so its imports
// resolve: the status bar as the App root draws it, its reloading flag turned on and off,
// each change timed from the render to the laid-out footer.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { StatusBar, type StatusBarProps } from '../src/statusbar/StatusBar';
import { createTranslator } from '../src/i18n/translate';

const noop = () => undefined;

export function run(changes = 40): { times: number[] } {
  const host = document.createElement('div');
  host.style.width = '1200px';
  document.body.appendChild(host);
  const t = createTranslator('en');
  const vaults = [{ label: 'Work', path: '/v/work' }, { label: 'Notes', path: '/v/notes' }, { label: 'Old', path: '/v/old', available: false }];
  // A fresh set of callbacks and items, as each render of the App root hands them.
  const props = (reloading: boolean): StatusBarProps => ({
    t,
    vaultMenu: { vaults, currentPath: '/v/work', onSwitch: noop, onRemove: noop, onCreateEmpty: noop, onOpenLocal: noop, onClone: noop },
    buildNumber: 'Alpha 2026.6.3.4',
    onCheckForUpdates: noop,
    vaultPath: null,
    profileHost: 'velto.app',
    offline: false,
    reloading,
    gitEnabled: true,
    modifiedCount: 12,
    onViewChanges: noop,
    onOpenHistory: noop,
    git: {
      isGitVault: true, syncStatus: 'idle', lastSyncMs: Date.now() - 60_000, conflictCount: 0,
      remote: { branch: 'main', hasRemote: true, ahead: 1, behind: 0 },
      onAddRemote: noop, onCommit: noop, onPullAndPush: noop, onTriggerSync: noop, onOpenConflicts: noop, onInitGit: noop,
    },
    mcpStatus: 'installed',
    onOpenMcpSetup: noop,
    ai: { icon: null, shortLabel: 'Claude', tooltip: 'Claude Code 2.1.0', warning: false, switcher: true, onOpenWorkspace: noop },
    zoom: 100,
    onResetZoom: noop,
    themeMode: 'light',
    settingsLoaded: true,
    onToggleTheme: noop,
    onOpenSettings: noop,
  });
  const root = createRoot(host);
  flushSync(() => root.render(createElement(StatusBar, props(false))));
  const times: number[] = [];
  for (let i = 0; i < changes; i += 1) {
    const t0 = performance.now();
    flushSync(() => root.render(createElement(StatusBar, props(i % 2 === 0))));
    void host.offsetWidth;
    times.push(performance.now() - t0);
  }
  const shown = !!host.querySelector('[data-testid="status-reloading"]') === (changes % 2 === 1);
  root.unmount();
  host.remove();
  if (!shown) throw new Error('the reloading notice did not follow the flag');
  return { times };
}
