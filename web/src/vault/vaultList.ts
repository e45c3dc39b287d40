// The known vaults as the main window sees them, which one is shown and which one the user
// chose. Headless: the hook in useVaultList.ts binds it to React; every backend call goes
// through the deps, so the rules are tested without a window.
import type { Invoke } from '../shell/backend';
import { errorText } from '../shell/backend';
import { joinErrorMessage } from '../shell/pickFolder';

export const GETTING_STARTED_LABEL = 'Getting Started';

export interface VaultListItem {
  label: string;
  path: string;
  /** Whether the folder was there when the list was loaded (true for vaults added here). */
  available: boolean;
}

export interface VaultListState {
  /** The vault shown in the window. */
  vaultPath: string;
  /** The vault the user chose, persisted as the active vault. */
  selectedVaultPath: string | null;
  /** The extra vaults: every known vault but the default one. */
  vaults: readonly VaultListItem[];
  hiddenDefaults: readonly string[];
  defaultAvailable: boolean;
  defaultPath: string;
  loaded: boolean;
}

/** The list as stored by the backend. */
export interface StoredVaultList {
  vaults: Array<{ label: string; path: string }>;
  active_vault: string | null;
  hidden_defaults: string[];
}

export interface VaultListDeps {
  invoke: Invoke;
  /** The folder picker: a path, or null when cancelled. */
  pickFolder(title: string): Promise<string | null>;
  /** The shown vault changed (not called when the first load shows nothing chosen). */
  onSwitch(path: string): void;
  onToast(text: string): void;
  /** Runs before the shown vault changes: false (a failed write) stops the change. */
  beforeSwitch(): Promise<boolean>;
  capture(event: string): void;
}

export const INITIAL_VAULT_LIST: VaultListState = {
  vaultPath: '',
  selectedVaultPath: null,
  vaults: [],
  hiddenDefaults: [],
  defaultAvailable: false,
  defaultPath: '',
  loaded: false,
};

/** The last segment of a path ("Local Vault" when there is none). */
export function vaultLabelFromPath(path: string, fallback = 'Local Vault'): string {
  const segment = path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() ?? '';
  return segment || fallback;
}

function defaultVault(state: VaultListState): VaultListItem | null {
  if (!state.defaultAvailable || state.defaultPath === '') return null;
  return { label: GETTING_STARTED_LABEL, path: state.defaultPath, available: true };
}

/** The visible default vault (if any) followed by the extra vaults. */
export function allVaults(state: VaultListState): VaultListItem[] {
  const def = defaultVault(state);
  const visible = def && !state.hiddenDefaults.includes(def.path) ? [def] : [];
  return [...visible, ...state.vaults];
}

export function isGettingStartedHidden(state: VaultListState): boolean {
  return state.defaultPath !== '' && state.hiddenDefaults.includes(state.defaultPath);
}

/** The JSON text compared before each write: what the backend would store. */
export function snapshotOf(vaults: readonly { label: string; path: string }[], activeVault: string | null, hiddenDefaults: readonly string[]): string {
  return JSON.stringify({ activeVault, hiddenDefaults, vaults: vaults.map(({ label, path }) => ({ label, path })) });
}

function stateSnapshot(state: VaultListState): string {
  return snapshotOf(state.vaults, state.selectedVaultPath, state.hiddenDefaults);
}

function storedListOf(state: VaultListState): StoredVaultList {
  return {
    vaults: state.vaults.map(({ label, path }) => ({ label, path })),
    active_vault: state.selectedVaultPath,
    hidden_defaults: [...state.hiddenDefaults],
  };
}

/**
 * The stored list without the entries the default vault replaces: its own path, and
 * Getting Started entries whose folder is gone. An active vault that was dropped gives
 * way to the first remaining vault, unless it is the default and that exists.
 */
export function cleanStoredVaults(
  stored: readonly VaultListItem[],
  active: string | null,
  defaultPath: string,
  defaultAvailable: boolean,
): { vaults: VaultListItem[]; active: string | null } {
  if (defaultPath === '') return { vaults: [...stored], active };
  const dropped = new Set<string>();
  const vaults = stored.filter((v) => {
    const drop = v.path === defaultPath || (v.label === GETTING_STARTED_LABEL && !v.available);
    if (drop) dropped.add(v.path);
    return !drop;
  });
  let nextActive = active;
  if (active !== null && dropped.has(active) && !(active === defaultPath && defaultAvailable)) {
    nextActive = vaults[0]?.path ?? null;
  }
  return { vaults, active: nextActive };
}

