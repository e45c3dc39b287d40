// The main window's vault list: loaded once when the window starts, then changed only by
// the user's actions; every change is written back.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { invokeCommand } from '../shell/backend';
import { captureEvent } from '../shell/telemetry';
import { pickFolder } from '../shell/pickFolder';
import { earlyVaultListController, releaseEarlyVaultList } from './earlyVaultList';
import { allVaults, isGettingStartedHidden, VaultListController, type VaultListDeps, type VaultListItem } from './vaultList';

export interface UseVaultListOptions {
  /** The shown vault changed: the window resets its selection and closes its tabs. */
  onSwitch(path: string): void;
  onToast(text: string): void;
  /** Writes the shown vault's pending text; false stops the change of vault. */
  beforeSwitch(): Promise<boolean>;
}

export interface VaultListApi {
  allVaults: VaultListItem[];
  defaultPath: string;
  vaultPath: string;
  selectedVaultPath: string | null;
  loaded: boolean;
  isGettingStartedHidden: boolean;
  switchVault(path: string): Promise<boolean>;
  registerVaultSelection(path: string, label: string, options?: { verifyAvailability?: boolean }): Promise<void>;
  syncVaultSelection(path: string, label: string): Promise<boolean>;
  removeVault(path: string): Promise<void>;
  restoreGettingStarted(): Promise<void>;
  handleOpenLocalFolder(): Promise<void>;
  handleCreateEmptyVault(): Promise<void>;
  handleVaultCloned(path: string, label: string): Promise<void>;
  /** A vault another screen made ready: switched to when known, else added. */
  openReadyVault(path: string): Promise<boolean>;
}

export function useVaultList(options: UseVaultListOptions): VaultListApi {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const [controller] = useState(() => {
    const deps: VaultListDeps = {
      invoke: invokeCommand,
      pickFolder,
      onSwitch: (path) => optionsRef.current.onSwitch(path),
      onToast: (text) => optionsRef.current.onToast(text),
      beforeSwitch: () => optionsRef.current.beforeSwitch(),
      capture: (event) => captureEvent(event),
    };
    const adopted = earlyVaultListController();
    if (!adopted) return new VaultListController(deps);
    adopted.setDeps(deps);
    return adopted;
  });
  useEffect(() => {
    // Released once mounted: a render dropped before it mounted takes it again.
    releaseEarlyVaultList(controller);
    controller.attach();
    void controller.load();
    return () => controller.detach();
  }, [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const vaults = useMemo(() => allVaults(state), [state]);
  return useMemo(() => ({
    allVaults: vaults,
    defaultPath: state.defaultPath,
    vaultPath: state.vaultPath,
    selectedVaultPath: state.selectedVaultPath,
    loaded: state.loaded,
    isGettingStartedHidden: isGettingStartedHidden(state),
    switchVault: controller.switchVault,
    registerVaultSelection: controller.registerVaultSelection,
    syncVaultSelection: controller.syncVaultSelection,
    removeVault: controller.removeVault,
    restoreGettingStarted: controller.restoreGettingStarted,
    handleOpenLocalFolder: controller.handleOpenLocalFolder,
    handleCreateEmptyVault: controller.handleCreateEmptyVault,
    handleVaultCloned: controller.handleVaultCloned,
    openReadyVault: controller.openReadyVault,
  }), [controller, state, vaults]);
}
