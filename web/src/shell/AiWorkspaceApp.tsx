// The AI workspace window's application.
export { default } from '../ai/AiWorkspaceWindowApp';
