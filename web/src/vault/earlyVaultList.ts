// The main window's vault list loaded before the window's layout mounts (beside the
// settings read, and while the reporting consent shows on a fresh profile): the window's
// hook (useVaultList.ts) takes this controller over with its own callbacks.
import { invokeCommand } from '../shell/backend';
import { pickFolder } from '../shell/pickFolder';
import { VaultListController } from './vaultList';

export interface EarlyVaultList {
  controller: VaultListController;
  /** Settles once the list has loaded (a failed load counts as loaded, with nothing). */
  loaded: Promise<void>;
}

let early: EarlyVaultList | null = null;

/**
 * Starts loading the vault list ahead of the window, once. Loading only reads (and writes
 * back a cleaned list): it never switches, asks or reports, so the window's callbacks are
 * not needed until the hook takes the controller.
 */
export function preloadVaultList(): EarlyVaultList {
  if (!early) {
    const controller = new VaultListController({
      invoke: invokeCommand,
      pickFolder,
      onSwitch: () => undefined,
      onToast: () => undefined,
      beforeSwitch: () => Promise.resolve(true),
      capture: () => undefined,
    });
    early = { controller, loaded: controller.load() };
  }
  return early;
}

/** The preloaded controller not yet taken by a mounted window. */
export function earlyVaultListController(): VaultListController | null {
  return early?.controller ?? null;
}

/** The window that mounted with the controller took it: a later one loads its own. */
export function releaseEarlyVaultList(controller: VaultListController): void {
  if (early?.controller === controller) early = null;
}
