// Prompts handed to the AI workspace by other screens (the mission panel's draft, the
// palette's AI mode): one slot per page, read once.
import type { AiAgentPermissionMode, AiNoteReference } from './aiContext';

export interface QueuedAiPrompt {
  id: number;
  text: string;
  references: AiNoteReference[];
  /** When given, the chat that takes the prompt runs every message in this mode. */
  permissionMode?: AiAgentPermissionMode;
}

export const AI_PROMPT_QUEUED_EVENT = 'velto:ai-prompt-queued';
export const OPEN_AI_CHAT_EVENT = 'velto:open-ai-chat';
export const NEW_AI_CHAT_EVENT = 'velto:new-ai-chat';
export const DOCK_REQUESTED_EVENT = 'velto:ai-workspace-dock-requested';

let counter = 0;
let slot: QueuedAiPrompt | null = null;

export function queueAiPrompt(text: string, references: readonly AiNoteReference[] = [], permissionMode?: AiAgentPermissionMode): void {
  slot = { id: ++counter, text, references: [...references], ...(permissionMode ? { permissionMode } : {}) };
  window.dispatchEvent(new Event(AI_PROMPT_QUEUED_EVENT));
}

/** The waiting prompt, if any; the slot is empty afterwards. */
export function takeQueuedAiPrompt(): QueuedAiPrompt | null {
  const prompt = slot;
  slot = null;
  return prompt;
}
