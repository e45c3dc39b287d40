// The main application chunk: the AI workspace window or the main window, which first asks
// for the reporting consent when it was never answered. The consent screen is drawn from
// this chunk alone: the window's layout (a large chunk) is fetched once it shows, with the
// welcome screen that follows it on a fresh profile.
import { lazy, useEffect } from 'react';
import { isAiWorkspaceWindow } from './routing';
import { useAppSettings } from './appSettings';
import { TelemetryConsentScreen } from '../onboarding/TelemetryConsentScreen';
import { MissionLinks } from '../ai/missions/MissionLinks';

const loadMainApp = () => import('./MainApp');
const MainApp = lazy(loadMainApp);
const AiWorkspaceApp = lazy(() => import('./AiWorkspaceApp'));

function MainWindow() {
  const { settings, loaded, saveSettings } = useAppSettings();
  const unanswered = loaded && (settings?.telemetry_consent === null || settings?.telemetry_consent === undefined);
  // Once the consent screen is up, what follows it is fetched (and evaluated) meanwhile.
  useEffect(() => {
    if (!unanswered) return;
    void loadMainApp();
    void import('../onboarding/WelcomeScreen');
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
