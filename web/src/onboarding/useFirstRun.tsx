// The main window's first-run screens in their order (welcome or missing workspace, the
// language wait, the onboarding, the AI-agents prompt) ahead of the layout, and the
// restart of the onboarding. The reporting consent comes before all of them (MainChunk).
import { Suspense, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Translator } from '../i18n/translate';
import type { AgentStatusMap } from '../ai/agentCatalog';
import { useAgentsPromptGate } from '../ai/agentHooks';
import { firstRunScreen, type FirstRunScreen, type VaultOnboardingStatus } from './firstRun';
import { useVaultOnboarding, type VaultKind } from './useVaultOnboarding';
import { useOnboardingServices } from './useOnboardingServices';
import { RestartOnboardingDialog, clearOnboardingFlags } from './RestartOnboardingDialog';
import { aiAgentsScreen, onboardingFlow, welcomeScreen } from './screens';
import './onboarding.css';

// The screens load only when shown: an onboarded start fetches none of them.
const WelcomeScreen = welcomeScreen.Component;
const OnboardingFlow = onboardingFlow.Component;
const AiAgentsScreen = aiAgentsScreen.Component;

export interface VaultListView {
  loaded: boolean;
  vaultPath: string | null;
  selectedVaultPath: string | null;
  allVaults: readonly { path: string }[];
  syncVaultSelection(path: string, label: string): Promise<boolean>;
  openReadyVault(path: string): Promise<boolean>;
}

export interface FirstRunOptions {
  t: Translator;
  settingsLoaded: boolean;
  telemetryConsent: unknown;
  vaultList: VaultListView;
  agentStatuses: AgentStatusMap;
  mcpDialogOpen: boolean;
  /** Writes every pending edit; rejects (after its own toast) when a write fails. */
  savePending(): Promise<void>;
  /** Reads the shown vault again: its folder, found gone, was chosen again where it was. */
  reloadVault(): void;
}

export interface FirstRun {
  screen: FirstRunScreen;
  /** What the window shows instead of its layout, or null for the layout. */
  content: ReactNode;
  onboardingCompleted: boolean;
  /** The restart dialog, shown over any screen. */
  restartDialog: ReactNode;
  openRestart(): void;
  /** The shown vault was found gone: check it again, as at start, and show what that decides. */
  recheckVault(): Promise<VaultOnboardingStatus>;
}

const blank = <div className="onboarding-locale-loading" id="onboarding-locale-loading" data-testid="onboarding-locale-loading" />;

export function useFirstRun(options: FirstRunOptions): FirstRun {
  const { t, vaultList } = options;
  const listRef = useRef(vaultList);
  listRef.current = vaultList;
  const reloadRef = useRef(options.reloadVault);
  reloadRef.current = options.reloadVault;
  // Set when the shown vault was found gone: the same folder chosen again is read afresh.
  const foundGone = useRef(false);
  // The vault an action made ready: switched to when the list knows it, else added; the
  // registration usually showed it already.
  const onVaultReady = useCallback((path: string, _kind: VaultKind) => {
    const wasGone = foundGone.current;
    foundGone.current = false;
    if (listRef.current.vaultPath === path) {
      if (wasGone) reloadRef.current();
      return;
    }
    void listRef.current.openReadyVault(path);
  }, []);
  const vault = useVaultOnboarding({
    listLoaded: vaultList.loaded,
    designatedPath: vaultList.loaded ? vaultList.vaultPath : null,
    register: async (path, label) => {
      if (!(await listRef.current.syncVaultSelection(path, label))) throw new Error('the vault list could not be saved');
    },
    onVaultReady,
  });
  const readyPath = vault.state.status === 'ready' ? vault.state.vaultPath : null;
  const services = useOnboardingServices(readyPath);
  const prompt = useAgentsPromptGate(readyPath !== null, options.mcpDialogOpen);
  const [restartOpen, setRestartOpen] = useState(false);

  const screen = firstRunScreen({
    settingsLoaded: options.settingsLoaded,
    telemetryConsent: options.telemetryConsent,
    vault: vault.state,
    knownVaultPaths: vaultList.allVaults.map((v) => v.path),
    designatedPath: vaultList.vaultPath,
    vaultSelectedExplicitly: vaultList.selectedVaultPath !== null,
    onboardingCompleted: services.flowCompleted,
    onboardingLanguage: services.initialLanguage,
    mcpDialogOpen: options.mcpDialogOpen,
    agentsPromptDismissed: !prompt.showPrompt,
  });

  const savePending = options.savePending;
  const confirmRestart = useCallback(() => {
    // What the user typed is written before the window reloads; a failed write stops it.
    savePending().then(() => {
      clearOnboardingFlags();
      services.resetFlowCompletion();
      setRestartOpen(false);
      window.location.reload();
    }, () => setRestartOpen(false));
  }, [savePending, services]);

  let content: ReactNode = null;
  if (screen === 'welcome') {
    const missing = vault.state.status === 'vault-missing';
    content = (
      <Suspense fallback={blank}>
        <WelcomeScreen
          mode={missing ? 'vault-missing' : 'welcome'}
          creating={vault.creating !== null}
          error={vault.error}
          onCreate={() => void vault.createEmptyVault()}
          onOpenFolder={() => void vault.openFolder()}
        />
      </Suspense>
    );
  } else if (screen === 'onboarding-locale-loading') {
    content = blank;
  } else if (screen === 'onboarding' && readyPath !== null && services.initialLanguage !== undefined) {
    content = (
      <Suspense fallback={blank}>
        <OnboardingFlow
          key={readyPath}
          avatarSeed={readyPath}
          initialLanguage={services.initialLanguage}
          agentStatuses={options.agentStatuses}
          scanService={services.scanService}
          searchCompanies={services.searchCompanies}
          checkDuplicate={services.checkDuplicate}
          detectedEmails={services.detectedEmails}
          onSeed={services.onSeed}
          onComplete={services.onComplete}
        />
      </Suspense>
    );
  } else if (screen === 'ai-agents-prompt') {
    content = (
      <Suspense fallback={blank}>
        <AiAgentsScreen t={t} statuses={options.agentStatuses} prompt onAccept={prompt.dismiss} onSkip={prompt.dismiss} />
      </Suspense>
    );
  } else if (screen === 'consent') {
    // The consent screen is drawn ahead of this window (MainChunk); nothing else shows.
    content = blank;
  }

  const restartDialog = useMemo(
    () => <RestartOnboardingDialog t={t} open={restartOpen} onCancel={() => setRestartOpen(false)} onConfirm={confirmRestart} />,
    [t, restartOpen, confirmRestart],
  );
  const recheck = vault.recheck;
  const recheckVault = useCallback(async () => {
    const next = await recheck();
    if (next.status !== 'ready') foundGone.current = true;
    return next;
  }, [recheck]);
  return { screen, content, onboardingCompleted: services.flowCompleted, restartDialog, openRestart: () => setRestartOpen(true), recheckVault };
}
