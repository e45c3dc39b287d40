import { describe, expect, it, vi } from 'vitest';
import { allVaults, cleanStoredVaults, clonedPathFromAnswer, cloneTargetSuggestion, isPlaceableClonePath, VaultListController, type StoredVaultList, type VaultListDeps } from './vaultList';

const DEFAULT = '/home/u/Documents/Getting Started';

interface Fake {
  controller: VaultListController;
  deps: VaultListDeps;
  saved: StoredVaultList[];
  bridge: Array<string | null>;
  switches: string[];
  toasts: string[];
  calls: string[];
}

function setUp(stored: StoredVaultList, existing: string[], overrides: Partial<VaultListDeps> = {}, handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}): Fake {
  const saved: StoredVaultList[] = [];
  const bridge: Array<string | null> = [];
  const switches: string[] = [];
  const toasts: string[] = [];
  const calls: string[] = [];
  const deps: VaultListDeps = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push(cmd);
      if (handlers[cmd]) return handlers[cmd](args);
      switch (cmd) {
        case 'load_vault_list': return JSON.parse(JSON.stringify(stored));
        case 'get_default_vault_path': return DEFAULT;
        case 'check_vault_exists': return existing.includes(args.path as string);
        case 'save_vault_list': saved.push(args.list as StoredVaultList); return null;
        case 'sync_mcp_bridge_vault': bridge.push(args.vaultPath as string | null); return 'ok';
        default: throw new Error(`unexpected ${cmd}`);
      }
    }),
    pickFolder: vi.fn(async () => null),
    onSwitch: (path) => switches.push(path),
    onToast: (text) => toasts.push(text),
    beforeSwitch: async () => true,
    capture: vi.fn(),
    ...overrides,
  };
  return { controller: new VaultListController(deps), deps, saved, bridge, switches, toasts, calls };
}

const list = (vaults: Array<[string, string]>, active: string | null, hidden: string[] = []): StoredVaultList => ({
  vaults: vaults.map(([label, path]) => ({ label, path })),
  active_vault: active,
  hidden_defaults: hidden,
});

describe('loading the vault list', () => {
  it.each([
    {
      name: 'an unavailable Getting Started entry as active opens the first other vault and writes the cleaned list',
      stored: list([['Getting Started', '/old/Getting Started'], ['work', '/v/work']], '/old/Getting Started'),
      existing: ['/v/work'],
      shown: '/v/work', selected: '/v/work', vaults: ['/v/work'], writes: 1,
    },
    {
      name: 'the default path stored among the vaults is dropped; as active it stays when the default exists',
      stored: list([['Getting Started', DEFAULT], ['work', '/v/work']], DEFAULT),
      existing: [DEFAULT, '/v/work'],
      shown: DEFAULT, selected: DEFAULT, vaults: ['/v/work'], writes: 1,
    },
    {
      name: 'an active default with no other vault shows the default and selects nothing',
      stored: list([], DEFAULT),
      existing: [DEFAULT],
      shown: DEFAULT, selected: null, vaults: [], writes: 1,
    },
    {
      name: 'an unavailable vault of the user stays listed and is opened',
      stored: list([['work', '/v/work']], '/v/work'),
      existing: [],
      shown: '/v/work', selected: '/v/work', vaults: ['/v/work'], writes: 0,
    },
  ])('$name', async ({ stored, existing, shown, selected, vaults, writes }) => {
    const f = setUp(stored, existing);
    await f.controller.load();
    await f.controller.flushPersistence();
    const s = f.controller.getState();
    expect([s.vaultPath, s.selectedVaultPath, s.loaded]).toEqual([shown, selected, true]);
    expect(s.vaults.map((v) => v.path)).toEqual(vaults);
    expect(f.saved).toHaveLength(writes);
    expect(f.switches).toEqual([]);  // the first vault shown is no switch
    expect(f.bridge).toEqual([selected]);
  });

  it('a failed list load counts as an empty list and still ends loading', async () => {
    const f = setUp(list([], null), [], {}, { load_vault_list: () => { throw new Error('disk'); } });
    await f.controller.load();
    expect(f.controller.getState()).toMatchObject({ loaded: true, vaultPath: DEFAULT, selectedVaultPath: null, vaults: [] });
  });

  it('a load that ends after the window went away changes nothing', async () => {
    const f = setUp(list([['work', '/v/work']], '/v/work'), ['/v/work']);
    const loading = f.controller.load();
    f.controller.detach();
    await loading;
    expect(f.controller.getState().loaded).toBe(false);
    expect(f.switches).toEqual([]);
  });

  it('cleanStoredVaults keeps everything without a default path', () => {
    const stored = [{ label: 'Getting Started', path: '/x', available: false }];
    expect(cleanStoredVaults(stored, '/x', '', false)).toEqual({ vaults: stored, active: '/x' });
  });
});

