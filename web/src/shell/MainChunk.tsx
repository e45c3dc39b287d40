// The main application chunk: the AI workspace window or the main window, which first asks
// for the reporting consent when it was never answered.
import { isAiWorkspaceWindow } from './routing';
import { useAppSettings } from './appSettings';
import AiWorkspaceApp from './AiWorkspaceApp';
import MainApp from './MainApp';
import { TelemetryConsentScreen } from '../onboarding/TelemetryConsentScreen';

function MainWindow() {
  const { settings, loaded, saveSettings } = useAppSettings();
  const unanswered = loaded && (settings?.telemetry_consent === null || settings?.telemetry_consent === undefined);
  if (unanswered) return <TelemetryConsentScreen onAnswer={(patch) => saveSettings(patch)} />;
  return <MainApp />;
}

export default function MainChunk() {
  return isAiWorkspaceWindow() ? <AiWorkspaceApp /> : <MainWindow />;
}