/**
 * The "Clone to" suggestion for a repository address: "~/Vaults/" and the repository's
 * name (its last segment after "/" or ":", without ".git"), or "" without a name.
 */
export function cloneTargetSuggestion(url: string): string {
  const trimmed = url.trim().replace(/\/+$/, '');
  const name = (trimmed.split(/[/:]/).pop() ?? '').replace(/\.git$/i, '');
  return name ? `~/Vaults/${name}` : '';
}

/** The vault path in a clone's answer ("Cloned to <path>", already expanded). */
export function clonedPathFromAnswer(answer: unknown): string | null {
  if (typeof answer !== 'string') return null;
  const prefix = 'Cloned to ';
  const path = answer.startsWith(prefix) ? answer.slice(prefix.length).trim() : '';
  return path || null;
}

/** A "Clone to" the backend can place: absolute, or under the home folder. */
export function isPlaceableClonePath(path: string): boolean {
  return path.startsWith('/') || path.startsWith('~/');
}

/** Texts of the Getting Started creation that mean the network is missing. */
function isOfflineFailure(message: string): boolean {
  return ['unable to access', 'Could not resolve host', 'network', 'timed out'].some((part) => message.includes(part));
}

function quoted(label: string): string {
  return `"${label}"`;
}

export class VaultListController {
  private state: VaultListState = INITIAL_VAULT_LIST;
  private listeners = new Set<() => void>();
  private persisted: string | null = null;
  private saving: Promise<void> = Promise.resolve();
  private bridgeTarget: string | null | undefined = undefined;
  private disposed = false;
  private loadStarted = false;

  constructor(private deps: VaultListDeps) {}

  setDeps(deps: VaultListDeps): void {
    this.deps = deps;
  }

  getState = (): VaultListState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The window went away: answers arriving later change nothing. */
  detach(): void {
    this.disposed = true;
  }

  attach(): void {
    this.disposed = false;
  }

  private apply(patch: Partial<VaultListState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
    if (this.state.loaded) {
      this.persist();
      this.syncBridge();
    }
  }

  // ---- persistence and the bridge -----------------------------------------------------

  /** Writes the list when it differs from what was last written or read. */
  private persist(): void {
    void this.write(() => this.state);
  }

  /** Writes the state given (read when its turn comes) unless it is what is stored. */
  private write(stateOf: () => VaultListState): Promise<void> {
    this.saving = this.saving.then(async () => {
      const state = stateOf();
      const snapshot = stateSnapshot(state);
      if (snapshot === this.persisted || this.disposed) return;
      try {
        await this.deps.invoke('save_vault_list', { list: storedListOf(state) });
        this.persisted = snapshot;
      } catch (error) {
        // The next change writes again.
        console.warn('[vaults] Failed to save the vault list:', error);
      }
    });
    return this.saving;
  }

  /**
   * A change of the shown vault: the backend lets commands touch only the stored active
   * vault, so the list is written before the window starts loading the new one.
   */
  private async showState(patch: Partial<VaultListState>): Promise<void> {
    const next = { ...this.state, ...patch };
    await this.write(() => next);
    this.apply(patch);
  }

  /** Waits for the writes started so far (tests, and callers that must see them land). */
  flushPersistence(): Promise<void> {
    return this.saving;
  }

  private syncBridge(): void {
    const trimmed = this.state.selectedVaultPath?.trim() ?? '';
    const target = trimmed === '' ? null : trimmed;
    if (target === this.bridgeTarget) return;
    this.bridgeTarget = target;
    this.deps.invoke('sync_mcp_bridge_vault', { vaultPath: target }).catch((error) => {
      console.warn('[vaults] Failed to point the MCP bridge at the vault:', error);
    });
  }

  // ---- loading ------------------------------------------------------------------------

