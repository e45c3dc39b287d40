// One streamed run on a local agent program or a model provider: a private event name per
// request, the backend call, and the events dispatched to callbacks. The backend has no
// cancel: a caller that stops caring ignores the remaining callbacks.
import { errorText, invokeCommand, isNativeHost, listen, type Unlisten } from '../shell/backend';
import type { AiAgentId, AiModelDefinition, AiModelProvider } from './agentCatalog';
import { normalizePermissionMode } from './aiContext';

export interface AiStreamCallbacks {
  onText(text: string): void;
  onThinking(text: string): void;
  onToolStart(toolName: string, toolId: string, input: string | undefined): void;
  onToolDone(toolId: string, output: string | undefined): void;
  onCompletion?(model: string, durationMs: number): void;
  onError(message: string): void;
  onDone(): void;
}

/** A stream event as the backend emits it, tagged by `kind`. */
export type AiStreamEvent =
  | { kind: 'Init'; session_id?: string }
  | { kind: 'TextDelta'; text: string }
  | { kind: 'ThinkingDelta'; text: string }
  | { kind: 'ToolStart'; tool_name: string; tool_id: string; input?: string | null }
  | { kind: 'ToolDone'; tool_id: string; output?: string | null }
  | { kind: 'Error'; message: string }
  | { kind: 'Completion'; model: string; duration_ms: number }
  | { kind: 'Done' };

/** A scripted event of browser mode: the event, after an optional pause. */
export type MockStreamStep = AiStreamEvent & { delayMs?: number };
export type MockAiStream = readonly MockStreamStep[] | ((request: Record<string, unknown>) => readonly MockStreamStep[]);

declare global {
  interface Window {
    /** Browser mode: events replayed through the same dispatch instead of the canned reply. */
    __mockAiStream?: MockAiStream;
  }
}

// ---- draft timing -----------------------------------------------------------------------

export interface AgentDraftTiming {
  model: string;
  durationMs: number;
  recordedAt: number;
}

let draftTiming: AgentDraftTiming | null = null;

/** The last accepted completion of this page (read by certification). */
export const agentDraftTiming = (): AgentDraftTiming | null => draftTiming;

export function recordAgentDraftTiming(model: string, durationMs: number): void {
  if (typeof model !== 'string' || model.trim() === '') return;
  if (!Number.isFinite(durationMs) || durationMs < 0) return;
  draftTiming = { model, durationMs, recordedAt: Date.now() };
}

// ---- event names ------------------------------------------------------------------------

export function streamEventName(base: string): string {
  const uuid = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : null;
  if (uuid) return `${base}-${uuid.toLowerCase()}`;
  return `${base}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

// ---- dispatch ---------------------------------------------------------------------------

/** Routes one event; true when it ends the stream. */
function dispatch(event: unknown, callbacks: AiStreamCallbacks, withCompletion: boolean): boolean {
  if (!event || typeof event !== 'object') return false;
  const e = event as Record<string, unknown>;
  const text = (key: string) => (typeof e[key] === 'string' ? (e[key] as string) : '');
  const optional = (key: string) => (typeof e[key] === 'string' ? (e[key] as string) : undefined);
  switch (e.kind) {
    case 'TextDelta': callbacks.onText(text('text')); return false;
    case 'ThinkingDelta': callbacks.onThinking(text('text')); return false;
    case 'ToolStart': callbacks.onToolStart(text('tool_name'), text('tool_id'), optional('input')); return false;
    case 'ToolDone': callbacks.onToolDone(text('tool_id'), optional('output')); return false;
    case 'Error': callbacks.onError(text('message')); return false;
    case 'Completion':
      if (withCompletion) callbacks.onCompletion?.(text('model'), typeof e.duration_ms === 'number' ? e.duration_ms : Number.NaN);
      return false;
    case 'Done': return true;
    default: return false;
  }
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function replayMockStream(script: MockAiStream, request: Record<string, unknown>, deliver: (event: unknown) => void): Promise<void> {
  const steps = typeof script === 'function' ? script(request) : script;
  for (const step of steps) {
    await pause(step.delayMs ?? 0);
    deliver(step);
  }
}

interface RunSpec {
  base: string;
  command: 'stream_ai_agent' | 'stream_ai_model';
  request: Record<string, unknown>;
  withCompletion: boolean;
  cannedReply: string;
}

async function runStream(spec: RunSpec, callbacks: AiStreamCallbacks): Promise<void> {
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    callbacks.onDone();
  };
  const deliver = (event: unknown) => {
    if (finished) return;
    if (dispatch(event, callbacks, spec.withCompletion)) finish();
  };
  const eventName = streamEventName(spec.base);
  const request = { ...spec.request, event_name: eventName };

  if (!isNativeHost()) {
    const script = typeof window !== 'undefined' ? window.__mockAiStream : undefined;
    if (script) await replayMockStream(script, request, deliver);
    else {
      await pause(300);
      callbacks.onText(spec.cannedReply);
    }
    finish();
    return;
  }

  // Subscribed before the call, so the first event cannot be missed.
  let unlisten: Unlisten = () => {};
  try {
    unlisten = await listen(eventName, deliver);
    await invokeCommand(spec.command, { request });
  } catch (error) {
    if (!finished) callbacks.onError(errorText(error));
  } finally {
    unlisten();
    finish();
  }
}

export interface AgentRunRequest {
  agent: AiAgentId;
  message: string;
  systemPrompt: string | null;
  vaultPath: string;
  permissionMode: unknown;
  callbacks: AiStreamCallbacks;
}

export function streamAgentRun(run: AgentRunRequest): Promise<void> {
  return runStream({
    base: 'ai-agent-stream',
    command: 'stream_ai_agent',
    request: {
      agent: run.agent,
      message: run.message,
      system_prompt: run.systemPrompt && run.systemPrompt !== '' ? run.systemPrompt : null,
      vault_path: run.vaultPath,
      permission_mode: normalizePermissionMode(run.permissionMode),
    },
    withCompletion: true,
    cannedReply: `This is a browser-mode reply. In the desktop app the agent would answer: "${run.message}"`,
  }, run.callbacks);
}

export interface ModelRunRequest {
  provider: AiModelProvider;
  model: AiModelDefinition;
  message: string;
  systemPrompt: string | null;
  callbacks: AiStreamCallbacks;
}

export function streamModelRun(run: ModelRunRequest): Promise<void> {
  return runStream({
    base: 'ai-model-stream',
    command: 'stream_ai_model',
    request: {
      provider: run.provider,
      model_id: run.model.id,
      message: run.message,
      system_prompt: run.systemPrompt && run.systemPrompt !== '' ? run.systemPrompt : null,
      api_key_override: null,
    },
    withCompletion: false,
    cannedReply: `Browser-mode reply from ${run.provider.name} (${run.model.display_name ?? run.model.id}): "${run.message.slice(0, 160)}"`,
  }, run.callbacks);
}
