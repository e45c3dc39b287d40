// The main application chunk: the AI workspace window or the main window, which first asks
// for the reporting consent when it was never answered.
import { isAiWorkspaceWindow } from './routing';
import { useAppSettings } from './appSettings';
import AiWorkspaceApp from './AiWorkspaceApp';
import MainApp from './MainApp';
import { TelemetryConsentScreen } from '../onboarding/TelemetryConsentScreen';
import { MissionLinks } from '../ai/missions/MissionLinks';

function MainWindow() {
  const { settings, loaded, saveSettings } = useAppSettings();
  const unanswered = loaded && (settings?.telemetry_consent === null || settings?.telemetry_consent === undefined);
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
