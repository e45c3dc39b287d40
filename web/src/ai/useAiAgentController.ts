// Binds one conversation to a component: its state (a stored chat or component memory),
// and send, regenerate, clear and markers with the run context of the moment.
import { useCallback, useMemo, useRef, useSyncExternalStore } from 'react';
import type { AiAgentId, AiTarget } from './agentCatalog';
import { agentDocsPath, normalizePermissionMode, type AiAgentPermissionMode, type AiNoteReference } from './aiContext';
import {
  AiConversationRuntime,
  addLocalMarker,
  clearAiConversation,
  memoryBacking,
  regenerateAiMessage,
  sendAiPrompt,
  type AiAgentFileCallbacks,
  type AiChatMessage,
  type AiRunContext,
  type AiRunStatus,
  type ConversationBacking,
} from './conversation';
import { aiSessionStore } from './sessionStore';

export interface AiAgentControllerOptions {
  agent: AiAgentId;
  target: AiTarget;
  agentReady: boolean;
  permissionMode: AiAgentPermissionMode;
  sessionId?: string | null;
}

export interface AiAgentController {
  messages: AiChatMessage[];
  status: AiRunStatus;
  /** Runs abandoned by a clear whose agent may still change files. */
  finishingRuns: number;
  sendMessage(text: string, references?: readonly AiNoteReference[]): Promise<void>;
  regenerateMessage(id: string): Promise<void>;
  clearConversation(): void;
  addLocalMarker(text: string): void;
}

interface Source {
  backing: ConversationBacking;
  subscribe(listener: () => void): () => void;
}

function memorySource(): Source {
  const listeners = new Set<() => void>();
  const backing = memoryBacking(undefined, () => listeners.forEach((l) => l()));
  return { backing, subscribe: (l) => (listeners.add(l), () => listeners.delete(l)) };
}

function sessionSource(id: string): Source {
  const store = aiSessionStore();
  return { backing: store.backing(id), subscribe: (l) => store.subscribe(l) };
}

export function useAiAgentController(
  vaultPath: string | null,
  vaultPaths: readonly string[],
  /** The context prompt of the moment, asked for when a run starts. */
  contextPrompt: () => string | null,
  fileCallbacks: AiAgentFileCallbacks,
  options: AiAgentControllerOptions,
): AiAgentController {
  const sessionId = options.sessionId ?? null;
  const source = useMemo(() => (sessionId ? sessionSource(sessionId) : memorySource()), [sessionId]);
  const callbacksRef = useRef(fileCallbacks);
  callbacksRef.current = fileCallbacks;
  const runtime = useMemo(() => new AiConversationRuntime(source.backing, {
    onFileCreated: (p) => callbacksRef.current.onFileCreated(p),
    onFileModified: (p) => callbacksRef.current.onFileModified(p),
    onVaultChanged: () => callbacksRef.current.onVaultChanged(),
  }), [source]);

  const state = useSyncExternalStore(source.subscribe, () => source.backing.read());
  const finishingRuns = useSyncExternalStore(
    useCallback((l: () => void) => runtime.subscribeFinishing(l), [runtime]),
    () => runtime.finishingRuns,
  );

  const latest = useRef({ vaultPath, vaultPaths, contextPrompt, options });
  latest.current = { vaultPath, vaultPaths, contextPrompt, options };

  const runContext = useCallback(async (): Promise<AiRunContext> => {
    const docs = await agentDocsPath();
    const now = latest.current;
    return {
      agent: now.options.agent,
      agentDocsPath: docs,
      target: now.options.target,
      ready: now.options.agentReady,
      vaultPath: now.vaultPath,
      vaultPaths: now.vaultPaths.length > 0 ? now.vaultPaths : now.vaultPath ? [now.vaultPath] : [],
      permissionMode: normalizePermissionMode(now.options.permissionMode),
      systemPromptOverride: now.contextPrompt(),
    };
  }, []);

  const sendMessage = useCallback(async (text: string, references?: readonly AiNoteReference[]) => {
    await sendAiPrompt(runtime, await runContext(), { text, references });
  }, [runtime, runContext]);

  const regenerateMessage = useCallback(async (id: string) => {
    await regenerateAiMessage(runtime, await runContext(), id);
  }, [runtime, runContext]);

  return {
    messages: state.messages,
    status: state.status,
    finishingRuns,
    sendMessage,
    regenerateMessage,
    clearConversation: useCallback(() => clearAiConversation(runtime), [runtime]),
    addLocalMarker: useCallback((text: string) => addLocalMarker(runtime, text), [runtime]),
  };
}