  async load(): Promise<void> {
    if (this.loadStarted) return;
    this.loadStarted = true;
    const { invoke } = this.deps;
    const exists = (path: string) => invoke('check_vault_exists', { path }).then((answer) => answer === true, () => false);
    try {
      const [list, defaultPathAnswer] = await Promise.all([
        invoke('load_vault_list', {}).then((answer) => answer as Partial<StoredVaultList> | null, (error) => {
          console.warn('[vaults] Failed to load the vault list:', error);
          return null;
        }),
        invoke('get_default_vault_path', {}).then((answer) => (typeof answer === 'string' ? answer : ''), () => ''),
      ]);
      const storedVaults = Array.isArray(list?.vaults) ? list.vaults.filter((v) => v && typeof v.path === 'string') : [];
      const storedActive = typeof list?.active_vault === 'string' ? list.active_vault : null;
      const hiddenDefaults = Array.isArray(list?.hidden_defaults) ? list.hidden_defaults.filter((p): p is string => typeof p === 'string') : [];
      const defaultPath = defaultPathAnswer;
      const [checked, defaultAvailable] = await Promise.all([
        Promise.all(storedVaults.map(async (v) => ({ label: typeof v.label === 'string' ? v.label : '', path: v.path, available: await exists(v.path) }))),
        defaultPath === '' ? Promise.resolve(false) : exists(defaultPath),
      ]);
      if (this.disposed) return;
      // The stored list as read: a cleaned list differs from it and is written back.
      this.persisted = snapshotOf(storedVaults, storedActive, hiddenDefaults);
      const cleaned = cleanStoredVaults(checked, storedActive, defaultPath, defaultAvailable);
      const open = cleaned.active === defaultPath && cleaned.vaults.length === 0 ? null : cleaned.active;
      await this.showState({
        vaults: cleaned.vaults,
        hiddenDefaults,
        defaultAvailable,
        defaultPath,
        vaultPath: open ?? defaultPath,
        selectedVaultPath: open,
        loaded: true,
      });
      // Not a switch: no vault was shown before, so there is nothing to reset, and a
      // selection made while the list loaded stays.
    } catch (error) {
      console.warn('[vaults] Failed to load the vault list:', error);
      this.apply({ loaded: true });
    }
  }

  // ---- switching ----------------------------------------------------------------------

  /** Shows path (with the list changes given); the pending text of the shown vault is written first. */
  private async show(path: string, record: boolean, listPatch: Partial<VaultListState> = {}): Promise<boolean> {
    if (path !== this.state.vaultPath && !(await this.deps.beforeSwitch())) return false;
    if (record) this.deps.capture('vault_switched');
    await this.showState({ ...listPatch, selectedVaultPath: path, vaultPath: path });
    this.deps.onSwitch(path);
    return true;
  }

  switchVault = (path: string): Promise<boolean> => this.show(path, true);

  /** The list with path known under label (the default vault made visible instead). */
  private withVault(path: string, label: string): Partial<VaultListState> {
    const s = this.state;
    if (s.defaultPath !== '' && path === s.defaultPath) {
      return {
        defaultAvailable: true,
        hiddenDefaults: s.hiddenDefaults.filter((p) => p !== path),
        vaults: s.vaults.filter((v) => v.path !== path),
      };
    }
    const known = s.vaults.some((v) => v.path === path);
    return {
      vaults: known
        ? s.vaults.map((v) => (v.path === path ? { label: v.label || label, path, available: true } : v))
        : [...s.vaults, { label, path, available: true }],
    };
  }

  /** Adds path (checked first unless told not to), saves the list at once and shows it. */
  registerVaultSelection = async (path: string, label: string, options: { verifyAvailability?: boolean } = {}): Promise<void> => {
    if (options.verifyAvailability !== false) {
      const available = await this.deps.invoke('check_vault_exists', { path }).then((a) => a === true, () => false);
      if (!available) throw new Error('Selected folder is not available');
    }
    // The list is written, with the new vault active, before the window shows it.
    await this.show(path, true, this.withVault(path, label));
  };

  /** Adds path and shows it (no availability check). */
  syncVaultSelection = (path: string, label: string): Promise<boolean> => this.show(path, true, this.withVault(path, label));

  /** A vault handed over ready (welcome screen, Getting Started): known ones are switched to. */
  openReadyVault = (path: string): Promise<boolean> => {
    if (allVaults(this.state).some((v) => v.path === path)) return this.switchVault(path);
    return this.syncVaultSelection(path, vaultLabelFromPath(path));
  };

