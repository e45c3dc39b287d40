// One AI conversation: its messages and run status, sending a prompt, folding the streamed
// events into the newest message, regenerating, markers and clearing. The state lives
// behind a `ConversationBacking` (component memory or the workspace's session store), so
// the same rules serve both.
import { invokeCommand } from '../shell/backend';
import { captureEvent } from '../shell/telemetry';
import { agentEntry, type AiAgentId, type AiTarget } from './agentCatalog';
import { buildAgentSystemPrompt, referencedNotesSection, type AiAgentPermissionMode, type AiNoteReference } from './aiContext';
import { recordAgentDraftTiming, streamAgentRun, streamModelRun, type AiStreamCallbacks } from './aiStream';

export type AiRunStatus = 'idle' | 'thinking' | 'tool-executing' | 'done' | 'error';
export type AiToolStatus = 'pending' | 'done' | 'error';

export interface AiToolAction {
  tool: string;
  toolId: string;
  label: string;
  status: AiToolStatus;
  input?: string;
  output?: string;
}

export interface AiChatMessage {
  id: string;
  userMessage: string;
  references?: AiNoteReference[];
  reasoning?: string;
  reasoningDone?: boolean;
  actions: AiToolAction[];
  response?: string;
  isStreaming?: boolean;
  localMarker?: string;
}

export interface ConversationState {
  messages: AiChatMessage[];
  status: AiRunStatus;
  /** A chat opened for a queued prompt with its own mode runs every message in it. */
  permissionMode?: AiAgentPermissionMode;
}

export const isRunActive = (status: AiRunStatus) => status === 'thinking' || status === 'tool-executing';

export interface AiAgentFileCallbacks {
  onFileCreated(path: string): void;
  onFileModified(path: string): void;
  onVaultChanged(): void;
}

export interface AiRunContext {
  agent: AiAgentId;
  agentDocsPath: string | null;
  target: AiTarget;
  ready: boolean;
  vaultPath: string | null;
  vaultPaths: readonly string[];
  permissionMode: AiAgentPermissionMode;
  systemPromptOverride: string | null;
}

/** Where a conversation's state is kept. */
export interface ConversationBacking {
  read(): ConversationState;
  write(next: ConversationState): void;
}

interface RunWork {
  aborted: boolean;
  accumulator: string;
  tools: Map<string, { tool: string; input?: string }>;
  /** The backend call of the run while it is under way. */
  call: Promise<void> | null;
}

/**
 * The live side of a conversation: its state, the run in progress, and the count of
 * abandoned runs whose agent may still be changing files.
 */