describe('changing vaults', () => {
  async function loaded(stored: StoredVaultList, existing: string[], overrides: Partial<VaultListDeps> = {}) {
    const f = setUp(stored, existing, overrides);
    await f.controller.load();
    await f.controller.flushPersistence();
    f.switches.length = 0;
    return f;
  }

  it('a failed write of the pending text stops the switch', async () => {
    const f = await loaded(list([['a', '/v/a'], ['b', '/v/b']], '/v/a'), ['/v/a', '/v/b'], { beforeSwitch: async () => false });
    expect(await f.controller.switchVault('/v/b')).toBe(false);
    expect(f.controller.getState().vaultPath).toBe('/v/a');
    expect(f.switches).toEqual([]);
  });

  it('a switch stores the new active vault before showing it, records the event and repoints the bridge', async () => {
    const f = await loaded(list([['a', '/v/a'], ['b', '/v/b']], '/v/a'), ['/v/a', '/v/b']);
    // The backend lets commands touch only the stored active vault.
    const storedWhenShown: Array<string | null | undefined> = [];
    f.controller.subscribe(() => storedWhenShown.push(f.saved.at(-1)?.active_vault));
    await f.controller.switchVault('/v/b');
    expect(storedWhenShown[0]).toBe('/v/b');
    await f.controller.flushPersistence();
    expect(f.deps.capture).toHaveBeenCalledWith('vault_switched');
    expect(f.saved.at(-1)?.active_vault).toBe('/v/b');
    expect(f.bridge.at(-1)).toBe('/v/b');
  });

  it('opening a folder already listed switches to it without a duplicate', async () => {
    const f = await loaded(list([['a', '/v/a'], ['b', '/v/b']], '/v/a'), ['/v/a', '/v/b'], { pickFolder: async () => '/v/b' });
    await f.controller.handleOpenLocalFolder();
    expect(f.controller.getState().vaults.map((v) => v.path)).toEqual(['/v/a', '/v/b']);
    expect(f.switches).toEqual(['/v/b']);
    expect(f.toasts).toEqual(['Vault "b" opened']);
  });

  it('registering checks the folder first and saves the new active vault before switching', async () => {
    const f = await loaded(list([['a', '/v/a']], '/v/a'), ['/v/a', '/v/new']);
    await expect(f.controller.registerVaultSelection('/v/gone', 'gone')).rejects.toThrow('Selected folder is not available');
    expect(f.controller.getState().vaults).toHaveLength(1);
    await f.controller.registerVaultSelection('/v/new', 'new');
    expect(f.saved.at(-1)).toEqual(list([['a', '/v/a'], ['new', '/v/new']], '/v/new'));
    expect(f.controller.getState().vaultPath).toBe('/v/new');
  });

  it.each([
    { name: 'the only vault stays shown with nothing selected', vaults: [['a', '/v/a']] as Array<[string, string]>, hidden: [], remove: '/v/a', shown: '/v/a', selected: null, hiddenAfter: [], toast: 'Vault "a" removed from list' },
    { name: 'the shown vault gives way to the visible default', vaults: [['a', '/v/a']] as Array<[string, string]>, hidden: [], existing: [DEFAULT], remove: '/v/a', shown: DEFAULT, selected: DEFAULT, hiddenAfter: [], toast: 'Vault "a" removed from list' },
    { name: 'a hidden default is no candidate', vaults: [['a', '/v/a']] as Array<[string, string]>, hidden: [DEFAULT], existing: [DEFAULT], remove: '/v/a', shown: '/v/a', selected: null, hiddenAfter: [DEFAULT], toast: 'Vault "a" removed from list' },
    { name: 'the visible default is hidden, not deleted', vaults: [['a', '/v/a']] as Array<[string, string]>, hidden: [], existing: [DEFAULT], active: DEFAULT, remove: DEFAULT, shown: '/v/a', selected: '/v/a', hiddenAfter: [DEFAULT], toast: 'Vault "Getting Started" removed from list' },
    { name: 'another vault only leaves the list', vaults: [['a', '/v/a'], ['b', '/v/b']] as Array<[string, string]>, hidden: [], remove: '/v/b', shown: '/v/a', selected: '/v/a', hiddenAfter: [], toast: 'Vault "b" removed from list' },
  ])('removing: $name', async ({ vaults, hidden, existing = [], active, remove, shown, selected, hiddenAfter, toast }) => {
    const f = await loaded(list(vaults, active ?? vaults[0][1], hidden), [...existing, ...vaults.map(([, p]) => p)]);
    await f.controller.removeVault(remove);
    await f.controller.flushPersistence();
    const s = f.controller.getState();
    expect([s.vaultPath, s.selectedVaultPath]).toEqual([shown, selected]);
    expect(s.hiddenDefaults).toEqual(hiddenAfter);
    expect(f.saved.at(-1)?.active_vault).toBe(selected);
    expect(f.toasts).toEqual([toast]);
    expect(f.calls).not.toContain('delete_vault_folder');
    expect(allVaults(s).some((v) => v.path === remove)).toBe(false);
  });

  it.each([
    ['Choose an empty folder to create a new vault', 'Choose an empty folder to create a new vault'],
    ['disk full', 'Could not create empty vault: disk full'],
  ])('a failed empty vault "%s" toasts "%s"', async (failure, toast) => {
    const f = setUp(list([], null), [], { pickFolder: async () => '/v/x' }, { create_empty_vault: () => { throw failure; } });
    await f.controller.load();
    await f.controller.handleCreateEmptyVault();
    expect(f.toasts).toEqual([toast]);
  });

  it.each([
    ['fatal: unable to access https://example/', 'Getting Started requires internet. Clone it later.'],
    ['permission denied', 'Could not prepare Getting Started vault: permission denied'],
  ])('a failed Getting Started restore "%s" toasts "%s"', async (failure, toast) => {
    const f = setUp(list([], null), [], {}, { create_getting_started_vault: () => { throw failure; } });
    await f.controller.load();
    await f.controller.restoreGettingStarted();
    expect(f.toasts).toEqual([toast]);
  });
});

describe('clone helpers', () => {
  it.each([
    ['git@github.com:me/notes.git', '~/Vaults/notes'],
    ['https://github.com/me/notes.git/', '~/Vaults/notes'],
    ['https://github.com/me/notes', '~/Vaults/notes'],
    ['git@host:notes.GIT', '~/Vaults/notes'],
    ['https://github.com/', '~/Vaults/github.com'],
    ['', ''],
  ])('%s suggests %j', (url, target) => {
    expect(cloneTargetSuggestion(url)).toBe(target);
  });

  it('takes the expanded path from the answer and refuses relative targets', () => {
    expect(clonedPathFromAnswer('Cloned to /home/u/Vaults/notes')).toBe('/home/u/Vaults/notes');
    expect(clonedPathFromAnswer(null)).toBeNull();
    expect(['/abs', '~/x', 'Vaults/x', '~user/x', './x'].map(isPlaceableClonePath)).toEqual([true, true, false, false, false]);
  });
});
