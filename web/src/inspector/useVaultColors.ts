// Re-renders a picker when a tag or status colour changes (the choices live in the vault's
// UI configuration, which notifies on every change).
import { useSyncExternalStore } from 'react';
import { getVaultUiConfig, subscribeVaultUiConfig } from './vaultUiConfig';

export function useVaultColors(): void {
  useSyncExternalStore(subscribeVaultUiConfig, getVaultUiConfig, getVaultUiConfig);
}
