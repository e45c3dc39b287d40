// The AI workspace window. Its conversation views come with the AI features; until then it
// shows its frame and title.
import { useAppSettings } from './appSettings';

export default function AiWorkspaceApp() {
  const { t } = useAppSettings();
  return (
    <div className="app-shell" data-testid="ai-workspace-app">
      <div className="centered-muted">{t('ai.workspace.title')}</div>
    </div>
  );
}