export class AiConversationRuntime {
  private run: RunWork | null = null;
  private finishing = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly backing: ConversationBacking, public fileCallbacks: AiAgentFileCallbacks) {}

  get state(): ConversationState {
    return this.backing.read();
  }

  setMessages(update: AiChatMessage[] | ((old: AiChatMessage[]) => AiChatMessage[])): void {
    const state = this.backing.read();
    this.backing.write({ ...state, messages: typeof update === 'function' ? update(state.messages) : update });
  }

  setStatus(update: AiRunStatus | ((old: AiRunStatus) => AiRunStatus)): void {
    const state = this.backing.read();
    this.backing.write({ ...state, status: typeof update === 'function' ? update(state.status) : update });
  }

  /** Runs abandoned by a clear that have not ended yet. */
  get finishingRuns(): number {
    return this.finishing;
  }

  subscribeFinishing(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** @internal */
  startRun(): RunWork {
    this.run = { aborted: false, accumulator: '', tools: new Map(), call: null };
    return this.run;
  }

  /** @internal */
  get currentRun(): RunWork | null {
    return this.run;
  }

  /** @internal */
  abandonRun(): void {
    if (this.run) this.run.aborted = true;
    this.run = null;
  }

  /** @internal: a cleared run keeps going in the backend until its call ends. */
  trackAbandoned(done: Promise<void>): void {
    this.finishing += 1;
    this.notify();
    void done.finally(() => {
      this.finishing -= 1;
      this.notify();
      // Whatever the abandoned agent wrote is on disk now: one refresh shows it.
      this.fileCallbacks.onVaultChanged();
    });
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

/** An in-memory backing for a panel without a stored chat. */
export function memoryBacking(initial?: ConversationState, onChange?: () => void): ConversationBacking {
  let state: ConversationState = initial ?? { messages: [], status: 'idle' };
  return {
    read: () => state,
    write: (next) => {
      state = next;
      onChange?.();
    },
  };
}

// ---- messages ---------------------------------------------------------------------------

let messageCounter = 0;
export const newMessageId = () => `msg-${++messageCounter}-${Date.now()}`;

const TOOL_LABELS: Record<string, string> = { Bash: 'Ran shell command', Write: 'Wrote file', Edit: 'Edited file' };
export const toolLabel = (tool: string) => TOOL_LABELS[tool] ?? tool;

export const TOOL_OUTPUT_LIMIT = 20_000;

export function truncateToolOutput(output: string): string {
  if (output.length <= TOOL_OUTPUT_LIMIT) return output;
  return `${output.slice(0, TOOL_OUTPUT_LIMIT)}\n[Tool output truncated: ${output.length - TOOL_OUTPUT_LIMIT} chars omitted]`;
}

const isExchange = (m: AiChatMessage) => !m.isStreaming && m.localMarker === undefined;

// ---- spacing of streamed text -----------------------------------------------------------

const UPPER = 'A-ZÀ-ÖØ-Þ';
const SENTENCE_GAP = new RegExp(`([.!?])(?=[${UPPER}]|\\[\\[)`, 'g');
const LINK_GAP = new RegExp(`\\]\\](?=[${UPPER}])`, 'g');
const IS_UPPER = new RegExp(`^[${UPPER}]$`);
const IS_LETTER = /\p{L}/u;
// Code, web addresses and mail addresses are passed through untouched.
const PROTECTED = /```[\s\S]*?(?:```|$)|`[^`\n]*`|\]\([^)\s]*\)|\b(?:https?|ftp|mailto):[^\s<>()]+|\bwww\.[^\s<>()]+|[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;

function fixProse(text: string): string {
  return text
    .replace(SENTENCE_GAP, (punct: string, _p: string, offset: number, whole: string) => {
      const before = whole[offset - 1] ?? '';
      const beforeThat = whole[offset - 2] ?? '';
      const initial = IS_UPPER.test(before) && !IS_LETTER.test(beforeThat);
      return initial ? punct : `${punct} `;
    })
    .replace(LINK_GAP, ']] ');
}

/** Puts back the spaces that streamed chunks lose between sentences, outside code and addresses. */
export function fixStreamedSpacing(text: string): string {
  let out = '';
  let last = 0;
  for (const match of text.matchAll(PROTECTED)) {
    out += fixProse(text.slice(last, match.index)) + match[0];
    last = match.index + match[0].length;
  }
  return out + fixProse(text.slice(last));
}

// ---- agent file changes ---------------------------------------------------------------

const BASH_MD_REDIRECT = /(?:>>?|\btee(?:\s+-a)?)\s*["']?([^\s"'|;]+\.md)(?=$|[\s"'|;])/;

function firstText(record: Record<string, unknown>, ...keys: string[]): string | undefined {
  for (const key of keys) if (typeof record[key] === 'string') return record[key] as string;
  return undefined;
}

/** Tells the host which note a finished Bash, Write or Edit call made or changed. */
export function detectAgentFileChange(tool: string, input: string | undefined, vaultPath: string | null, callbacks: AiAgentFileCallbacks): void {
  if (tool !== 'Bash' && tool !== 'Write' && tool !== 'Edit') return;
  let parsed: unknown = null;
  try {
    parsed = input ? JSON.parse(input) : null;
  } catch {
    parsed = null;
  }
  let path: string | undefined;
  if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
    const record = parsed as Record<string, unknown>;
    if (tool === 'Bash') path = BASH_MD_REDIRECT.exec(firstText(record, 'command', 'cmd') ?? '')?.[1];
    else path = firstText(record, 'file_path', 'path');
  }
  const root = (vaultPath ?? '').replace(/\/+$/, '');
  const relative = path && root !== '' && path.endsWith('.md') && path.startsWith(`${root}/`) ? path.slice(root.length + 1) : null;
  if (!relative) callbacks.onVaultChanged();
  else if (tool === 'Edit') callbacks.onFileModified(relative);
  else callbacks.onFileCreated(relative);
}

// ---- history ----------------------------------------------------------------------------

export const HISTORY_TOKEN_BUDGET = 100_000;
const estimateTokens = (text: string) => Math.ceil(text.length / 4);

/** The prompt as sent: the new text alone, or wrapped with the turns that fit the budget. */
export function messageWithHistory(messages: readonly AiChatMessage[], newText: string): string {
  const turns: Array<{ role: 'user' | 'assistant'; text: string }> = [];
  for (const m of messages) {
    if (!isExchange(m)) continue;
    turns.push({ role: 'user', text: m.userMessage });
    if (m.response) turns.push({ role: 'assistant', text: m.response });
  }
  const kept: typeof turns = [];
  let total = 0;
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    const size = estimateTokens(turns[i].text);
    if (total + size > HISTORY_TOKEN_BUDGET) break;
    total += size;
    kept.unshift(turns[i]);
  }
  if (kept.length === 0) return newText;
  const body = [...kept.map((t) => `[${t.role}]: ${t.text}`), `[user]: ${newText}`].join('\n\n');
  return `<conversation_history>\n${body}\n</conversation_history>\n\nContinue the conversation. Respond only to the latest [user] message.`;
}

// ---- operations ---------------------------------------------------------------------------

function updateMessage(runtime: AiConversationRuntime, id: string, change: (m: AiChatMessage) => AiChatMessage): void {
  runtime.setMessages((messages) => messages.map((m) => (m.id === id ? change(m) : m)));
}

function finishedMessage(text: string, references: AiNoteReference[] | undefined, response: string): AiChatMessage {
  return { id: newMessageId(), userMessage: text, references, actions: [], response, isStreaming: false };
}

const targetLabel = (context: AiRunContext) => (context.target.kind === 'agent' ? agentEntry(context.agent).label : context.target.label);

async function loadReferenceContent(refs: AiNoteReference[] | undefined): Promise<AiNoteReference[] | undefined> {
  if (!refs) return refs;
  return Promise.all(refs.map(async (ref) => {
    if (ref.content !== undefined) return ref;
    try {
      const content = await invokeCommand('get_note_content', { path: ref.path });
      return typeof content === 'string' ? { ...ref, content } : ref;
    } catch {
      return ref;
    }
  }));
}

function foldingCallbacks(runtime: AiConversationRuntime, work: RunWork, id: string, context: AiRunContext): AiStreamCallbacks {
  const label = targetLabel(context);
  let failed = false;
  const live = () => !work.aborted;
  return {
    onThinking(text) {
      if (!live()) return;
      updateMessage(runtime, id, (m) => ({ ...m, reasoning: (m.reasoning ?? '') + text }));
    },
    onText(text) {
      if (!live()) return;
      work.accumulator += text;
      updateMessage(runtime, id, (m) => (m.reasoningDone ? m : { ...m, reasoningDone: true }));
    },
    onToolStart(tool, toolId, input) {
      if (!live()) return;
      const known = work.tools.get(toolId);
      work.tools.set(toolId, { tool, input: input ?? known?.input });
      runtime.setStatus('tool-executing');
      updateMessage(runtime, id, (m) => {
        const existing = m.actions.find((a) => a.toolId === toolId);
        const actions = existing
          ? m.actions.map((a) => (a.toolId === toolId ? { ...a, input: input ?? a.input } : a))
          : [...m.actions, { tool, toolId, label: toolLabel(tool), status: 'pending' as const, input }];
        return { ...m, reasoningDone: true, actions };
      });
    },
    onToolDone(toolId, output) {
      if (!live()) return;
      const known = work.tools.get(toolId);
      if (known) detectAgentFileChange(known.tool, known.input, context.vaultPath, runtime.fileCallbacks);
      updateMessage(runtime, id, (m) => ({
        ...m,
        actions: m.actions.map((a) => (a.toolId === toolId ? { ...a, status: 'done' as const, output: output === undefined ? undefined : truncateToolOutput(output) } : a)),
      }));
    },
    onCompletion(model, durationMs) {
      if (!live()) return;
      recordAgentDraftTiming(model, durationMs);
    },
    onError(message) {
      if (!live()) return;
      failed = true;
      const partial = work.accumulator;
      runtime.setStatus('error');
      updateMessage(runtime, id, (m) => ({
        ...m,
        isStreaming: false,
        reasoningDone: true,
        response: partial !== '' ? `${fixStreamedSpacing(partial)}\n\nError: ${message}` : `Error: ${message}`,
        actions: m.actions.map((a) => (a.status === 'pending' ? { ...a, status: 'error' as const } : a)),
      }));
      captureEvent('ai_agent_response_failed', { agent: context.agent, error_kind: 'stream_error', had_partial_response: partial !== '', tool_count: work.tools.size });
    },
    onDone() {
      if (!live() || failed) return;
      const text = work.accumulator;
      const response = text.trim() !== '' ? fixStreamedSpacing(text)
        : context.target.kind === 'agent' && context.agent === 'opencode'
          ? 'OpenCode returned no assistant text. Check the selected provider/model context limit or retry the request. For large active notes, Velto sends a compact note snapshot and OpenCode can read the full file with get_note(path).'
          : `${label} finished without returning a reply.`;
      runtime.setStatus('done');
      updateMessage(runtime, id, (m) => ({
        ...m,
        isStreaming: false,
        reasoningDone: true,
        response,
        actions: m.actions.map((a) => (a.status === 'pending' ? { ...a, status: 'done' as const } : a)),
      }));
      captureEvent('ai_agent_response_completed', { agent: context.agent, had_text: text.trim() !== '', tool_count: work.tools.size });
      runtime.fileCallbacks.onVaultChanged();
    },
  };
}

export interface AiPrompt {
  text: string;
  references?: readonly AiNoteReference[];
}

/** Sends a prompt; resolves when its run has ended (or at once when it was refused). */
export async function sendAiPrompt(runtime: AiConversationRuntime, context: AiRunContext, prompt: AiPrompt): Promise<void> {
  const text = prompt.text.trim();
  const references = prompt.references && prompt.references.length > 0 ? [...prompt.references] : undefined;
  if (text === '' || isRunActive(runtime.state.status)) return;
  const label = targetLabel(context);
  if (!context.vaultPath) {
    captureEvent('ai_agent_message_blocked', { agent: context.agent, reason: 'missing_vault' });
    runtime.setMessages((old) => [...old, finishedMessage(text, references, 'No vault loaded. Open a vault first.')]);
    return;
  }
  if (!context.ready) {
    captureEvent('ai_agent_message_blocked', { agent: context.agent, reason: 'agent_unavailable' });
    runtime.setMessages((old) => [...old, finishedMessage(text, references, `${label} is not available on this machine. Install it or switch the default AI agent in Settings.`)]);
    return;
  }
  const history = runtime.state.messages;
  captureEvent('ai_agent_message_sent', {
    agent: context.agent,
    permission_mode: context.permissionMode,
    has_context: context.systemPromptOverride ? 1 : 0,
    reference_count: references?.length ?? 0,
    history_message_count: history.filter(isExchange).length,
  });
  const work = runtime.startRun();
  const message: AiChatMessage = { id: newMessageId(), userMessage: text, references, actions: [], isStreaming: true };
  runtime.setMessages((old) => [...old, message]);
  runtime.setStatus('thinking');

  const done = (async () => {
    const loaded = await loadReferenceContent(references);
    if (work.aborted) return;
    const systemPrompt = buildAgentSystemPrompt({
      vaultContext: context.systemPromptOverride,
      agentDocsPath: context.agentDocsPath,
      permissionMode: context.permissionMode,
      agent: context.agent,
      vaultPaths: context.vaultPaths,
    });
    const sent = messageWithHistory(history, referencedNotesSection(text, loaded ?? []));
    const callbacks = foldingCallbacks(runtime, work, message.id, context);
    if (context.target.kind === 'api_model') {
      await streamModelRun({ provider: context.target.provider, model: context.target.model, message: sent, systemPrompt, callbacks });
    } else {
      await streamAgentRun({ agent: context.agent, message: sent, systemPrompt, vaultPath: context.vaultPath as string, permissionMode: context.permissionMode, callbacks });
    }
  })();
  work.call = done;
  try {
    await done;
  } finally {
    work.call = null;
  }
}

export async function regenerateAiMessage(runtime: AiConversationRuntime, context: AiRunContext, messageId: string): Promise<void> {
  const messages = runtime.state.messages;
  const index = messages.findIndex((m) => m.id === messageId);
  if (index < 0 || messages[index].localMarker !== undefined || isRunActive(runtime.state.status)) return;
  const source = messages[index];
  runtime.abandonRun();
  runtime.setMessages(messages.slice(0, index));
  runtime.setStatus('idle');
  await sendAiPrompt(runtime, context, { text: source.userMessage, references: source.references });
}

export function addLocalMarker(runtime: AiConversationRuntime, text: string): void {
  runtime.setMessages((old) => [...old, { id: newMessageId(), userMessage: '', localMarker: text, actions: [] }]);
}

/**
 * Empties the conversation. A run still under way keeps going in the backend (there is no
 * cancel): its events are ignored from now on, and until its call ends the runtime counts
 * it as finishing, so the chat can say that files may still change.
 */
export function clearAiConversation(runtime: AiConversationRuntime): void {
  const call = isRunActive(runtime.state.status) ? runtime.currentRun?.call : null;
  runtime.abandonRun();
  runtime.setMessages([]);
  runtime.setStatus('idle');
  if (call) runtime.trackAbandoned(call.catch(() => undefined));
}
