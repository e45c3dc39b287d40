// The main application chunk: the AI workspace window or the main window.
import { isAiWorkspaceWindow } from './routing';
import AiWorkspaceApp from './AiWorkspaceApp';
import MainApp from './MainApp';

export default function MainChunk() {
  return isAiWorkspaceWindow() ? <AiWorkspaceApp /> : <MainApp />;
}
