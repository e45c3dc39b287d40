// The first-run rules of the main window: which screen comes first, the check that decides
// between the welcome screen and a missing workspace, and the texts of their failures.
import type { Invoke } from '../shell/backend';

export type VaultOnboardingStatus =
  | { status: 'loading' }
  | { status: 'welcome'; defaultPath: string }
  | { status: 'vault-missing'; vaultPath: string; defaultPath: string }
  | { status: 'ready'; vaultPath: string };

export type FirstRunScreen = 'consent' | 'welcome' | 'onboarding-locale-loading' | 'onboarding' | 'ai-agents-prompt' | 'layout';

export interface GateInputs {
  settingsLoaded: boolean;
  telemetryConsent: unknown;
  vault: VaultOnboardingStatus;
  /** The vault list: its entries, the vault it designates, and whether one was ever chosen. */
  knownVaultPaths: readonly string[];
  designatedPath: string | null;
  vaultSelectedExplicitly: boolean;
  onboardingCompleted: boolean;
  /** Undefined while the system language is still being asked. */
  onboardingLanguage: string | undefined;
  mcpDialogOpen: boolean;
  agentsPromptDismissed: boolean;
}

/** The screen the main window shows now: the first rule that matches wins. */
export function firstRunScreen(input: GateInputs): FirstRunScreen {
  const { vault } = input;
  if (input.settingsLoaded && vault.status !== 'loading' && (input.telemetryConsent === null || input.telemetryConsent === undefined)) return 'consent';
  if (vault.status === 'welcome' || vault.status === 'vault-missing') return 'welcome';
  if (vault.status === 'ready' && !input.vaultSelectedExplicitly && input.knownVaultPaths.length === 1
    && input.knownVaultPaths[0] === input.designatedPath && input.designatedPath === vault.vaultPath) return 'welcome';
  const ready = vault.status === 'ready';
  if (ready && !input.onboardingCompleted && !input.mcpDialogOpen) {
    return input.onboardingLanguage === undefined ? 'onboarding-locale-loading' : 'onboarding';
  }
  if (ready && !input.agentsPromptDismissed && !input.mcpDialogOpen) return 'ai-agents-prompt';
  return 'layout';
}

// ---- the vault check ------------------------------------------------------------------

export const WELCOME_DISMISSED_KEY = 'velto_welcome_dismissed';

export function welcomeDismissed(storage: Pick<Storage, 'getItem'> | null = safeLocalStorage()): boolean {
  try {
    return storage?.getItem(WELCOME_DISMISSED_KEY) === '1';
  } catch {
    return false;
  }
}

export function markWelcomeDismissed(storage: Pick<Storage, 'setItem'> | null = safeLocalStorage()): void {
  try {
    storage?.setItem(WELCOME_DISMISSED_KEY, '1');
  } catch {
    // A storage that refuses writes only means the welcome shows again later.
  }
}

/** The page's local storage, or null where the page may not use it. */
export function safeLocalStorage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

export interface VaultCheckDeps {
  invoke: Invoke;
  welcomeDismissed(): boolean;
}

interface StoredList {
  vaults?: unknown;
  active_vault?: unknown;
  hidden_defaults?: unknown;
}

/**
 * Decides between a ready vault, the welcome and a missing workspace for the designated
 * path. A failing check never blocks the user: the vault then counts as ready.
 */
export async function checkDesignatedVault(designatedPath: string, deps: VaultCheckDeps): Promise<VaultOnboardingStatus> {
  // The three reads go out together (the list is read ahead, for a vault that is gone): the
  // first-run screen waits for one answer, not three in a row.
  const listRead = deps.invoke('load_vault_list', {});
  listRead.catch(() => undefined);
  try {
    const [defaultAnswer, exists] = await Promise.all([deps.invoke('get_default_vault_path', {}), deps.invoke('check_vault_exists', { path: designatedPath })]);
    const defaultPath = String(defaultAnswer);
    if (exists === true) return { status: 'ready', vaultPath: designatedPath };
    let cleared = false;
    try {
      const list = ((await listRead) ?? {}) as StoredList;
      if (list.active_vault === designatedPath) {
        await deps.invoke('save_vault_list', {
          list: {
            vaults: Array.isArray(list.vaults) ? list.vaults : [],
            active_vault: null,
            hidden_defaults: Array.isArray(list.hidden_defaults) ? list.hidden_defaults : [],
          },
        });
        cleared = true;
      }
    } catch {
      cleared = false;
    }
    if (deps.welcomeDismissed() && cleared) return { status: 'vault-missing', vaultPath: designatedPath, defaultPath };
    return { status: 'welcome', defaultPath };
  } catch {
    return { status: 'ready', vaultPath: designatedPath };
  }
}

// ---- texts and paths --------------------------------------------------------------------

/** The last segment of a path (trailing separators removed, either separator), else "Vault". */
export function lastPathSegment(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const parts = trimmed.split(/[\\/]/);
  return parts[parts.length - 1] || 'Vault';
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return error === null || error === undefined ? '' : String(error);
}

/** "Action: message", or the action alone when the failure says nothing. */
export function actionErrorText(action: string, error: unknown): string {
  const message = messageOf(error).trim();
  return message === '' ? action : `${action}: ${message}`;
}

/** The Getting Started folder inside a chosen parent, with the parent's own separator. */
export function gettingStartedDefaultFolder(parent: string): string {
  const trimmed = parent.trim().replace(/[\\/]+$/, '');
  if (trimmed === '') return 'Getting Started';
  const separator = trimmed.includes('\\') && !trimmed.includes('/') ? '\\' : '/';
  return `${trimmed}${separator}Getting Started`;
}

const SHOWN_AS_IS = ['already exists and is not empty', 'already exists and is not a directory', 'Failed to create parent directory', 'Target path is required'];
const GIT_MISSING = ['no such file or directory', 'os error 2', 'program not found', 'system cannot find the file'];
const ACCESS = ['authentication failed', 'could not read username', 'permission denied', 'repository not found', '403'];
const NETWORK = ['could not resolve host', 'connection refused', 'network is unreachable', 'timed out', 'failed to connect', 'ssl connect error'];

export function gettingStartedErrorMessage(error: unknown): string {
  const message = messageOf(error);
  if (SHOWN_AS_IS.some((text) => message.includes(text))) return message;
  const lower = message.toLowerCase();
  if (GIT_MISSING.some((text) => lower.includes(text))) return 'Git is required to download the Getting Started vault. Install Git and try again.';
  if (ACCESS.some((text) => lower.includes(text))) return 'Could not download Getting Started vault. Check your GitHub access and try again.';
  if (NETWORK.some((text) => lower.includes(text))) return 'Could not download Getting Started vault. Check your connection and try again.';
  const firstLine = message.split(/\r?\n/).map((line) => line.trim()).find((line) => line !== '');
  return `Could not download Getting Started vault: ${firstLine ?? 'git reported an unknown error'}`;
}
