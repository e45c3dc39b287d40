// The main application chunk: the AI workspace window or the main window.
import { isAiWorkspaceWindow } from './routing';
import AiWorkspaceApp from './AiWorkspaceApp';
import MainApp from './MainApp';
import { MissionLinks } from '../ai/missions/MissionLinks';

export default function MainChunk() {
  if (isAiWorkspaceWindow()) return <AiWorkspaceApp />;
  return (
    <>
      <MainApp />
      <MissionLinks />
    </>
  );
}
