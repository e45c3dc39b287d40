import { describe, expect, it, vi } from 'vitest';
import {
  actionErrorText, checkDesignatedVault, firstRunScreen, gettingStartedDefaultFolder, gettingStartedErrorMessage, lastPathSegment, type GateInputs,
} from './firstRun';

const ready: GateInputs = {
  settingsLoaded: true, telemetryConsent: false, vault: { status: 'ready', vaultPath: '/v' },
  knownVaultPaths: ['/v', '/w'], designatedPath: '/v', vaultSelectedExplicitly: true,
  onboardingCompleted: true, onboardingLanguage: 'en', mcpDialogOpen: false, agentsPromptDismissed: true,
};

describe('the first-run screens', () => {
  it.each<[string, Partial<GateInputs>, string]>([
    ['consent before everything', { telemetryConsent: null, onboardingCompleted: false }, 'consent'],
    ['no consent screen while the vault state loads', { telemetryConsent: null, vault: { status: 'loading' } }, 'layout'],
    ['welcome for a new user', { vault: { status: 'welcome', defaultPath: '/d' } }, 'welcome'],
    ['welcome for a missing workspace', { vault: { status: 'vault-missing', vaultPath: '/v', defaultPath: '/d' } }, 'welcome'],
    ['welcome while the only vault was never chosen', { knownVaultPaths: ['/v'], vaultSelectedExplicitly: false }, 'welcome'],
    ['the language wait', { onboardingCompleted: false, onboardingLanguage: undefined }, 'onboarding-locale-loading'],
    ['the onboarding', { onboardingCompleted: false }, 'onboarding'],
    ['no onboarding while the MCP dialog is open', { onboardingCompleted: false, mcpDialogOpen: true }, 'layout'],
    ['the AI agents prompt', { agentsPromptDismissed: false }, 'ai-agents-prompt'],
    ['the layout', {}, 'layout'],
  ])('%s', (_name, change, screen) => {
    expect(firstRunScreen({ ...ready, ...change })).toBe(screen);
  });
});

describe('the vault check', () => {
  function backend(exists: boolean | Error, activeVault: string | null) {
    const saved: unknown[] = [];
    const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
      if (command === 'get_default_vault_path') return '/home/u/Documents/Getting Started';
      if (command === 'check_vault_exists') {
        if (exists instanceof Error) throw exists;
        return exists;
      }
      if (command === 'load_vault_list') return { vaults: [{ label: 'v', path: '/v' }], active_vault: activeVault };
      if (command === 'save_vault_list') saved.push(args?.list);
      return null;
    });
    return { invoke, saved };
  }

  it.each([
    ['an existing vault is ready', true, '/v', true, { status: 'ready', vaultPath: '/v' }, 0],
    ['a new user gets the welcome; the active vault is cleared', false, '/v', false, { status: 'welcome', defaultPath: '/home/u/Documents/Getting Started' }, 1],
    ['a returning user whose vault moved', false, '/v', true, { status: 'vault-missing', vaultPath: '/v', defaultPath: '/home/u/Documents/Getting Started' }, 1],
    ['a vault that was not active is left in the list', false, '/other', true, { status: 'welcome', defaultPath: '/home/u/Documents/Getting Started' }, 0],
    ['a failing check counts as ready', new Error('io'), '/v', true, { status: 'ready', vaultPath: '/v' }, 0],
  ] as const)('%s', async (_name, exists, active, dismissed, expected, saves) => {
    const { invoke, saved } = backend(exists, active);
    expect(await checkDesignatedVault('/v', { invoke, welcomeDismissed: () => dismissed })).toEqual(expected);
    expect(saved).toHaveLength(saves);
    if (saves) expect(saved[0]).toEqual({ vaults: [{ label: 'v', path: '/v' }], active_vault: null, hidden_defaults: [] });
  });
});

describe('first-run texts', () => {
  it.each([
    ['fatal: repository not found', 'Could not download Getting Started vault. Check your GitHub access and try again.'],
    ['spawn git: No such file or directory (os error 2)', 'Git is required to download the Getting Started vault. Install Git and try again.'],
    ['Could not resolve host: github.com', 'Could not download Getting Started vault. Check your connection and try again.'],
    ['Target path is required', 'Target path is required'],
    ['\n  something odd  \nsecond', 'Could not download Getting Started vault: something odd'],
    ['', 'Could not download Getting Started vault: git reported an unknown error'],
  ])('clone failure %j', (message, shown) => {
    expect(gettingStartedErrorMessage(new Error(message))).toBe(shown);
  });

  it('builds folders, labels and action errors', () => {
    expect([gettingStartedDefaultFolder(' /home/u/ '), gettingStartedDefaultFolder('C:\\Users\\u\\'), gettingStartedDefaultFolder('  ')])
      .toEqual(['/home/u/Getting Started', 'C:\\Users\\u\\Getting Started', 'Getting Started']);
    expect([lastPathSegment('/home/u/Notes//'), lastPathSegment('C:\\a\\b'), lastPathSegment('/')]).toEqual(['Notes', 'b', 'Vault']);
    expect([actionErrorText('Could not open vault', new Error('denied')), actionErrorText('Failed to open folder', '')]).toEqual(['Could not open vault: denied', 'Failed to open folder']);
  });
});
