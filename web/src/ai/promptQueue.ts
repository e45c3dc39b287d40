// Prompts handed to the AI workspace by other screens (the mission panel's draft, the
// palette's AI mode): one slot per page, read once.
import type { AiAgentPermissionMode, AiNoteReference } from './aiContext';
import { emit } from '../shell/events';

export interface QueuedAiPrompt {
  id: number;
  text: string;
  references: AiNoteReference[];
  /** When given, the chat that takes the prompt runs every message in this mode. */
  permissionMode?: AiAgentPermissionMode;
}

/** Sent by the AI workspace window to the main window through the backend (not a page event). */
export const DOCK_REQUESTED_EVENT = 'velto:ai-workspace-dock-requested';

let counter = 0;
let slot: QueuedAiPrompt | null = null;

export function queueAiPrompt(text: string, references: readonly AiNoteReference[] = [], permissionMode?: AiAgentPermissionMode): void {
  slot = { id: ++counter, text, references: [...references], ...(permissionMode ? { permissionMode } : {}) };
  emit('velto:ai-prompt-queued');
}

/** The waiting prompt, if any; the slot is empty afterwards. */
export function takeQueuedAiPrompt(): QueuedAiPrompt | null {
  const prompt = slot;
  slot = null;
  return prompt;
}