  // ---- adding -------------------------------------------------------------------------

  private async pick(title: string, failureContext: string): Promise<string | null> {
    try {
      return await this.deps.pickFolder(title);
    } catch (error) {
      this.deps.onToast(joinErrorMessage(failureContext, error));
      return null;
    }
  }

  handleOpenLocalFolder = async (): Promise<void> => {
    const path = await this.pick('Open vault folder', 'Could not open vault folder');
    if (!path) return;
    const label = vaultLabelFromPath(path);
    if (await this.syncVaultSelection(path, label)) this.deps.onToast(`Vault ${quoted(label)} opened`);
  };

  handleCreateEmptyVault = async (): Promise<void> => {
    const target = await this.pick('Choose where to create your vault', 'Could not choose where to create your vault');
    if (!target) return;
    if (!(await this.deps.beforeSwitch())) return;
    let created: string;
    try {
      const answer = await this.deps.invoke('create_empty_vault', { targetPath: target });
      created = typeof answer === 'string' && answer !== '' ? answer : target;
    } catch (error) {
      const message = errorText(error);
      this.deps.onToast(message.includes('Choose an empty folder') ? message : `Could not create empty vault: ${message}`);
      return;
    }
    const label = vaultLabelFromPath(created);
    if (await this.syncVaultSelection(created, label)) this.deps.onToast(`Vault ${quoted(label)} created and opened`);
  };

  handleVaultCloned = async (path: string, label: string): Promise<void> => {
    if (await this.syncVaultSelection(path, label)) this.deps.onToast(`Vault ${quoted(label)} cloned and opened`);
  };

  // ---- removing -----------------------------------------------------------------------

  removeVault = async (path: string): Promise<void> => {
    const s = this.state;
    const def = defaultVault(s);
    const isDefault = !!def && def.path === path && !s.hiddenDefaults.includes(path);
    const removed = isDefault ? def : s.vaults.find((v) => v.path === path);
    const label = removed?.label || vaultLabelFromPath(path);
    const hiddenDefaults = isDefault ? [...s.hiddenDefaults, path] : s.hiddenDefaults;
    const vaults = isDefault ? s.vaults : s.vaults.filter((v) => v.path !== path);
    if (path !== s.vaultPath) {
      this.apply({ hiddenDefaults, vaults, selectedVaultPath: s.selectedVaultPath === path ? null : s.selectedVaultPath });
    } else {
      // A hidden default is no candidate: the window would show a vault the list does not.
      const defaults = def && def.path !== path && !hiddenDefaults.includes(def.path) ? [def] : [];
      const next = [...defaults, ...vaults][0];
      if (!next) {
        this.apply({ hiddenDefaults, vaults, selectedVaultPath: null });
      } else {
        if (!(await this.deps.beforeSwitch())) return;
        await this.showState({ hiddenDefaults, vaults, selectedVaultPath: next.path, vaultPath: next.path });
        this.deps.onSwitch(next.path);
      }
    }
    this.deps.onToast(`Vault ${quoted(label)} removed from list`);
  };

  // ---- the Getting Started vault --------------------------------------------------------

  restoreGettingStarted = async (): Promise<void> => {
    const { defaultPath } = this.state;
    if (defaultPath === '') {
      this.deps.onToast('Could not resolve the Getting Started vault path');
      return;
    }
    try {
      const exists = await this.deps.invoke('check_vault_exists', { path: defaultPath }).then((a) => a === true, () => false);
      if (!exists) {
        if (!(await this.deps.beforeSwitch())) return;
        await this.deps.invoke('create_getting_started_vault', { targetPath: defaultPath });
      }
    } catch (error) {
      const message = errorText(error);
      this.deps.onToast(isOfflineFailure(message) ? 'Getting Started requires internet. Clone it later.' : `Could not prepare Getting Started vault: ${message}`);
      return;
    }
    const restored = { defaultAvailable: true, hiddenDefaults: this.state.hiddenDefaults.filter((p) => p !== defaultPath) };
    if (await this.show(defaultPath, true, restored)) this.deps.onToast('Getting Started vault ready');
  };
}
