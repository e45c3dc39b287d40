// The main application chunk: the AI workspace window or the main window, which first asks
// for the reporting consent when it was never answered. The consent screen is drawn from
// this chunk alone: the window's layout (a large chunk) is fetched once it shows, with the
// welcome screen that follows it on a fresh profile.
import { useEffect } from 'react';
import { isAiWorkspaceWindow } from './routing';
import { useAppSettings } from './appSettings';
import { readyLazy } from './readyLazy';
import { TelemetryConsentScreen } from '../onboarding/TelemetryConsentScreen';
import { welcomeScreen } from '../onboarding/screens';
import { precheckDesignatedVault } from '../onboarding/useVaultOnboarding';
import { preloadVaultList } from '../vault/earlyVaultList';
import { MissionLinks } from '../ai/missions/MissionLinks';

const mainApp = readyLazy(() => import('./MainApp'));
const MainApp = mainApp.Component;
const aiWorkspaceApp = readyLazy(() => import('./AiWorkspaceApp'));
const AiWorkspaceApp = aiWorkspaceApp.Component;

// The vault list and the check of the vault it designates start with the main window,
// beside the settings read, and the window's hooks take them over when it mounts: on a
// fresh profile they are done while the consent shows (the order of the first-run screens
// asks for both before the consent anyway), so its answer is followed at once by the
// screen they decide; on other starts they no longer wait for the layout's chunk. Started
// from the first render, once: the window's tree commits (and runs effects) only when that
// chunk has come.
let warmedUp = false;
function warmUpVaults(): void {
  if (warmedUp) return;
  warmedUp = true;
  const list = preloadVaultList();
  void list.loaded.then(() => precheckDesignatedVault(list.controller.getState().vaultPath));
}

function MainWindow() {
  warmUpVaults();
  const { settings, loaded, saveSettings } = useAppSettings();
  const unanswered = loaded && (settings?.telemetry_consent === null || settings?.telemetry_consent === undefined);
  // Once the consent screen is up, the layout's chunk and the welcome screen are fetched
  // and evaluated meanwhile. A failed fetch is the render's to report, when it asks again.
  useEffect(() => {
    if (!unanswered) return;
    mainApp.preload().catch(() => undefined);
    welcomeScreen.preload().catch(() => undefined);
  }, [unanswered]);
  // Mission links are asked about over any screen of the main window.
  return (
    <>
      {unanswered ? <TelemetryConsentScreen onAnswer={(patch) => saveSettings(patch)} /> : <MainApp />}
      <MissionLinks />
    </>
  );
}

export default function MainChunk() {
  return isAiWorkspaceWindow() ? <AiWorkspaceApp /> : <MainWindow />;
}
